// The pointing road: the apparent place of the date against ERFA's own
// observed place (eraAtco13), the refraction against its known values, and
// the road's two ways against each other.
#include <gtest/gtest.h>

#include <cmath>
#include <erfa.h>
#include <erfam.h>

#include "sky/pointing.h"
#include "sky/refraction.h"
#include "sky/transform.h"
#include "support/harness.h"

namespace {
constexpr double D2R = M_PI / 180;

double separation_arcsec(double alt1, double az1, double alt2, double az2) {
    const double c = std::sin(alt1 * D2R) * std::sin(alt2 * D2R) +
                     std::cos(alt1 * D2R) * std::cos(alt2 * D2R) * std::cos((az1 - az2) * D2R);
    return std::acos(std::fmin(1.0, std::fmax(-1.0, c))) / D2R * 3600;
}

// The local apparent sidereal time (hours) at an east longitude, UT1 = UTC.
double last_hours(double jd_utc, double lon_deg) {
    const double w = std::floor(jd_utc), f = jd_utc - w;
    const double gast = eraGst06a(w, f, w, f + 69.184 / 86400);
    return std::fmod(gast / D2R + lon_deg + 720, 360.0) / 15;
}

struct Site {
    double lat, lon;
};
struct Star {
    const char* name;
    double ra_h, dec_d, pm_ra_cosdec, pm_dec, parallax;  // J2000, mas/yr, mas
};
// A few stars over the sky, with and without proper motion.
constexpr Star STARS[] = {
    {"Arcturus", 14.261208, 19.18727, -1096.7, -1996.5, 92.7},
    {"Vega", 18.615607, 38.78299, 201.0, 287.5, 128.0},
    {"Canopus", 6.399192, -52.69572, 17.5, 28.4, 11.6},
    {"Polaris", 2.530195, 89.26411, 44.2, -11.7, 7.6},
    {"a galaxy", 0.712319, 41.26906, 0, 0, 0},
};
constexpr double DATES[] = {2458849.5 + 0.3, 2461465.5 + 0.9, 2470000.25};  // 2020, 2027-03-01, 2050
constexpr Site SITES[] = {{40, -75}, {-35, 149}, {60, 25}};
}  // namespace

// Up to the refraction the program's road and ERFA's reference agree to an
// arcsecond, wherever the star is above the horizon.
TEST(Pointing, ApparentPlaceAgreesWithErfaObservedPlace) {
    SkySettings s;
    s.refraction = false;
    int compared = 0;
    for (double jd : DATES) {
        const SkyFrame f = sky_frame(jd, s);
        ASSERT_TRUE(f.apparent);
        for (const Site& site : SITES) {
            for (const Star& st : STARS) {
                SCOPED_TRACE(std::string(st.name) + " at " + std::to_string(site.lat) + " on " + std::to_string(jd));
                double aob, zob, hob, dob, rob, eo;
                const double w = std::floor(jd);
                const double pr = st.pm_ra_cosdec / 3.6e6 * D2R / std::cos(st.dec_d * D2R);
                ASSERT_GE(eraAtco13(st.ra_h * 15 * D2R, st.dec_d * D2R, pr, st.pm_dec / 3.6e6 * D2R,
                                    st.parallax / 1000, 0, w, jd - w, 0, site.lon * D2R, site.lat * D2R, 0, 0, 0, 0,
                                    0, 0, 0.55, &aob, &zob, &hob, &dob, &rob, &eo),
                          0);  // +1, a year past the known leap seconds, is fine here
                const double alt_ref = 90 - zob / D2R, az_ref = aob / D2R;
                if (alt_ref < 0) continue;
                double ra, dec;
                star_to_apparent(f, st.ra_h, st.dec_d, st.pm_ra_cosdec, st.pm_dec, st.parallax, ra, dec);
                const Horizontal h = apparent_to_mount(f, ra, dec, last_hours(jd, site.lon), site.lat);
                EXPECT_LT(separation_arcsec(h.alt_deg, h.az_deg, alt_ref, az_ref), 1.0);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 15);
}

// The same with the air: from 20 degrees up ERFA's own refraction and the
// road's agree to a couple of arcseconds (the road's is ERFA's formula there).
TEST(Pointing, RefractedPlaceAgreesWithErfaAboveTwentyDegrees) {
    const SkyFrame f = sky_frame(DATES[1], SkySettings{});
    const double jd = DATES[1], w = std::floor(jd);
    int compared = 0;
    for (const Site& site : SITES) {
        for (const Star& st : STARS) {
            if (st.pm_ra_cosdec != 0) continue;
            for (double dt : {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}) {
                double aob, zob, hob, dob, rob, eo;
                eraAtco13(st.ra_h * 15 * D2R, st.dec_d * D2R, 0, 0, 0, 0, w, jd - w + dt, 0, site.lon * D2R,
                          site.lat * D2R, 0, 0, 0, 1010, 10, 0.5, 0.55, &aob, &zob, &hob, &dob, &rob, &eo);
                const double alt_ref = 90 - zob / D2R;
                if (alt_ref < 20) continue;
                const Horizontal h = sky_to_mount(f, st.ra_h, st.dec_d, last_hours(jd + dt, site.lon), site.lat);
                EXPECT_LT(separation_arcsec(h.alt_deg, h.az_deg, alt_ref, aob / D2R), 2.0) << dt;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 4);
}

TEST(Refraction, StandardAirAtKnownAltitudes) {
    const Refraction r = standard_refraction(1010, 10);
    struct Case {
        double observed_alt, arcmin, tolerance;
    } cases[] = {{0, 34.5, 1}, {10, 5.3, 0.1}, {45, 0.97, 0.02}, {90, 0, 1e-9}};
    for (const Case& c : cases) EXPECT_NEAR(refraction_deg(r, c.observed_alt) * 60, c.arcmin, c.tolerance) << c.observed_alt;
    // Thinner, warmer air bends less; none at all without air or when off.
    EXPECT_LT(refraction_deg(standard_refraction(800, 25), 10), refraction_deg(r, 10) * 0.8);
    EXPECT_EQ(refraction_deg(standard_refraction(0, 10), 10), 0);
    EXPECT_EQ(refraction_deg(Refraction{}, 10), 0);
}

TEST(Refraction, ContinuousMonotonicAndInvertibleDownToTheHorizon) {
    const Refraction r = standard_refraction(1010, 10);
    double last_geo = -1e9, last_r = refraction_deg(r, -5);
    for (double h = -5; h <= 90; h += 0.01) {
        const double R = refraction_deg(r, h);
        ASSERT_TRUE(std::isfinite(R)) << h;
        // Falling with altitude, and no jump anywhere, the blend included:
        // over a step of 0.01 degree it changes by under a quarter of it.
        EXPECT_LE(R, last_r + 1e-12) << h;
        EXPECT_LT(last_r - R, 0.01 * 0.25 + 1e-9) << h;
        const double geo = geometric_altitude(r, h);
        EXPECT_GT(geo, last_geo) << h;  // one observed altitude for each geometric one
        EXPECT_NEAR(observed_altitude(r, geo), h, 1e-8) << h;
        last_geo = geo;
        last_r = R;
    }
    // Nonsense in, no crash or hang out.
    for (double bad : {double(NAN), double(INFINITY), -double(INFINITY), 1e300, -1e300}) {
        observed_altitude(r, bad);
        geometric_altitude(r, bad);
    }
    EXPECT_TRUE(std::isnan(observed_altitude(r, NAN)));
}

TEST(Pointing, TheTwoWaysAreInverses) {
    const SkyFrame f = sky_frame(DATES[1], SkySettings{});
    for (double lat : {-35.0, 0.0, 40.0, 60.0})
        for (double ra = 0.25; ra < 24; ra += 2.5)
            for (double dec = -80; dec <= 80; dec += 20) {
                const Horizontal h = sky_to_mount(f, ra, dec, 7.5, lat);
                if (h.alt_deg < 1 || h.alt_deg > 89) continue;
                const Equatorial e = mount_to_sky(f, h.alt_deg, h.az_deg, 7.5, lat);
                EXPECT_NEAR(std::remainder(e.ra_hours - ra, 24.0) * 15 * std::cos(dec * D2R) * 3600, 0, 0.1);
                EXPECT_NEAR((e.dec_deg - dec) * 3600, 0, 0.1);
            }
}

TEST(Pointing, IdealSkyIsThePureTransformToTheBit) {
    Harness h(false);  // sets the idealised sky
    for (double ra : {0.0, 5.5, 18.616})
        for (double dec : {-60.0, 19.18, 89.0}) {
            const Horizontal a = sky_to_mount(ra, dec, 17.3, 40), b = radec_to_altaz(ra, dec, 17.3, 40);
            EXPECT_EQ(a.alt_deg, b.alt_deg);
            EXPECT_EQ(a.az_deg, b.az_deg);
            EXPECT_EQ(a.hour_angle_hours, b.hour_angle_hours);
            const Equatorial c = mount_to_sky(a.alt_deg, a.az_deg, 17.3, 40), d = altaz_to_radec(a.alt_deg, a.az_deg, 17.3, 40);
            EXPECT_EQ(c.ra_hours, d.ra_hours);
            EXPECT_EQ(c.dec_deg, d.dec_deg);
        }
}

TEST(Pointing, ClockOutsideTheCenturyTakesJ2000AsItStands) {
    for (double jd : {2440587.5, 2458849.4, 2488069.6}) {
        const SkyFrame f = sky_frame(jd, SkySettings{});
        EXPECT_FALSE(f.apparent) << jd;
        double ra, dec;
        j2000_to_apparent(f, 5.5, -20, ra, dec);
        EXPECT_EQ(ra, 5.5);
        EXPECT_EQ(dec, -20);
        EXPECT_TRUE(f.refraction.on);  // the air is there whatever the clock says
    }
}

// The frame of now follows the clock and the settings.
TEST(Pointing, FrameOfNowFollowsClockAndSettings) {
    Harness h(false);
    set_sky_settings(SkySettings{});
    const double jd0 = current_sky_frame().jd_utc;
    EXPECT_NEAR(jd0, 2440587.5 + h.clock.utc_seconds / 86400, 1e-9);
    h.clock.advance(30);
    EXPECT_EQ(current_sky_frame().jd_utc, jd0);  // within the minute: kept
    h.clock.advance(60);
    EXPECT_GT(current_sky_frame().jd_utc, jd0);
    set_ideal_sky();
    EXPECT_FALSE(current_sky_frame().apparent);
    EXPECT_FALSE(current_sky_frame().refraction.on);
}
