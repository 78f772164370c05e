// The pointing model's math: the mount's two ways against each other, and
// the least-squares fit on synthetic points made from known terms (the
// points' counted angles come from the terms by the model's own inverse,
// checked first against the forward way, plus a drawn centring error).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sky/mount_model.h"
#include "sky/pointing.h"
#include "sky/refraction.h"
#include "sky/transform.h"
#include "support/harness.h"

namespace {
constexpr double D2R = M_PI / 180;

double separation_arcmin(double alt1, double az1, double alt2, double az2) {
    const double c = std::sin(alt1 * D2R) * std::sin(alt2 * D2R) +
                     std::cos(alt1 * D2R) * std::cos(alt2 * D2R) * std::cos((az1 - az2) * D2R);
    return std::acos(std::fmin(1.0, std::fmax(-1.0, c))) / D2R * 60;
}

MountTerms terms(double az0, double alt0, double cone, double np, double sa, double se) {
    MountTerms t;
    t.az_zero = az0;
    t.alt_zero = alt0;
    t.cone = cone;
    t.nonperp = np;
    t.az_scale = sa;
    t.alt_scale = se;
    return t;
}

// A night's points: stars at the altitudes and azimuths given (seen at
// latitude lat, the clock reading lst0 + i minutes), their counted angles
// from the terms, each off by up to noise_arcmin on each axis.
struct SkyNight {
    double lat = 40, lst_offset = 0.01;  // hours the clock is behind the mount's sidereal time
    MountTerms t;
    double noise_arcmin = 0.1;
    Refraction refraction = standard_refraction(1010, 10);
};

std::vector<ModelPoint> points_of(const SkyNight& n, const std::vector<std::pair<double, double>>& places,
                                  unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-n.noise_arcmin / 60, n.noise_arcmin / 60);
    std::vector<ModelPoint> out;
    double clock = 5.0;
    for (auto [alt, az] : places) {
        clock += 0.05;
        ModelPoint p;
        p.lst_hours = clock;
        // The star that stands there at the mount's sidereal time.
        const Equatorial e =
            altaz_to_radec(geometric_altitude(n.refraction, alt), az, clock + n.lst_offset, n.lat);
        p.ra_hours = e.ra_hours;
        p.dec_deg = e.dec_deg;
        counted_angles(n.t, alt, az, p.counted_alt, p.counted_az);
        p.counted_alt += noise(rng);
        p.counted_az += noise(rng) / std::cos(alt * D2R);
        out.push_back(p);
    }
    return out;
}

// Starts as two stars would leave it: the latitude and the clock a little
// off, the zero points at nothing.
ModelStart rough_start(const SkyNight& n) {
    ModelStart s;
    s.latitude_deg = n.lat + 0.3;
    s.lst_offset_hours = n.lst_offset + 0.004;
    return s;
}

const std::vector<std::pair<double, double>> SPREAD = {{25, 30}, {40, 150}, {70, 260}, {20, 300},
                                                       {55, 80}, {35, 210}, {80, 10},  {30, 120}};
std::vector<std::pair<double, double>> first(size_t n) { return {SPREAD.begin(), SPREAD.begin() + n}; }
}  // namespace

// Counted angles to the tube's direction and back give the same angles,
// for terms that are small and large, low and high in the sky.
TEST(MountModel, TheTwoWaysAreInverse) {
    const MountTerms cases[] = {terms(0, 0, 0, 0, 0, 0), terms(0.3, -0.2, 0.1, 0.05, 2e-4, -1e-3),
                                terms(-1, 1, -0.5, 0.3, -1e-3, 2e-3), terms(5, 0, 2, -1, 0, 0)};
    for (const MountTerms& t : cases) {
        for (double alt : {0.0, 15.0, 45.0, 80.0, 86.0}) {
            for (double az : {0.0, 0.5, 90.0, 200.0, 359.5}) {
                double ca, cz, a, z;
                counted_angles(t, alt, az, ca, cz);
                tube_direction(t, ca, cz, a, z);
                EXPECT_LT(separation_arcmin(a, z, alt, az), 1e-6) << "cone " << t.cone << " alt " << alt << " az " << az;
            }
        }
    }
}

// The cone and the axes out of square move the tube as the geometry has
// it: a cone error moves the tube sideways by itself on the horizon, more
// than that high up; non-perpendicularity not at all on the horizon.
TEST(MountModel, ConeAndNonPerpendicularityOnTheSky) {
    double a, z;
    tube_direction(terms(0, 0, 0.1, 0, 0, 0), 0, 100, a, z);
    EXPECT_NEAR(separation_arcmin(a, z, 0, 100), 6, 1e-6);
    tube_direction(terms(0, 0, 0, 0.1, 0, 0), 0, 100, a, z);
    EXPECT_NEAR(separation_arcmin(a, z, 0, 100), 0, 1e-6);
    tube_direction(terms(0, 0, 0, 0.1, 0, 0), 60, 100, a, z);
    EXPECT_NEAR(separation_arcmin(a, z, 60, 100), 6 * std::sin(60 * D2R), 1e-3);
}

TEST(MountModel, TermsAllowedByThePoints) {
    const std::pair<int, int> table[] = {{0, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 4}, {6, 4}, {12, 4}};
    for (auto [points, terms] : table) EXPECT_EQ(terms_allowed(points), terms) << points << " points";
}

// Known terms come back from points with a centring error, to within what
// that error makes of them; the terms the points do not allow stay at 0.
TEST(MountModel, FitRecoversKnownTerms) {
    struct Case {
        const char* what;
        size_t points;
        MountTerms truth;
        double noise_arcmin;
        bool used[TERM_COUNT];
    };
    const Case cases[] = {
        {"three points: the cone", 3, terms(0.05, -0.03, 0.1, 0, 0, 0), 0.05, {true, false, false, false}},
        {"four: the cone and the axes", 4, terms(-0.1, 0.04, 0.1, 0.05, 0, 0), 0.05, {true, true, false, false}},
        {"six: everything", 6, terms(0.2, -0.05, 0.1, 0.05, 1e-4, -8e-4), 0.1, {true, true, true, true}},
        {"eight, no errors at all", 8, terms(0, 0, 0, 0, 0, 0), 0.1, {true, true, true, true}},
        {"eight, large errors", 8, terms(0.5, 0.3, -0.4, 0.2, -5e-4, 1.5e-3), 0.2, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkyNight n;
        n.t = c.truth;
        n.noise_arcmin = c.noise_arcmin;
        // Four points fix the cone and the axes apart only when one is high
        // and one low.
        const std::vector<std::pair<double, double>> four = {{12, 40}, {45, 160}, {84, 270}, {30, 300}};
        const ModelFit f = fit_model(points_of(n, c.points == 4 ? four : first(c.points)), rough_start(n), n.refraction);
        ASSERT_TRUE(f.ok);
        for (int k = 0; k < TERM_COUNT; ++k) {
            EXPECT_EQ(f.used[k], c.used[k]) << model_term_name(static_cast<ModelTerm>(k));
            EXPECT_FALSE(f.undetermined[k]) << model_term_name(static_cast<ModelTerm>(k));
        }
        // Each term within four of its standard errors: the fit's own figure
        // for what the centring error (uniform, sigma e / sqrt 3) makes of it.
        const double sigma = c.noise_arcmin / 60 / std::sqrt(3.0);
        const double truth[TERM_COUNT] = {c.truth.cone, c.truth.nonperp, c.truth.az_scale, c.truth.alt_scale};
        const double fitted[TERM_COUNT] = {f.terms.cone, f.terms.nonperp, f.terms.az_scale, f.terms.alt_scale};
        const double span[TERM_COUNT] = {1, 1, 180, 90};  // the scales' standard errors are over the axis
        for (int k = 0; k < TERM_COUNT; ++k) {
            if (!c.used[k]) {
                EXPECT_EQ(fitted[k], 0) << model_term_name(static_cast<ModelTerm>(k));
                continue;
            }
            EXPECT_GT(f.amplification[k], 0);
            EXPECT_NEAR(fitted[k], truth[k], 4 * f.amplification[k] * sigma / span[k] + 1e-9)
                << model_term_name(static_cast<ModelTerm>(k));
        }
        const double angle_tol = 6 * c.noise_arcmin / 60;
        if (c.points >= 6) {
            EXPECT_NEAR(f.latitude_deg, n.lat, angle_tol);
            EXPECT_NEAR(f.lst_offset_hours * 15, n.lst_offset * 15, 3 * angle_tol);
        }
        // Every residual is of the size of the centring error.
        for (double r : f.residual_arcmin) EXPECT_LT(r, 3 * c.noise_arcmin);
        EXPECT_EQ(f.residual_arcmin.size(), c.points);
    }
}

// With every point in one small patch of sky the geometry fixes none of
// the extra terms: they are held near 0 (far from the mount's cone of 0.1)
// and said to be undetermined.
TEST(MountModel, PointsCloseTogetherLeaveTermsAtZero) {
    SkyNight n;
    n.t = terms(0.1, 0, 0.1, 0.05, 0, 0);
    const std::vector<std::pair<double, double>> patch = {{40, 100}, {41, 101}, {40.5, 99}, {39, 100.5},
                                                          {41.5, 99.5}, {40, 98}};
    const ModelFit f = fit_model(points_of(n, patch), rough_start(n), n.refraction);
    ASSERT_TRUE(f.ok);
    int undetermined = 0;
    for (int k = 0; k < TERM_COUNT; ++k) {
        EXPECT_FALSE(f.used[k] && f.undetermined[k]);
        undetermined += f.undetermined[k];
    }
    EXPECT_GE(undetermined, 3);
    const double value[TERM_COUNT] = {f.terms.cone, f.terms.nonperp, f.terms.az_scale, f.terms.alt_scale};
    const double near_zero[TERM_COUNT] = {0.02, 0.02, 2e-4, 2e-4};
    for (int k = 0; k < TERM_COUNT; ++k) {
        if (!f.used[k]) {
            EXPECT_LT(std::fabs(value[k]), near_zero[k]) << model_term_name(static_cast<ModelTerm>(k));
        }
    }
}

// One point centred on the wrong star by a quarter of a degree has the
// largest residual, whichever it is.
TEST(MountModel, AWrongPointShowsTheLargestResidual) {
    for (size_t wrong : {0u, 3u, 5u}) {
        SkyNight n;
        n.t = terms(0.05, 0.02, 0.1, 0.05, 0, 0);
        std::vector<ModelPoint> pts = points_of(n, first(6));
        pts[wrong].counted_alt += 0.25;
        const ModelFit f = fit_model(pts, rough_start(n), n.refraction);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.worst, static_cast<int>(wrong));
    }
}

TEST(MountModel, FewerThanTwoPointsFitNothing) {
    SkyNight n;
    EXPECT_FALSE(fit_model({}, rough_start(n), n.refraction).ok);
    EXPECT_FALSE(fit_model(points_of(n, first(1)), rough_start(n), n.refraction).ok);
}

// The road applies an installed model both ways: a place through
// sky_to_mount and back through mount_to_sky is the same place; with none
// installed the road gives what it gave before, to the bit.
TEST(MountModel, TheRoadAppliesTheInstalledModel) {
    Harness h;
    const SkyFrame f = sky_frame(2461465.5 + 0.9, SkySettings{});
    const Horizontal plain = sky_to_mount(f, 14.26, 19.19, 15.1, 40);
    InstalledModel m;
    m.active = true;
    m.lst_offset_hours = 0.002;
    m.terms = terms(0.2, -0.1, 0.1, 0.05, 1e-4, -5e-4);
    install_model(m);
    const Horizontal modelled = sky_to_mount(f, 14.26, 19.19, 15.1, 40);
    EXPECT_GT(separation_arcmin(modelled.alt_deg, modelled.az_deg, plain.alt_deg, plain.az_deg), 5);
    const Equatorial back = mount_to_sky(f, modelled.alt_deg, modelled.az_deg, 15.1, 40);
    EXPECT_NEAR(back.ra_hours, 14.26, 1e-6);
    EXPECT_NEAR(back.dec_deg, 19.19, 1e-5);
    install_model(InstalledModel{});
    const Horizontal again = sky_to_mount(f, 14.26, 19.19, 15.1, 40);
    EXPECT_EQ(again.alt_deg, plain.alt_deg);
    EXPECT_EQ(again.az_deg, plain.az_deg);
}

// Five points from 18 to 68 degrees high, as a night's model has them, the
// scales held at the calibration's: the mount's own cone and axes come out,
// not a blend with the zero points and the frame.
TEST(MountModel, FivePointsGiveTheMountsOwnTermsWithTheScalesHeld) {
    SkyNight n;
    n.t = terms(0.1, -0.05, 0.1, 0.05, 0, 0);
    n.noise_arcmin = 0.05;
    const std::vector<std::pair<double, double>> night = {{35, 30}, {45, 200}, {68, 120}, {18, 300}, {40, 250}};
    const ModelFit f = fit_mount_terms(points_of(n, night), rough_start(n), 0, 0, n.refraction);
    ASSERT_TRUE(f.ok);
    EXPECT_TRUE(f.used[TERM_CONE]);
    EXPECT_TRUE(f.used[TERM_NONPERP]);
    EXPECT_NEAR(f.terms.cone, 0.1, 0.02);
    EXPECT_NEAR(f.terms.nonperp, 0.05, 0.02);
}
