// The pointing model's points and procedures over the record: the two-star
// road kept exactly with two points, counters set anew moving the points,
// the flying align's offer of a point, scales made the calibration, and
// gotos under the model after the azimuth counter folded.
#include <cmath>
#include <string>

#include "align/flying_align.h"
#include "align/goto_slew.h"
#include "align/model_points.h"
#include "align/pointing_model.h"
#include "drive/counters.h"
#include "sky/mount_model.h"
#include "sky/pointing.h"
#include "sky/transform.h"
#include "support/harness.h"
#include "support/true_sky.h"

namespace {
constexpr double BIN = 1.0 / 128;  // degrees per step on both axes
constexpr double LAT = 40;

// The mount's own errors the points are made with.
MountTerms mount_errors() {
    MountTerms t;
    t.az_zero = 0.05;
    t.cone = 0.1;
    t.nonperp = 0.05;
    t.alt_scale = -6e-4;
    return t;
}

// A star centred now at an altitude and azimuth of the true sky (the
// test's own spherical astronomy), its counters as the mount with its
// errors has them.
ModelStarPoint centred_at(Harness& h, const true_sky::Sky& sky, const std::string& name, double alt, double az) {
    ModelStarPoint p;
    p.name = name;
    sky.radec_at(alt, az, p.ra_app, p.dec_app);
    p.lst = clock_lst_exact(h.frame);
    double ca, cz;
    counted_angles(mount_errors(), alt, az, ca, cz);
    p.alt_steps = ca / BIN;
    p.az_steps = cz / BIN;
    return p;
}

// Aligned on two stars of the true sky (the clock and the sky at 6 h), the
// counters on the second.
struct Aligned {
    Harness h{false};
    true_sky::Sky sky{h.clock, LAT, 6};
    Aligned() {
        h.frame.is_aligned = 1;
        h.frame.latitude_deg = LAT;
        h.cal.DSA = h.cal.DSAL = BIN;
        h.cal.az_steps_per_rev = steps_per_rev_for(BIN);
        set_clock_to_lst(6);
        const ModelStarPoint a = centred_at(h, sky, "first", 30, 60);
        const ModelStarPoint b = centred_at(h, sky, "second", 40, 200);
        model_begin_alignment(h.frame, a.name, a.ra_app, a.dec_app, a.lst, b.name, b.ra_app, b.dec_app, b.lst);
        h.axes.alt_steps = b.alt_steps;
        h.axes.az_steps = b.az_steps;
        model_alignment_counters(h.cal, h.axes, h.frame, b.alt_steps - a.alt_steps, b.az_steps - a.az_steps,
                                 h.axes.az_folded_steps);
    }
    void add(const std::string& name, double alt, double az) {
        h.clock.advance(60);
        ASSERT_TRUE(add_model_point(h.cal, h.axes, h.frame, h.night, centred_at(h, sky, name, alt, az))) << name;
    }
};
}  // namespace

// Back to the alignment's two stars, the road is the two-star road to the
// bit and the latitude the alignment's.
TEST(PointingModel, DroppingBackToTheAlignmentsStarsRestoresTheTwoStarRoad) {
    Aligned a;
    EXPECT_FALSE(model_in_use());
    const Horizontal before = sky_to_mount(10.5, 20, 6.2, a.h.frame.latitude_deg);
    ASSERT_NO_FATAL_FAILURE(a.add("third", 70, 300));
    EXPECT_TRUE(model_in_use());
    EXPECT_EQ(model_star_points().size(), 3u);
    EXPECT_NE(a.h.frame.latitude_deg, LAT);  // the model's own
    ASSERT_TRUE(drop_model_point(a.h.cal, a.h.axes, a.h.frame, a.h.night, 2));
    EXPECT_FALSE(model_in_use());
    EXPECT_EQ(a.h.frame.latitude_deg, LAT);
    const Horizontal after = sky_to_mount(10.5, 20, 6.2, a.h.frame.latitude_deg);
    EXPECT_EQ(after.alt_deg, before.alt_deg);
    EXPECT_EQ(after.az_deg, before.az_deg);
    // Two points are the least.
    EXPECT_FALSE(drop_model_point(a.h.cal, a.h.axes, a.h.frame, a.h.night, 0));
    EXPECT_EQ(model_star_points().size(), 2u);
}

// Made with the mount's errors, more points take up more of them: the
// residuals stay at the size of what is left, and with six the terms come
// back.
TEST(PointingModel, MorePointsTakeUpTheMountsErrors) {
    Aligned a;
    const std::pair<double, double> more[] = {{70, 300}, {20, 120}, {55, 10}, {25, 250}};
    int n = 2;
    for (auto [alt, az] : more) {
        ASSERT_NO_FATAL_FAILURE(a.add("star " + std::to_string(++n), alt, az));
        const ModelFit& f = last_model_fit();
        EXPECT_LT(f.rms_arcmin, 1.0) << n << " points";
    }
    const ModelFit& f = last_model_fit();
    EXPECT_TRUE(f.used[TERM_CONE] && f.used[TERM_NONPERP] && f.used[TERM_ALT_SCALE]);
    EXPECT_NEAR(f.terms.cone, 0.1, 0.01);
    EXPECT_NEAR(f.terms.nonperp, 0.05, 0.01);
    EXPECT_NEAR(f.terms.alt_scale, -6e-4, 1e-4);
    EXPECT_NEAR(a.h.frame.latitude_deg, LAT, 0.01);
    // Exact points: what is left is the prior's small pull on the terms.
    EXPECT_LT(f.rms_arcmin, 0.05);
}

// A sync or the flying align sets the counters anew: every point moves by
// the same steps, so the fit is what it was.
TEST(PointingModel, CountersSetAnewMoveEveryPoint) {
    Aligned a;
    ASSERT_NO_FATAL_FAILURE(a.add("third", 70, 300));
    ASSERT_NO_FATAL_FAILURE(a.add("fourth", 20, 120));
    const ModelFit before = last_model_fit();
    const auto points = model_star_points();
    const double old_alt = a.h.axes.alt_steps, old_az = a.h.axes.az_steps;
    a.h.axes.alt_steps += 37;
    a.h.axes.az_steps += 100 - a.h.cal.az_steps_per_rev;  // across the fold
    model_counters_set(a.h.cal, a.h.axes, old_alt, old_az);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(model_star_points()[i].alt_steps, points[i].alt_steps + 37);
        EXPECT_EQ(model_star_points()[i].az_steps, points[i].az_steps + 100);
    }
    // A point centred now has the new counters: the fit takes the same
    // terms, with zero points the new counters' own.
    ASSERT_TRUE(drop_model_point(a.h.cal, a.h.axes, a.h.frame, a.h.night, 3));
    a.h.clock.advance(60);
    ModelStarPoint again = centred_at(a.h, a.sky, "fourth again", 20, 120);
    again.alt_steps += 37;
    again.az_steps += 100;
    ASSERT_TRUE(add_model_point(a.h.cal, a.h.axes, a.h.frame, a.h.night, again));
    const ModelFit& after = last_model_fit();
    EXPECT_NEAR(after.terms.alt_zero, before.terms.alt_zero - 37 * BIN, 1e-3);
    EXPECT_NEAR(after.terms.az_zero, before.terms.az_zero - 100 * BIN, 1e-3);
    EXPECT_NEAR(after.terms.cone, before.terms.cone, 1e-3);
    EXPECT_NEAR(after.rms_arcmin, before.rms_arcmin, 0.05);
}

// The scales made the calibration leave the pointing where it was.
TEST(PointingModel, AcceptedScalesKeepThePointing) {
    Aligned a;
    for (auto [alt, az] : {std::pair{70.0, 300.0}, {20.0, 120.0}, {55.0, 10.0}})
        ASSERT_NO_FATAL_FAILURE(a.add("star", alt, az));
    ASSERT_TRUE(model_scales_in_use());
    const double dsal = a.h.cal.DSAL, scale = last_model_fit().terms.alt_scale;
    a.h.axes.alt_steps = 4000;
    a.h.axes.az_steps = 9000;
    const Equatorial before =
        mount_to_sky(a.h.cal.DSAL * a.h.axes.alt_steps, a.h.cal.DSA * a.h.axes.az_steps, 6.3, a.h.frame.latitude_deg);
    accept_model_scales(a.h.cal);
    EXPECT_DOUBLE_EQ(a.h.cal.DSAL, dsal * (1 + scale));
    EXPECT_EQ(a.h.cal.az_steps_per_rev, steps_per_rev_for(a.h.cal.DSA));
    EXPECT_FALSE(model_scales_in_use());
    const Equatorial after =
        mount_to_sky(a.h.cal.DSAL * a.h.axes.alt_steps, a.h.cal.DSA * a.h.axes.az_steps, 6.3, a.h.frame.latitude_deg);
    EXPECT_NEAR(after.ra_hours, before.ra_hours, 1e-9);
    EXPECT_NEAR(after.dec_deg, before.dec_deg, 1e-8);
}

// With more than two points the flying align offers the recentred target
// as a point and leaves the scales alone, whatever the answer.
TEST(PointingModel, FlyingAlignOffersAPointInsteadOfAScale) {
    for (const char* answer : {"y", "n"}) {
        SCOPED_TRACE(answer);
        Aligned a;
        ASSERT_NO_FATAL_FAILURE(a.add("third", 70, 300));
        const double dsa = a.h.cal.DSA, dsal = a.h.cal.DSAL;
        // A target 35 high, 120 round, a long slew away.
        a.sky.radec_at(35, 120, a.h.night.ra_hours, a.h.night.dec_deg);
        read_clock(a.h.frame);
        const Horizontal t =
            sky_to_mount(a.h.night.ra_hours, a.h.night.dec_deg, a.h.frame.lst_hours, a.h.frame.latitude_deg);
        a.h.axes.alt_steps = std::trunc(t.alt_deg / BIN) - 2560;
        a.h.axes.az_steps = std::trunc(t.az_deg / BIN) - 5120;
        // The recentring: two fine presses, ten seconds, F1, then the answer.
        a.h.con.key(F2_KEY);
        a.h.con.key(RIGHT_KEY);
        a.h.con.key(RIGHT_KEY);
        a.h.con.advance(10);
        a.h.con.key(F1_KEY);
        a.h.con.key(answer[0]);
        if (answer[0] == 'y') a.h.con.line("");  // the model's screen
        const double ra = a.h.night.ra_hours, dec = a.h.night.dec_deg;
        int arrivals = 0;
        const FlyingAlignOutcome f =
            flying_align(a.h.cal, a.h.axes, a.h.frame, a.h.night, Target::j2000(ra, dec), [&](const SlewOutcome& o) {
                // Told as the slew ends, before the recentring is offered.
                ++arrivals;
                EXPECT_EQ(a.h.con.transcript.find("FLYING ALIGN AVAILABLE..."), std::string::npos);
                EXPECT_NEAR(o.alt_deg, 35, 0.1);
            });
        EXPECT_EQ(arrivals, 1);
        EXPECT_TRUE(f.slew.done());
        // The point added is what the night's log keeps: the target's J2000
        // place and where the mount stood once it was recentred.
        EXPECT_EQ(f.model_point.has_value(), answer[0] == 'y');
        if (f.model_point) {
            EXPECT_EQ(f.model_point->name, "goto target");
            EXPECT_EQ(f.model_point->ra_hours.value_or(-1), ra);
            EXPECT_EQ(f.model_point->dec_deg.value_or(-1), dec);
            EXPECT_NEAR(f.model_point->alt_deg, a.h.cal.DSAL * a.h.axes.alt_steps, 1e-9);
        }
        EXPECT_EQ(a.h.con.pending(), 0u);
        EXPECT_NE(a.h.con.transcript.find("FLYING ALIGN AVAILABLE..."), std::string::npos);
        EXPECT_NE(a.h.con.transcript.find("Add it to the model? (y/n)"), std::string::npos);
        EXPECT_EQ(a.h.con.transcript.find("Factored"), std::string::npos);
        EXPECT_EQ(a.h.cal.DSA, dsa);
        EXPECT_EQ(a.h.cal.DSAL, dsal);
        EXPECT_EQ(model_star_points().size(), answer[0] == 'y' ? 4u : 3u);
        if (answer[0] == 'y') {
            EXPECT_NE(a.h.con.transcript.find("POINTING MODEL: 4 points"), std::string::npos);
        }
    }
}

// The flying align's check of a scale change (the alignment's two stars
// fitted again at trial scales, judged at the recentred targets) and the
// refit once a change is taken. The mount
// here has only scale errors, and its azimuth counter folds at a turn of
// the program's scale as the real one does, the points reached the short
// way round from the second star (one of them across north).
TEST(PointingModel, RecentredTargetsJudgeTheScalesOfTheMountTheyCameFrom) {
    Harness h(false);
    true_sky::Sky sky{h.clock, LAT, 6};
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = LAT;
    h.cal.DSA = h.cal.DSAL = BIN;
    h.cal.az_steps_per_rev = steps_per_rev_for(BIN);
    set_clock_to_lst(6);
    const double alt_true = 1.004, az_true = 0.993;  // the mount's degrees per step, in BIN
    const double ref_az = 300;
    const double ref_az_steps = ref_az / (BIN * az_true);
    const auto point = [&](const std::string& name, double alt, double az) {
        ModelStarPoint p;
        p.name = name;
        sky.radec_at(alt, az, p.ra_app, p.dec_app);
        p.lst = clock_lst_exact(h.frame);
        p.alt_steps = alt / (BIN * alt_true);
        const double rev = h.cal.az_steps_per_rev;
        const double steps = ref_az_steps + std::remainder(az - ref_az, 360.0) / (BIN * az_true);
        p.az_folded = rev * std::floor(steps / rev);
        p.az_steps = steps - p.az_folded;
        return p;
    };
    const ModelStarPoint a = point("first", 30, 60);
    h.clock.advance(300);
    const ModelStarPoint b = point("second", 40, ref_az);
    model_begin_alignment(h.frame, a.name, a.ra_app, a.dec_app, a.lst, b.name, b.ra_app, b.dec_app, b.lst);
    h.axes.alt_steps = b.alt_steps;
    h.axes.az_steps = b.az_steps;
    // The counter folded on the way from the first star to the second.
    h.axes.az_folded_steps = b.az_folded;
    model_alignment_counters(h.cal, h.axes, h.frame, b.alt_steps - a.alt_steps, b.az_steps - a.az_steps, a.az_folded);

    h.clock.advance(600);
    model_note_recentred(point("across north", 55, 20));
    EXPECT_EQ(model_recentred_rms(h.cal, h.axes, h.frame, 1, 1), INFINITY) << "one target checks nothing";
    h.clock.advance(600);
    model_note_recentred(point("low east", 20, 100));

    const double now = model_recentred_rms(h.cal, h.axes, h.frame, 1, 1);
    const double right = model_recentred_rms(h.cal, h.axes, h.frame, alt_true, az_true);
    const double wrong = model_recentred_rms(h.cal, h.axes, h.frame, 2 - alt_true, 2 - az_true);
    EXPECT_GT(now, 5);
    EXPECT_LT(right, 0.05);
    EXPECT_GT(wrong, now);

    // The alignment fitted again: at the program's scales the fit takes the
    // error up in its latitude and clock; at the mount's own it finds the
    // site and the sky's sidereal time again.
    const double true_lst = clock_lst_exact(h.frame);
    ASSERT_TRUE(model_refit_for_scales(h.cal, h.axes, h.frame));
    EXPECT_GT(std::fabs(h.frame.latitude_deg - LAT), 0.05);
    h.cal.DSAL = BIN * alt_true;
    h.cal.DSA = BIN * az_true;
    ASSERT_TRUE(model_refit_for_scales(h.cal, h.axes, h.frame));
    EXPECT_NEAR(h.frame.latitude_deg, LAT, 1e-3);
    EXPECT_NEAR(std::remainder(clock_lst_exact(h.frame) - true_lst, 24.0) * 3600, 0, 0.5);
    EXPECT_LT(model_recentred_rms(h.cal, h.axes, h.frame, 1, 1), 0.05);

    // Without the alignment's stars there is nothing to judge by.
    reset_pointing_model();
    EXPECT_TRUE(std::isnan(model_recentred_rms(h.cal, h.axes, h.frame, 1, 1)));
}

// Gotos under a model whose points lie on both sides of a fold of the
// azimuth counter. The mount's axes stand at the counted angles plus zero
// points of their own (the counter folds at a whole turn of the mount's
// scale). Before the calibration the counter folded at the turn of the
// starting scale, a few percent off, so the folds counted so far are no
// whole turn of the scale now; after the alignment the telescope turns
// clockwise across north to the third star, and the counter folds again.
// Each goto must land on the true sky's star.
TEST(PointingModel, GotosLandOnTheStarsWhenTheCounterFoldedBeforeAndAmongThePoints) {
    Harness h(false);
    true_sky::Sky sky{h.clock, LAT, 6};
    constexpr double ALT_ZERO = -0.2, AZ_ZERO = 0.3;  // where the axes stand at counters 0
    // The pan folds the counter below 0 at the starting scale's turn.
    h.cal.DSA = h.cal.DSAL = BIN * 0.972;
    h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
    h.axes.az_steps = -10;
    wrap_az_steps(h.cal, h.axes);
    // The calibration finds the mount's own scales.
    h.cal.DSA = h.cal.DSAL = BIN;
    h.cal.az_steps_per_rev = steps_per_rev_for(BIN);
    h.axes.az_steps = 0;
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = LAT;
    set_clock_to_lst(6);

    // The observer pans onto a place of the true sky, the azimuth the way
    // given; the counters count the steps and fold as the pan folds them.
    const auto pan_onto = [&](double alt, double az, bool clockwise) {
        h.clock.advance(120);
        h.axes.alt_steps = (alt - ALT_ZERO) / BIN;
        double turn = std::fmod(az - AZ_ZERO - BIN * h.axes.az_steps, 360.0);
        if (clockwise && turn < 0) turn += 360;
        if (!clockwise && turn > 0) turn -= 360;
        h.axes.az_steps += turn / BIN;
        if (h.axes.az_steps < 0 || h.axes.az_steps > h.cal.az_steps_per_rev) wrap_az_steps(h.cal, h.axes);
    };
    const auto centred = [&](const std::string& name, double alt, double az, bool clockwise) {
        pan_onto(alt, az, clockwise);
        double ra, dec;
        sky.radec_at(alt, az, ra, dec);
        return centred_point(h.cal, h.axes, h.frame, name, ra, dec);
    };

    const ModelStarPoint a = centred("first", 30, 60, true);
    const double folded_at_first = h.axes.az_folded_steps;
    const ModelStarPoint b = centred("second", 40, 300, true);
    model_begin_alignment(h.frame, a.name, a.ra_app, a.dec_app, a.lst, b.name, b.ra_app, b.dec_app, b.lst);
    model_alignment_counters(h.cal, h.axes, h.frame, b.alt_steps - a.alt_steps, b.az_steps - a.az_steps,
                             folded_at_first);
    const double folded_at_second = h.axes.az_folded_steps;
    ASSERT_TRUE(add_model_point(h.cal, h.axes, h.frame, h.night, centred("third", 70, 20, true)));
    ASSERT_NE(h.axes.az_folded_steps, folded_at_second) << "the counter folded on the way to the third star";
    ASSERT_TRUE(add_model_point(h.cal, h.axes, h.frame, h.night, centred("fourth", 20, 150, true)));
    ASSERT_TRUE(model_in_use());
    EXPECT_LT(last_model_fit().rms_arcmin, 0.05);

    // Targets all over the sky, some of the slews across north.
    const std::pair<double, double> targets[] = {{45, 90}, {30, 250}, {60, 340}, {20, 10}, {50, 180}, {35, 355}};
    for (auto [alt, az] : targets) {
        SCOPED_TRACE(testing::Message() << "target at " << alt << ", " << az);
        h.clock.advance(300);
        double ra, dec;
        sky.radec_at(alt, az, ra, dec);
        ASSERT_EQ(goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(ra, dec)).result, SlewResult::DONE);
        double true_alt, true_az;
        sky.altaz(ra, dec, true_alt, true_az);
        const double landed_alt = ALT_ZERO + BIN * h.axes.alt_steps, landed_az = AZ_ZERO + BIN * h.axes.az_steps;
        const double off_alt = landed_alt - true_alt;
        const double off_az = true_sky::fold180(landed_az - true_az) * std::cos(true_alt * true_sky::D2R);
        // Whole steps: within a step on each axis.
        EXPECT_LT(60 * std::hypot(off_alt, off_az), 1.0);
    }
}
