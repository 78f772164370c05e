// The horizon/equator transform and the routines built on it.
#include <erfa.h>
#include <erfam.h>

#include <cmath>

#include "sky/pointing.h"
#include "sky/transform.h"
#include "drive/counters.h"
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
        SCOPED_TRACE(testing::Message() << "lat " << c.lat << " lst " << c.lst << " ra " << c.ra);
        const Horizontal p = radec_to_altaz(c.ra, c.dec, c.lst, c.lat);
        EXPECT_NEAR(p.alt_deg, c.alt, c.tol);
        EXPECT_NEAR(p.az_deg, c.az, c.tol);
        EXPECT_DOUBLE_EQ(p.hour_angle_hours, c.ha);
    }
}

TEST(AltazToRadec, FromAzimuthAndAltitude) {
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
        SCOPED_TRACE(testing::Message() << "lat " << c.lat << " lst " << c.lst << " az " << c.az);
        const Equatorial e = altaz_to_radec(c.alt, c.az, c.lst, c.lat);
        EXPECT_NEAR(e.dec_deg, c.dec, c.tol);
        EXPECT_NEAR(e.hour_angle_deg / 15, c.ha, c.tol);
        EXPECT_NEAR(e.hour_angle_hours, c.ha, c.tol);
        EXPECT_NEAR(e.ra_hours, c.ra, c.tol);
        EXPECT_GE(e.ra_hours, 0);
        EXPECT_LE(e.ra_hours, 24);
    }
}

// A star at the zenith (forward) or a telescope on the pole (inverse): at
// many latitudes the arcsine's argument rounds just past 1, and the
// azimuth's denominator is about 0. Every output must stay a number.
TEST(HorizonEquatorTransform, ZenithAndPoleStayDefined) {
    for (int tenths = -900; tenths <= 900; ++tenths) {
        double lat = tenths / 10.0;
        SCOPED_TRACE(lat);
        double alt, az;
        transform_pure(0, lat, lat, alt, az);  // hour angle 0, declination = latitude
        ASSERT_TRUE(std::isfinite(alt));
        ASSERT_TRUE(std::isfinite(az));
        EXPECT_NEAR(alt, 90, 1e-5);
        EXPECT_GE(az, 0);
        EXPECT_LE(az, 360.000001);

        double dec, ha;
        transform_pure(lat >= 0 ? 0 : 180, std::fabs(lat), lat, dec, ha);  // pointing at the elevated pole
        ASSERT_TRUE(std::isfinite(dec));
        ASSERT_TRUE(std::isfinite(ha));
        EXPECT_NEAR(std::fabs(dec), 90, 1e-5);
    }
}

TEST(WrapAzSteps, OneCorrectionEachWay) {
    struct Case {
        double in, out;
    } cases[] = {{505, 5}, {-5, 495}, {500, 500}, {0, 0}, {1003, 503}, {250, 250}};
    for (const auto& c : cases) {
        Harness h(false);
        h.cal.az_steps_per_rev = 500;
        h.axes.az_steps = c.in;
        wrap_az_steps(h.cal, h.axes);
        EXPECT_EQ(h.axes.az_steps, c.out) << c.in;
    }
}

// Against liberfa (the IAU's SOFA routines) over a grid of hour angles,
// declinations and latitudes, forward and back. Only the short angle factors
// separate the two. Altitude and declination agree everywhere; azimuth and
// hour angle are compared away from the zenith and the poles, where they are
// ill-defined.
TEST(HorizonEquatorTransform, AgreesWithErfa) {
    const double d2r = ERFA_DPI / 180;
    for (double lat = -85; lat <= 85; lat += 5) {
        for (double dec = -85; dec <= 85; dec += 5) {
            for (double ha_deg = 0; ha_deg < 360; ha_deg += 7.5) {
                double az_r, el_r;
                eraHd2ae(ha_deg * d2r, dec * d2r, lat * d2r, &az_r, &el_r);
                double alt = el_r / d2r, az = az_r / d2r;
                SCOPED_TRACE(testing::Message() << "lat " << lat << " dec " << dec << " ha " << ha_deg);

                const Horizontal p = radec_to_altaz(12 - ha_deg / 15, dec, 12, lat);
                ASSERT_NEAR(p.alt_deg, alt, 1e-4);
                if (std::fabs(alt) <= 80) {
                    ASSERT_NEAR(angle_diff(p.az_deg, az), 0, 1e-4);
                }

                // And back, from the exact azimuth and altitude to the grid point.
                const Equatorial e = altaz_to_radec(alt, az, 12, lat);
                ASSERT_NEAR(e.dec_deg, dec, 1e-4);
                if (std::fabs(dec) <= 80) {
                    ASSERT_NEAR(angle_diff(e.hour_angle_deg, ha_deg), 0, 1e-4);
                }
            }
        }
    }
}

// What the callers get (the road in the idealised sky, and the counters'
// place) is the pure transform to the bit, over ordinary, boundary and
// far-out inputs (hour angles past 24, sidereal times of days, exact 0 and
// 24).
TEST(PureTransforms, AgreeBitForBitWithTheRoadInTheIdealSky) {
    const double ras[] = {0, 6, 11.999, 23.5, 24, -3, 30};
    const double decs[] = {-90, -35.5, 0, 20, 89.999, 90};
    const double lsts[] = {0, 0.25, 12, 24, -0.5, 48.25, 500.125};
    const double lats[] = {-89.9, -35, 0, 40, 60.5, 90};
    Harness h(false);  // the idealised sky, no pointing model
    Calibration mc;
    mc.DSAL = 0.001;
    mc.DSA = 0.0013;
    Axes ma;
    MountFrame mf;
    for (double lat : lats)
        for (double lst : lsts)
            for (double dec : decs)
                for (double ra : ras) {
                    SCOPED_TRACE(testing::Message() << "lat " << lat << " lst " << lst << " ra " << ra << " dec " << dec);
                    const Horizontal r = sky_to_mount(ra, dec, lst, lat);
                    const Horizontal p = radec_to_altaz(ra, dec, lst, lat);
                    ASSERT_EQ(p.alt_deg, r.alt_deg);
                    ASSERT_EQ(p.az_deg, r.az_deg);
                    ASSERT_EQ(p.hour_angle_hours, r.hour_angle_hours);

                    // Back from the horizon position (ra and dec used as azimuth
                    // and altitude inputs too, for a spread of values).
                    const double az = p.az_deg + ra, alt = p.alt_deg;
                    const Equatorial back = mount_to_sky(alt, az, lst, lat);
                    const Equatorial e = altaz_to_radec(alt, az, lst, lat);
                    ASSERT_EQ(e.ra_hours, back.ra_hours);
                    ASSERT_EQ(e.dec_deg, back.dec_deg);
                    ASSERT_EQ(e.hour_angle_deg, back.hour_angle_deg);

                    // The same place from counters that stand there.
                    mf.latitude_deg = lat;
                    ma.alt_steps = alt / mc.DSAL;
                    ma.az_steps = az / mc.DSA;
                    const Equatorial c = counters_place(mc, ma, mf, lst);
                    const Equatorial ce = altaz_to_radec(mc.DSAL * ma.alt_steps, mc.DSA * ma.az_steps, lst, lat);
                    ASSERT_EQ(ce.ra_hours, c.ra_hours);
                    ASSERT_EQ(ce.dec_deg, c.dec_deg);
                }
}

// The counters' place is that of the values handed in, at the sidereal time
// handed in: the counters times the scales, at the frame's latitude.
TEST(CountersPlace, TheCountersTimesTheScales) {
    Harness h(false);
    h.frame.latitude_deg = -30;  // the harness's values play no part
    h.cal.DSA = h.cal.DSAL = 1;
    Calibration cal;
    cal.DSA = 0.01;
    cal.DSAL = 0.02;
    Axes axes;
    axes.az_steps = 24093.88;
    axes.alt_steps = 2874.255;
    MountFrame frame;
    frame.latitude_deg = 40;
    const Equatorial e = counters_place(cal, axes, frame, 8);
    EXPECT_NEAR(e.ra_hours, 6, 5e-5);
    EXPECT_NEAR(e.dec_deg, 20, 5e-5);
    EXPECT_NEAR(e.hour_angle_hours, 2, 5e-5);
}
