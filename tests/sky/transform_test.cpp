// The horizon/equator transform and the routines built on it.
#include <erfa.h>
#include <erfam.h>

#include <cmath>

#include "sky/pointing.h"
#include "sky/transform.h"
#include "support/harness.h"

namespace {
// Difference of two angles in degrees, folded into -180..180.
double angle_diff(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}
}  // namespace

TEST(RadecToAltaz, KnownStars) {
    struct Case {
        double lat, lst, ra, dec;
        double ha, alt, az, tol;
    } cases[] = {
        {40, 8, 6, 20, 2, 57.4851, 240.9388, 5e-5},
        {40, 4, 6, 20, 22, 57.4851, 119.0612, 5e-5},  // east of the meridian: the mirror image
        {35, 1, 22, -10, 3, 28.0880, 232.1227, 5e-5},
        {40, 1, 23, 20, 2, 57.4851, 240.9388, 5e-5},  // 1 - 23 is -22: one 24 added
        // Hour angle exactly 12: the short factor leaves sin A a hair above
        // 0, so the azimuth is mirrored to 360, not 0.
        {40, 12, 0, 60, 12, 9.9999971, 360.0000003, 5e-8},
        // Hour angle 0: sin A is 0 and nothing is mirrored.
        {40, 6, 6, 60, 0, 70, 0, 1e-5},
        {40, 6, 6, 20, 0, 70, 180, 1e-5},
    };
    for (const auto& c : cases) {
        Harness h(false);
        ms.latitude_deg = c.lat;
        ms.lst_hours = c.lst;
        ms.ra_hours = c.ra;
        ms.dec_deg = c.dec;
        radec_to_altaz();
        SCOPED_TRACE(testing::Message() << "lat " << c.lat << " lst " << c.lst << " ra " << c.ra);
        EXPECT_NEAR(ms.alt_deg, c.alt, c.tol);
        EXPECT_NEAR(ms.az_deg, c.az, c.tol);
        // The inputs are left in radians, with the short factor.
        EXPECT_DOUBLE_EQ(ms.xform_in_a, c.ha * 15 * 0.017453292);
        EXPECT_DOUBLE_EQ(ms.xform_in_b, c.dec * 0.017453292);
    }
}

TEST(PositionToRadec, FromAzimuthAndAltitude) {
    struct Case {
        double lat, lst, az, alt;
        double dec, ha, ra, tol;
    } cases[] = {
        {40, 8, 240.9388, 57.4851, 20, 2, 6, 5e-5},
        // The zenith: the two short factors are not exact inverses.
        {40, 8, 0, 90, 40.0000018, 0, 8, 5e-8},
        // Hour angle 3 at sidereal time 1: the right ascension folds to 22.
        {35, 1, 232.122672681, 28.088038952, -10, 3, 22, 5e-5},
        // At the zenith the hour angle is exactly 0, so these folds are exact:
        // 24 stays 24, 0 stays 0, one 24 is added or taken off as needed.
        {40, 24, 0, 90, 40.0000018, 0, 24, 5e-8},
        {40, 0, 0, 90, 40.0000018, 0, 0, 5e-8},
        {40, -0.5, 0, 90, 40.0000018, 0, 23.5, 5e-8},
        {40, -30, 0, 90, 40.0000018, 0, 18, 5e-8},
        {40, 48.25, 0, 90, 40.0000018, 0, 0.25, 5e-8},
    };
    for (const auto& c : cases) {
        Harness h(false);
        ms.is_aligned = 1;
        ms.latitude_deg = c.lat;
        ms.lst_hours = c.lst;
        ms.xform_in_a = c.az;
        ms.xform_in_b = c.alt;
        position_to_radec();
        SCOPED_TRACE(testing::Message() << "lat " << c.lat << " lst " << c.lst << " az " << c.az);
        EXPECT_NEAR(ms.dec_deg, c.dec, c.tol);
        EXPECT_NEAR(ms.az_deg / 15, c.ha, c.tol);
        EXPECT_NEAR(ms.ra_hours, c.ra, c.tol);
        EXPECT_GE(ms.ra_hours, 0);
        EXPECT_LE(ms.ra_hours, 24);
        // The transform's own outputs stay: declination and hour angle in degrees.
        EXPECT_EQ(ms.alt_deg, ms.dec_deg);
    }
}

TEST(PositionToRadec, DoesNothingUnaligned) {
    Harness h(false);
    ms.latitude_deg = 40;
    ms.lst_hours = 8;
    ms.xform_in_a = 240.9388;
    ms.xform_in_b = 57.4851;
    ms.alt_deg = 1.5;
    ms.az_deg = 2.5;
    ms.dec_deg = 3.5;
    ms.ra_hours = 4.5;
    position_to_radec();
    EXPECT_EQ(ms.xform_in_a, 240.9388);
    EXPECT_EQ(ms.xform_in_b, 57.4851);
    EXPECT_EQ(ms.alt_deg, 1.5);
    EXPECT_EQ(ms.az_deg, 2.5);
    EXPECT_EQ(ms.dec_deg, 3.5);
    EXPECT_EQ(ms.ra_hours, 4.5);
}

// A star at the zenith (forward) or a telescope on the pole (inverse): at
// many latitudes the arcsine's argument rounds just past 1, and the
// azimuth's denominator is about 0. Every output must stay a number.
TEST(HorizonEquatorTransform, ZenithAndPoleStayDefined) {
    Harness h(false);
    for (int tenths = -900; tenths <= 900; ++tenths) {
        double lat = tenths / 10.0;
        SCOPED_TRACE(lat);
        ms.latitude_deg = lat;
        ms.xform_in_a = 0;  // hour angle 0, declination = latitude
        ms.xform_in_b = lat;
        horizon_equator_transform();
        ASSERT_TRUE(std::isfinite(ms.alt_deg));
        ASSERT_TRUE(std::isfinite(ms.az_deg));
        EXPECT_NEAR(ms.alt_deg, 90, 1e-5);
        EXPECT_GE(ms.az_deg, 0);
        EXPECT_LE(ms.az_deg, 360.000001);

        ms.xform_in_a = lat >= 0 ? 0 : 180;  // pointing at the elevated pole
        ms.xform_in_b = std::fabs(lat);
        horizon_equator_transform();
        ASSERT_TRUE(std::isfinite(ms.alt_deg));
        ASSERT_TRUE(std::isfinite(ms.az_deg));
        EXPECT_NEAR(std::fabs(ms.alt_deg), 90, 1e-5);
    }
}

TEST(WrapAzSteps, OneCorrectionEachWay) {
    struct Case {
        double in, out;
    } cases[] = {{505, 5}, {-5, 495}, {500, 500}, {0, 0}, {1003, 503}, {250, 250}};
    for (const auto& c : cases) {
        Harness h(false);
        ms.az_steps_per_rev = 500;
        ms.az_steps = c.in;
        wrap_az_steps();
        EXPECT_EQ(ms.az_steps, c.out) << c.in;
    }
}

// Against liberfa (the IAU's SOFA routines) over a grid of hour angles,
// declinations and latitudes, forward and back. Only the short angle factors
// separate the two. Altitude and declination agree everywhere; azimuth and
// hour angle are compared away from the zenith and the poles, where they are
// ill-defined.
TEST(HorizonEquatorTransform, AgreesWithErfa) {
    Harness h(false);
    ms.is_aligned = 1;
    const double d2r = ERFA_DPI / 180;
    for (double lat = -85; lat <= 85; lat += 5) {
        for (double dec = -85; dec <= 85; dec += 5) {
            for (double ha_deg = 0; ha_deg < 360; ha_deg += 7.5) {
                double az_r, el_r;
                eraHd2ae(ha_deg * d2r, dec * d2r, lat * d2r, &az_r, &el_r);
                double alt = el_r / d2r, az = az_r / d2r;
                SCOPED_TRACE(testing::Message() << "lat " << lat << " dec " << dec << " ha " << ha_deg);

                ms.latitude_deg = lat;
                ms.lst_hours = 12;
                ms.ra_hours = 12 - ha_deg / 15;
                ms.dec_deg = dec;
                radec_to_altaz();
                ASSERT_NEAR(ms.alt_deg, alt, 1e-4);
                if (std::fabs(alt) <= 80) {
                    ASSERT_NEAR(angle_diff(ms.az_deg, az), 0, 1e-4);
                }

                // And back, from the exact azimuth and altitude to the grid point.
                ms.lst_hours = 12;
                ms.xform_in_a = az;
                ms.xform_in_b = alt;
                position_to_radec();
                ASSERT_NEAR(ms.dec_deg, dec, 1e-4);
                if (std::fabs(dec) <= 80) {
                    ASSERT_NEAR(angle_diff(ms.az_deg, ha_deg), 0, 1e-4);  // the hour angle, in degrees
                }
            }
        }
    }
}

// The pure conversions and the ones over the record give the same numbers to
// the bit, over ordinary, boundary and far-out inputs (hour angles past 24,
// sidereal times of days, exact 0 and 24).
TEST(PureTransforms, AgreeBitForBitWithTheRecordForms) {
    const double ras[] = {0, 6, 11.999, 23.5, 24, -3, 30};
    const double decs[] = {-90, -35.5, 0, 20, 89.999, 90};
    const double lsts[] = {0, 0.25, 12, 24, -0.5, 48.25, 500.125};
    const double lats[] = {-89.9, -35, 0, 40, 60.5, 90};
    Harness h(false);
    ms.is_aligned = 1;
    for (double lat : lats)
        for (double lst : lsts)
            for (double dec : decs)
                for (double ra : ras) {
                    SCOPED_TRACE(testing::Message() << "lat " << lat << " lst " << lst << " ra " << ra << " dec " << dec);
                    ms.latitude_deg = lat;
                    ms.lst_hours = lst;
                    ms.ra_hours = ra;
                    ms.dec_deg = dec;
                    radec_to_altaz();
                    const Horizontal p = radec_to_altaz(ra, dec, lst, lat);
                    ASSERT_EQ(p.alt_deg, ms.alt_deg);
                    ASSERT_EQ(p.az_deg, ms.az_deg);
                    ASSERT_EQ(p.hour_angle_hours * 15 * DEG_TO_RAD, ms.xform_in_a);

                    // Back from the horizon position (ra and dec used as azimuth
                    // and altitude inputs too, for a spread of values).
                    const double az = p.az_deg + ra, alt = p.alt_deg;
                    ms.xform_in_a = az;
                    ms.xform_in_b = alt;
                    position_to_radec();
                    const Equatorial e = altaz_to_radec(alt, az, lst, lat);
                    ASSERT_EQ(e.ra_hours, ms.ra_hours);
                    ASSERT_EQ(e.dec_deg, ms.dec_deg);
                    ASSERT_EQ(e.hour_angle_deg, ms.az_deg);
                }
}

// The sky position of the counters: the sidereal clock is read first, and the
// transform's inputs are the counters times the scales.
TEST(CountersToRadec, ReadsTheClockAndTheCounters) {
    Harness h(false);
    ms.is_aligned = 1;
    ms.latitude_deg = 40;
    ms.DSA = 0.01;
    ms.DSAL = 0.02;
    ms.az_steps = 24093.88;
    ms.alt_steps = 2874.255;
    ms.lst_hours = 99;  // replaced by the clock's reading
    counters_to_radec();
    const double lst = ms.lst_hours;
    EXPECT_NE(lst, 99);
    const Equatorial e = altaz_to_radec(0.02 * 2874.255, 0.01 * 24093.88, lst, 40);
    EXPECT_EQ(ms.ra_hours, e.ra_hours);
    EXPECT_EQ(ms.dec_deg, e.dec_deg);

    // Without the clock: the sidereal time as it stands.
    ms.lst_hours = 8;
    counters_to_radec_at_lst();
    EXPECT_EQ(ms.lst_hours, 8);
    EXPECT_NEAR(ms.ra_hours, 6, 5e-5);
    EXPECT_NEAR(ms.dec_deg, 20, 5e-5);
}
