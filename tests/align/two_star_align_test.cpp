// The two-star alignment: the grid search, its mends, and whole alignments
// in the virtual console.
#include <cmath>
#include <cstdio>
#include <string>

#include "align/goto_slew.h"
#include "align/reference_stars.h"
#include "align/tracking.h"
#include "align/two_star_align.h"
#include "drive/mount_limits.h"
#include "drive/pan.h"
#include "sky/bodies.h"
#include "sky/pointing.h"
#include "sky/time_scales.h"
#include "sky/transform.h"
#include "support/beep_recorder.h"
#include "support/harness.h"
#include "support/temp_dir.h"
#include "support/true_sky.h"

namespace {
// A fit for two stars and the measured differences.
AlignFit make_fit(double ra1, double dec1, double ra2, double dec2, double elapsed, double d_az, double d_alt) {
    AlignFit f{};
    f.ra1 = ra1;
    f.dec1 = dec1;
    f.ra2 = ra2;
    f.dec2 = dec2;
    f.elapsed_hours = elapsed;
    f.best_error = NO_FIT_ERROR;
    f.measured_az_deg = d_az;
    f.measured_alt_deg = d_alt;
    return f;
}

// The differences the counters would measure for a true sidereal time and
// latitude, the azimuth folded as the alignment folds it.
void measured(double ra1, double dec1, double ra2, double dec2, double lst, double elapsed, double lat, double& d_az,
              double& d_alt, double* raw_az = nullptr) {
    double alt1, az1, alt2, az2;
    transform_pure((lst - ra1) * 15, dec1, lat, alt1, az1);
    transform_pure((lst + elapsed - ra2) * 15, dec2, lat, alt2, az2);
    if (raw_az) *raw_az = az2 - az1;
    d_az = az2 - az1;
    if (d_az < 0) d_az += 360;
    if (d_az > 180) d_az -= 360;
    d_alt = alt2 - alt1;
}

double hours_apart(double a, double b) { return std::fabs(std::remainder(a - b, 24.0)); }

std::string fmt(const AlignFit& f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.4f, %.3f, %.4f)", f.best_lst, f.best_lat, f.best_error);
    return buf;
}

const ReferenceStar& star(int entry) { return REFERENCE_STARS[entry - 1]; }

// One alignment through the dialogue: a key for the opening text, the first
// star with its pan keys, the second with its keys and the time taken, and
// Return for the closing text.
void script_alignment(VirtualConsole& con, const std::vector<std::string>& first, const std::vector<int>& keys1,
                      const std::vector<std::string>& second, const std::vector<int>& keys2, double seconds) {
    con.key('x');
    for (const auto& l : first) con.line(l);
    for (int k : keys1) con.key(k);
    con.key(F1_KEY);
    for (const auto& l : second) con.line(l);
    for (int k : keys2) con.key(k);
    con.advance(seconds);
    con.key(F1_KEY);
    con.line("");
}

// The pass-trace data: stars 5 and 4 (Vega and Arcturus at the positions
// the table held when the trace was taken, to 0.001 h and 0.01 degree),
// 0.1 h apart, 168.615 and -29.991 degrees measured. Ten coarse presses on
// each axis give them.
constexpr double TRACE_RA1 = 18.616, TRACE_DEC1 = 38.78, TRACE_RA2 = 14.261, TRACE_DEC2 = 19.18;
// The same positions as typed for star 21 (hours or degrees, minutes).
const std::vector<std::string> TRACE_TYPED1 = {"21", "18,36.96", "38,46.8"};
const std::vector<std::string> TRACE_TYPED2 = {"21", "14,15.66", "19,10.8"};
constexpr double TRACE_DSA = 168.615 / 2560, TRACE_DSAL = 29.991 / 2560;
// Mono seconds whose sidereal reading is 360 whole seconds.
constexpr double TRACE_SECONDS = 359.02;
}  // namespace

TEST(AlignFitSearch, PassTraceToTheDigits) {
    Harness h(false);
    AlignFit f = make_fit(TRACE_RA1, TRACE_DEC1, TRACE_RA2, TRACE_DEC2, 0.1, 168.615, -29.991);
    const char* expected[7] = {
        "(16.0000, 30.000, 56.3920)", "(17.0000, 40.000, 8.2890)",  "(17.1500, 39.250, 6.1715)",
        "(17.2900, 39.810, 1.1120)",  "(17.2900, 39.950, 0.4307)",  "(17.2980, 40.010, 0.0961)",
        "(17.3000, 40.000, 0.0006)",
    };
    for (int pass = 1; pass <= 7; ++pass) {
        fit_pass(f, pass);
        EXPECT_EQ(fmt(f), expected[pass - 1]) << "pass " << pass;
    }
    // The wider search finds nothing better: the result stays.
    const AlignFit seven = f;
    fit_wider_search(f);
    EXPECT_EQ(f.best_lst, seven.best_lst);
    EXPECT_EQ(f.best_lat, seven.best_lat);
    EXPECT_EQ(f.best_error, seven.best_error);
}

// The search reads its inputs only: the record's sky fields and counters
// neither steer it nor are changed by it.
TEST(AlignFitSearch, LeavesTheRecordAlone) {
    Harness h(false);
    h.frame.lst_hours = 3.25;
    h.frame.latitude_deg = -12.5;
    h.night.ra_hours = 7.75;
    h.night.dec_deg = 33.5;
    h.axes.alt_steps = 1234.5;
    h.axes.az_steps = -4321.25;
    const MountFrame frame_before = h.frame;
    const Night night_before = h.night;
    const Axes axes_before = h.axes;
    AlignFit f = make_fit(TRACE_RA1, TRACE_DEC1, TRACE_RA2, TRACE_DEC2, 0.1, 168.615, -29.991);
    ASSERT_TRUE(fit_alignment(f));
    EXPECT_EQ(fmt(f), "(17.3000, 40.000, 0.0006)");
    EXPECT_EQ(h.frame.lst_hours, frame_before.lst_hours);
    EXPECT_EQ(h.frame.latitude_deg, frame_before.latitude_deg);
    EXPECT_EQ(h.night.ra_hours, night_before.ra_hours);
    EXPECT_EQ(h.night.dec_deg, night_before.dec_deg);
    EXPECT_EQ(h.axes.alt_steps, axes_before.alt_steps);
    EXPECT_EQ(h.axes.az_steps, axes_before.az_steps);
}

TEST(AlignFitSearch, TiesGoToTheFirstPointAndLaterPassesNeedStrictlyLess) {
    Harness h(false);
    // The same star twice with no time between: every point with the star
    // up scores exactly 0. The first in loop order is LST 0, latitude -50.
    AlignFit f = make_fit(0, 0, 0, 0, 0, 0, 0);
    fit_seven_passes(f);
    EXPECT_EQ(f.best_lst, 0);
    EXPECT_EQ(f.best_lat, -50);
    EXPECT_EQ(f.best_error, 0);
}

TEST(AlignFitSearch, PairEitherSideOfNorthFindsItsTrueSolution) {
    Harness h(false);
    // Two stars near the pole below it at latitude 50: one just west of
    // north, the other just east.
    const double lat = 50, lst = 0.5, el = 0.05;
    double d_az, d_alt, raw;
    measured(13.5, 60, 11.55, 62, lst, el, lat, d_az, d_alt, &raw);
    ASSERT_LT(raw, -180);  // compared unfolded, the true point would score about 360
    AlignFit f = make_fit(13.5, 60, 11.55, 62, el, d_az, d_alt);
    ASSERT_TRUE(fit_alignment(f));
    EXPECT_LT(hours_apart(f.best_lst, lst), 0.002);
    EXPECT_NEAR(f.best_lat, lat, 0.02);
    EXPECT_LT(f.best_error, 0.01);
}

TEST(AlignFitSearch, WiderSearchLeavesAWrongBasin) {
    Harness h(false);
    // Arcturus then Sirius, 0.127 h apart, at latitude 26.8: the seven passes
    // settle near latitude 36.
    const double lat = 26.8, lst = 9.63, el = 0.127;
    double d_az, d_alt;
    measured(star(4).ra_hours, star(4).dec_deg, star(1).ra_hours, star(1).dec_deg, lst, el, lat, d_az, d_alt);
    AlignFit seven = make_fit(star(4).ra_hours, star(4).dec_deg, star(1).ra_hours, star(1).dec_deg, el, d_az, d_alt);
    fit_seven_passes(seven);
    EXPECT_GT(std::fabs(seven.best_lat - lat), 5);
    EXPECT_GT(seven.best_error, 1);

    AlignFit f = make_fit(star(4).ra_hours, star(4).dec_deg, star(1).ra_hours, star(1).dec_deg, el, d_az, d_alt);
    ASSERT_TRUE(fit_alignment(f));
    EXPECT_NEAR(f.best_lat, lat, 0.02);
    EXPECT_LT(hours_apart(f.best_lst, lst), 0.002);
    EXPECT_LT(f.best_error, 0.01);
}

TEST(AlignFitSearch, WiderSearchFinishesWhereThePassesStopShort) {
    Harness h(false);
    // Altair then Achernar, 0.0508 h apart, at the equator: the error's
    // valley runs across the grid, and the passes stop 10 s of time and
    // 0.05 degrees short of a point whose error is thirty times smaller.
    const double lat = 0, lst = 23.938754, el = 0.050811;
    double d_az, d_alt;
    measured(star(12).ra_hours, star(12).dec_deg, star(9).ra_hours, star(9).dec_deg, lst, el, lat, d_az, d_alt);
    AlignFit seven = make_fit(star(12).ra_hours, star(12).dec_deg, star(9).ra_hours, star(9).dec_deg, el, d_az, d_alt);
    fit_seven_passes(seven);
    EXPECT_GE(std::fabs(seven.best_lat - lat), 0.04);
    EXPECT_GT(hours_apart(seven.best_lst, lst), 0.002);
    EXPECT_LT(hours_apart(seven.best_lst, lst), 0.012);  // close by, not in another basin

    AlignFit f = make_fit(star(12).ra_hours, star(12).dec_deg, star(9).ra_hours, star(9).dec_deg, el, d_az, d_alt);
    ASSERT_TRUE(fit_alignment(f));
    EXPECT_NEAR(f.best_lat, lat, 0.01);
    EXPECT_LT(hours_apart(f.best_lst, lst), 0.001);
    EXPECT_LT(f.best_error, 0.01);
}

TEST(TwoStarAlign, PassTraceDialogue) {
    Harness h;
    h.cal.DSA = TRACE_DSA;
    h.cal.DSAL = TRACE_DSAL;
    h.cal.lst_trim = 2.5 / 3600;
    std::vector<int> right = rep(RIGHT_KEY, 10), down = rep(DOWN_KEY, 10);
    std::vector<int> keys2 = right;
    keys2.insert(keys2.end(), down.begin(), down.end());
    script_alignment(h.con, TRACE_TYPED1, {}, TRACE_TYPED2, keys2, TRACE_SECONDS);
    two_star_align(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.pending(), 0u);

    EXPECT_NE(h.con.transcript.find("\f2-STAR ALIGN...KV STYLE\nBest results when reference stars are "
                                    "separated by more than 45 degrees.\nAnd lie between 20 to 50 degrees elevation "
                                    "(35 +/- 15 degrees).\nHit any key..."),
              std::string::npos);
    EXPECT_NE(h.con.transcript.find("\fCOMPUTING BEST FIT ALST\n"), std::string::npos);
    EXPECT_EQ(h.con.row(11).substr(24, 31), "Math Altaz Warp Degrees:   0.00");
    EXPECT_EQ(h.con.row(14).substr(24, 29), "Hit Ret to commence tracking.");
    EXPECT_EQ(h.con.beeps, 3);

    EXPECT_EQ(h.frame.is_aligned, 1);
    EXPECT_NEAR(h.frame.latitude_deg, 40, 1e-9);
    EXPECT_NEAR(h.night.ra_hours, TRACE_RA2, 1e-12);
    EXPECT_NEAR(h.night.dec_deg, TRACE_DEC2, 1e-12);
    // The clock shows 17.3 h plus the 0.1 h since the first star.
    EXPECT_NEAR(clock_lst_reading(h.frame), 17.4, 1.5 / 3600);
    EXPECT_TRUE(align_timer_running());
    EXPECT_EQ(h.frame.lst_trim_active, h.cal.lst_trim);
    // The counters now give Arcturus's altitude and azimuth, unrounded.
    true_sky::Sky sky(h.clock, 40, 17.4);
    double alt, az;
    sky.altaz(TRACE_RA2, TRACE_DEC2, alt, az);
    EXPECT_NEAR(h.cal.DSAL * h.axes.alt_steps, alt, 0.01);
    EXPECT_NEAR(h.cal.DSA * h.axes.az_steps, az, 0.01);
    EXPECT_NE(h.axes.alt_steps, std::trunc(h.axes.alt_steps));

    // The alignment runs its own sidereal clock: the PC's clock keeps the
    // true time through the first alignment and a second one.
    EXPECT_EQ(h.night.clock_saved, 1);
    const SYSTEMTIME lst = clock_systemtime(h.frame);
    EXPECT_NEAR(lst.wHour * 3600 + lst.wMinute * 60 + lst.wSecond, 17.4 * 3600, 2);
    const SYSTEMTIME utc = clock_utc_now();
    EXPECT_EQ(utc.wYear, 2027);
    EXPECT_EQ(utc.wHour, 21);
    script_alignment(h.con, TRACE_TYPED1, {}, TRACE_TYPED2, keys2, TRACE_SECONDS);
    two_star_align(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.frame.is_aligned, 1);
    EXPECT_EQ(h.night.clock_saved, 1);
    EXPECT_EQ(clock_utc_now().wYear, 2027);
}

TEST(TwoStarAlign, NoSecondStarAbandonsTheAlignment) {
    Harness h(false);
    h.cal.DSA = h.cal.DSAL = 0.01;
    h.axes.alt_steps = 1000;
    h.axes.az_steps = 2000;
    h.con.key('x');
    h.con.line("5");
    h.con.keys({UP_KEY, F1_KEY});
    h.con.advance(90);
    h.con.line("40");   // out of range: asked again
    h.con.line("none");  // no number
    h.con.line("");      // Return after the message
    two_star_align(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.pending(), 0u);
    EXPECT_TRUE(h.con.shows("alignment abandoned"));
    EXPECT_EQ(h.frame.is_aligned, 0);
    EXPECT_EQ(h.night.clock_saved, 0);
    EXPECT_FALSE(align_timer_running());
    // The counters are where the first star's pan left them, and the clock
    // reads the time of day again (21:00 UTC plus the 90 s that passed).
    EXPECT_EQ(h.axes.alt_steps, 1256);
    EXPECT_EQ(h.axes.az_steps, 2000);
    EXPECT_NEAR(clock_lst_reading(h.frame), 21 + 90 / 3600.0, 1.5 / 3600);
}

// A user who starts a re-alignment and gives up at the second star keeps
// the alignment that was there.
TEST(TwoStarAlign, NoSecondStarKeepsAnEarlierAlignment) {
    Harness h(false);
    h.cal.DSA = h.cal.DSAL = 0.01;
    h.cal.az_steps_per_rev = 36000;
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = 40;
    h.axes.alt_steps = 1000;
    h.axes.az_steps = 2000;
    set_clock_to_lst(10);
    const double lst_before = clock_lst_reading(h.frame);
    h.con.key('x');
    h.con.line("5");
    h.con.keys({UP_KEY, F1_KEY});  // the first star, 256 steps up
    h.con.line("none");            // no second star
    h.con.line("");
    two_star_align(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.pending(), 0u);
    EXPECT_TRUE(h.con.shows("alignment abandoned, the earlier alignment is kept."));
    EXPECT_EQ(h.frame.is_aligned, 1);
    EXPECT_EQ(h.frame.latitude_deg, 40);
    EXPECT_EQ(h.axes.alt_steps, 1256);
    EXPECT_EQ(h.axes.az_steps, 2000);
    EXPECT_NEAR(clock_lst_reading(h.frame), lst_before, 1.5 / 3600);
    // The sky position follows the counters in the old alignment.
    read_clock(h.frame);
    const Equatorial e = mount_to_sky(h.cal.DSAL * h.axes.alt_steps, h.cal.DSA * h.axes.az_steps, h.frame.lst_hours,
                                      h.frame.latitude_deg);
    EXPECT_NEAR(e.ra_hours, h.night.ra_hours, 1e-9);
    EXPECT_NEAR(e.dec_deg, h.night.dec_deg, 1e-9);
}

TEST(TwoStarAlign, RefusedWhenTheStarsAreNeverUpTogether) {
    Harness h(false);
    // An alignment is present, with its clock at 10 h.
    h.cal.DSA = h.cal.DSAL = 0.01;
    h.cal.az_steps_per_rev = 36000;
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = 40;
    h.axes.alt_steps = 1000;
    h.axes.az_steps = 2000;
    set_clock_to_lst(10);
    // Two typed stars that are exactly opposite on the sky when each is
    // taken: whenever one is up, the other is down.
    script_alignment(h.con, {"21", "3,0", "40,0"}, {UP_KEY}, {"21", "15,1", "-40,0"}, {RIGHT_KEY}, 60 / SIDEREAL_RATE + 0.2);
    h.con.transcript.clear();
    two_star_align(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.pending(), 0u);
    EXPECT_TRUE(h.con.shows("Alignment refused"));
    EXPECT_EQ(h.con.transcript.find("Math Altaz"), std::string::npos);
    // Nothing lost: the alignment, the latitude and the clock are as before,
    // and the counters followed the telescope.
    EXPECT_EQ(h.frame.is_aligned, 1);
    EXPECT_EQ(h.frame.latitude_deg, 40);
    EXPECT_NEAR(clock_lst_reading(h.frame), 10 + 60.2 * SIDEREAL_RATE / 3600, 1.5 / 3600);
    EXPECT_EQ(h.night.clock_saved, 0);
    EXPECT_EQ(h.axes.alt_steps, 1256);
    EXPECT_EQ(h.axes.az_steps, 2256);
    EXPECT_TRUE(std::isfinite(h.night.ra_hours));
    EXPECT_NE(h.night.dec_deg, -40);  // the position the counters give, not the typed star
}

TEST(TwoStarAlign, UncalibratedScopeIsTold) {
    Harness h(false);
    h.cal.DSA = 0;
    h.cal.DSAL = 0.01;
    h.axes.alt_steps = 5;
    h.con.line("");
    two_star_align(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.pending(), 0u);
    EXPECT_TRUE(h.con.shows("Use Calibrations on the main menu first"));
    EXPECT_EQ(h.axes.alt_steps, 5);
}

// A whole alignment at the telescope: latitude 40, the sky turning with the
// clock, axes of known scale and backlash, each star centred by panning
// until the simulated telescope points at it.
TEST(TwoStarAlign, RecoversTheSiteFromATrueSky) {
    Harness h;
    true_sky::Sky sky(h.clock, 40, 3.0);
    true_sky::ObserverConsole user(h.clock, sky, h.sim);
    set_console(&user);
    true_sky::set_axis(h.sim.alt, 0.004, 30, 10);
    true_sky::set_axis(h.sim.az, 0.005, 50, 180);
    h.cal.DSAL = 0.004;
    h.cal.DSA = 0.005;
    h.cal.alt_backlash = 30;
    h.cal.az_backlash = 50;
    h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);

    // Pollux in the east-north-east, then Deneb in the north-west: the move
    // between them passes north.
    user.key('x');
    user.line("16");
    user.centre(star(16).ra_hours, star(16).dec_deg);
    user.advance(150);
    user.line("18");
    user.centre(star(18).ra_hours, star(18).dec_deg);
    user.line("");
    two_star_align(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(user.pending(), 0u);
    EXPECT_EQ(user.given_up, 0);
    EXPECT_LT(true_sky::pointing_error_deg(sky, h.sim, star(18).ra_hours, star(18).dec_deg), 0.03);

    ASSERT_EQ(h.frame.is_aligned, 1);
    EXPECT_NEAR(h.frame.latitude_deg, 40, 0.05);
    EXPECT_LT(hours_apart(clock_lst_reading(h.frame), sky.lst()), 0.005);
    // The counters now hold where the telescope points.
    EXPECT_NEAR(h.cal.DSAL * h.axes.alt_steps, h.sim.alt.angle(), 0.05);
    EXPECT_LT(std::fabs(true_sky::fold180(h.cal.DSA * h.axes.az_steps - h.sim.az.angle())), 0.05);

    // And a goto then brings a third star into view.
    const ReferenceStar& betelgeuse = star(10);
    h.clock.advance(60);
    h.night.ra_hours = betelgeuse.ra_hours;
    h.night.dec_deg = betelgeuse.dec_deg;
    for (int i = 0; i < 3; ++i)
        goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    EXPECT_LT(true_sky::pointing_error_deg(sky, h.sim, betelgeuse.ra_hours, betelgeuse.dec_deg), 0.1);
}

// After the fit the user is at the eyepiece: the warning is three tones a
// sound card plays as three, each 440 Hz for 100 ms.
TEST(TwoStarAlign, FitWarningIsThreeSeparateTones) {
    TempWorkDir dir;
    Harness h;
    BeepRecorder rec(dir);
    h.cal.DSA = TRACE_DSA;
    h.cal.DSAL = TRACE_DSAL;
    std::vector<int> keys2 = rep(RIGHT_KEY, 10);
    std::vector<int> down = rep(DOWN_KEY, 10);
    keys2.insert(keys2.end(), down.begin(), down.end());
    script_alignment(h.con, TRACE_TYPED1, {}, TRACE_TYPED2, keys2, TRACE_SECONDS);
    two_star_align(h.cal, h.axes, h.frame, h.night);
    ASSERT_EQ(h.frame.is_aligned, 1);
    std::vector<Beep> beeps = rec.beeps();
    ASSERT_EQ(beeps.size(), 3u);
    for (const Beep& b : beeps) {
        EXPECT_NEAR(b.frequency_hz, 440, 2);
        EXPECT_NEAR(b.length_s, 0.100, 0.005);
    }
    EXPECT_EQ(h.con.beeps, 0);
}

// The cord-wrap guard counts from where the night's first alignment
// started: the first star. The alignment sets the counters anew, and a
// second alignment does again; the anchor stays where the telescope stood.
TEST(TwoStarAlign, TheCordWrapGuardCountsFromTheFirstAlignment) {
    Harness h;
    h.cal.DSA = TRACE_DSA;
    h.cal.DSAL = TRACE_DSAL;
    h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
    h.axes.az_steps = 1234;  // where the counters stood before: no matter
    const std::vector<int> keys2 = rep(RIGHT_KEY, 10);  // 2560 steps clockwise to the second star
    std::vector<int> with_down = keys2;
    for (int i = 0; i < 10; ++i) with_down.push_back(DOWN_KEY);
    script_alignment(h.con, TRACE_TYPED1, {}, TRACE_TYPED2, with_down, TRACE_SECONDS);
    two_star_align(h.cal, h.axes, h.frame, h.night);
    ASSERT_EQ(h.frame.is_aligned, 1);
    // From the first star the azimuth turned 2560 steps.
    const double rev = h.cal.az_steps_per_rev;
    CordRange r = cord_range(h.cal, h.axes, h.frame);
    ASSERT_TRUE(r.active);
    EXPECT_NEAR(r.high - rev, unfolded_az_steps(h.axes) - 2560, 1e-6);
    EXPECT_NEAR(r.low + rev, unfolded_az_steps(h.axes) - 2560, 1e-6);

    // Three coarse presses on, then a second alignment from there.
    h.con.keys({RIGHT_KEY, RIGHT_KEY, RIGHT_KEY, F1_KEY});
    pan_loop(h.cal, h.axes, h.frame, h.night, PanLimits::mount);
    h.frame.site_known = 0;  // no slew to the second star offered: the keys centre it as before
    script_alignment(h.con, TRACE_TYPED1, {}, TRACE_TYPED2, with_down, TRACE_SECONDS);
    two_star_align(h.cal, h.axes, h.frame, h.night);
    ASSERT_EQ(h.frame.is_aligned, 1);
    EXPECT_EQ(h.con.pending(), 0u);
    r = cord_range(h.cal, h.axes, h.frame);
    EXPECT_NEAR(r.high - rev, unfolded_az_steps(h.axes) - (2560 + 768 + 2560), 1e-6);
}

// In twilight a planet as the second object: p lists the planets, the
// observer centres the planet where it stands, and the alignment that takes
// the planet's place of that moment finds the site as with two stars.
TEST(TwoStarAlign, APlanetServesAsTheSecondObject) {
    Harness h;
    true_sky::Sky sky(h.clock, 40, 3.0);
    true_sky::ObserverConsole user(h.clock, sky, h.sim);
    set_console(&user);
    true_sky::set_axis(h.sim.alt, 0.004, 30, 10);
    true_sky::set_axis(h.sim.az, 0.005, 50, 180);
    h.cal.DSAL = 0.004;
    h.cal.DSA = 0.005;
    h.cal.alt_backlash = 30;
    h.cal.az_backlash = 50;
    h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
    // The planet highest in that sky (the idealised sky: its place of the
    // date as it stands), at least 45 degrees from Pollux.
    int entry = 0;
    BodyPlace place{};
    double best = 0;
    for (int e = FIRST_PLANET_ENTRY; e <= LAST_PLANET_ENTRY; ++e) {
        const BodyPlace p = body_place(*planet_of_entry(e), clock_julian_date(), Site{});
        double alt, az;
        sky.altaz(p.ra_hours, p.dec_deg, alt, az);
        double palt, paz;
        sky.altaz(star(16).ra_hours, star(16).dec_deg, palt, paz);
        if (alt > best && alt < 75 && std::fabs(std::remainder(az - paz, 360.0)) > 45) {
            best = alt;
            entry = e;
            place = p;
        }
    }
    ASSERT_GT(best, 20) << "no planet well up in this sky";

    user.key('x');
    user.line("16");
    user.centre(star(16).ra_hours, star(16).dec_deg);
    user.advance(150);
    user.line("p");
    user.line(std::to_string(entry));
    user.centre(place.ra_hours, place.dec_deg);
    user.line("");
    two_star_align(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(user.pending(), 0u);
    EXPECT_EQ(user.given_up, 0);
    ASSERT_EQ(h.frame.is_aligned, 1);
    EXPECT_NEAR(h.frame.latitude_deg, 40, 0.05);
    EXPECT_LT(hours_apart(clock_lst_reading(h.frame), sky.lst()), 0.005);
    EXPECT_TRUE(tracking_is_on());
}
