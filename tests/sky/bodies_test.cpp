// The bodies' places and what the panel shows of them, by facts that do not
// come from the code: the Sun's rise in almanacs, the Moon's parallax, the
// ranges of magnitudes, sizes and phases. How close the places come to
// Stellarium's is the Stellarium end-to-end test's and the bench's.
#include <gtest/gtest.h>

#include <erfa.h>

#include <cmath>

#include "sky/bodies.h"

namespace {
double jd_of(int y, int mo, int d, int h, int mi) {
    double d1, d2;
    eraCal2jd(y, mo, d, &d1, &d2);
    return d1 + d2 + (h + mi / 60.0) / 24;
}

Site site_at(double lat, double lon) {
    Site s;
    s.known = true;
    s.latitude_deg = lat;
    s.longitude_deg = lon;
    return s;
}

double apart_arcmin(const BodyPlace& a, const BodyPlace& b) {
    const double k = M_PI / 180;
    const double c = std::sin(a.dec_deg * k) * std::sin(b.dec_deg * k) +
                     std::cos(a.dec_deg * k) * std::cos(b.dec_deg * k) * std::cos((a.ra_hours - b.ra_hours) * 15 * k);
    return std::acos(std::fmin(1.0, c)) / k * 60;
}
}  // namespace

TEST(Bodies, NamesAreTheBodiesWhateverTheirCase) {
    struct Case {
        const char* word;
        std::optional<Body> body;
    } cases[] = {
        {"moon", Body::moon}, {"MOON", Body::moon}, {"Jupiter", Body::jupiter}, {"sun", Body::sun},
        {"neptune", Body::neptune}, {"mercury", Body::mercury},
        {"moo", std::nullopt}, {"moons", std::nullopt}, {"", std::nullopt}, {"pluto", std::nullopt},
        {"m31", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(body_named(c.word), c.body) << c.word;
    for (Body b : ALL_BODIES) EXPECT_EQ(body_named(body_name(b)), b);
}

// The Moon's parallax is its horizontal parallax (about 57') times the
// cosine of its altitude; a planet's is under 0.6'; an unknown site is the
// geocentric place.
TEST(Bodies, ParallaxIsTakenForTheSite) {
    const double jd = jd_of(2027, 3, 14, 21, 30);
    const Site paris = site_at(48.85, 2.35);
    const Site none;
    const BodyPlace topo = body_place(Body::moon, jd, paris), geo = body_place(Body::moon, jd, none);
    const double alt = body_altitude(Body::moon, jd, paris);
    const double hp = std::asin(6378.137 / (geo.distance_au * 1.495978707e8)) * 180 / M_PI * 60;
    EXPECT_NEAR(apart_arcmin(topo, geo), hp * std::cos(alt * M_PI / 180), 1.0);
    EXPECT_GT(topo.distance_au, geo.distance_au - 7000 / 1.495978707e8);
    for (Body b : {Body::mercury, Body::venus, Body::mars, Body::jupiter, Body::sun})
        EXPECT_LT(apart_arcmin(body_place(b, jd, paris), body_place(b, jd, none)), 0.6) << body_name(b);
}

// Rise times against the almanac (sunrise at Greenwich on the solstices,
// to the minute) and the polar night.
TEST(Bodies, TheSunRisesWhenTheAlmanacSays) {
    struct Case {
        double lat, lon;
        double from_jd;
        double rise_jd;  // NaN: no rise in two days
    } cases[] = {
        {51.4769, 0, jd_of(2027, 6, 21, 0, 0), jd_of(2027, 6, 21, 3, 43)},
        {51.4769, 0, jd_of(2027, 12, 21, 0, 0), jd_of(2027, 12, 21, 8, 4)},
        {80, 0, jd_of(2027, 12, 21, 0, 0), NAN},
    };
    for (const auto& c : cases) {
        const double r = next_rise(Body::sun, c.from_jd, site_at(c.lat, c.lon));
        if (std::isnan(c.rise_jd)) {
            EXPECT_TRUE(std::isnan(r)) << c.lat;
        } else {
            EXPECT_NEAR(r, c.rise_jd, 2.0 / 1440) << c.lat;
        }
    }
    EXPECT_TRUE(std::isnan(next_rise(Body::sun, jd_of(2027, 6, 21, 0, 0), Site{})));
}

// What the panel shows stays within each body's known range over the years.
TEST(Bodies, MagnitudesSizesAndPhasesStayInTheirRanges) {
    struct Range {
        Body body;
        double mag_lo, mag_hi, diam_lo, diam_hi, lit_lo;  // arcsec
    } ranges[] = {
        {Body::sun, -26.8, -26.7, 1885, 1965, 1},
        {Body::moon, -13.0, -2, 28.8 * 60, 34.7 * 60, 0},  // nearer or further by an Earth radius
        {Body::mercury, -2.5, 7.5, 4.5, 13, 0},
        {Body::venus, -4.9, -2.9, 9.5, 66.5, 0},
        {Body::mars, -3, 2, 3.4, 25.5, 0.83},
        {Body::jupiter, -3, -1.6, 29, 50.5, 0.98},
        {Body::saturn, -0.9, 1.6, 14.5, 21, 0.99},
        {Body::uranus, 5.3, 6.1, 3.3, 4.2, 0.999},
        {Body::neptune, 7.7, 8.1, 2.1, 2.5, 0.999},
    };
    const Site site = site_at(40, -75);
    for (const auto& r : ranges) {
        for (double jd = jd_of(2020, 1, 1, 0, 0); jd < jd_of(2050, 1, 1, 0, 0); jd += 37.3) {
            const BodyPlace p = body_place(r.body, jd, site);
            ASSERT_GE(p.magnitude, r.mag_lo) << body_name(r.body) << " " << jd;
            ASSERT_LE(p.magnitude, r.mag_hi) << body_name(r.body) << " " << jd;
            ASSERT_GE(p.diameter_arcsec, r.diam_lo) << body_name(r.body) << " " << jd;
            ASSERT_LE(p.diameter_arcsec, r.diam_hi) << body_name(r.body) << " " << jd;
            ASSERT_GE(p.illuminated, r.lit_lo) << body_name(r.body) << " " << jd;
            ASSERT_LE(p.illuminated, 1.0) << body_name(r.body) << " " << jd;
        }
    }
}

TEST(Bodies, ADateThatIsNoNumberGivesNoPlace) {
    const BodyPlace p = body_place(Body::moon, NAN, site_at(40, 0));
    EXPECT_TRUE(std::isnan(p.ra_hours));
    EXPECT_TRUE(std::isnan(next_rise(Body::moon, NAN, site_at(40, 0))));
}
