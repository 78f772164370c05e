// Manual pan and the local nudge: codes per key, counters, wrap of the
// azimuth counter, and where the simulated telescope really ends.
#include "drive/pan.h"
#include "screen/screen.h"
#include "drive/port_link.h"
#include "state/position_feed.h"
#include "sky/transform.h"
#include "console/text_out.h"
#include "support/harness.h"

namespace {
constexpr int REV = 360000;  // azimuth steps per turn at DSA 0.001

void calibrate(Harness& h) {
    h.cal.DSA = h.cal.DSAL = 0.001;
    h.cal.az_steps_per_rev = REV;
}

// Runs the pan loop over the keys, then F1.
void pan(Harness& h, std::initializer_list<int> keys) {
    h.con.keys(keys);
    h.con.key(F1_KEY);
    pan_loop(h.cal, h.axes, h.frame, h.night, PanLimits::mount);
}
}  // namespace

TEST(DrivePan, CodesPerPress) {
    struct Case {
        const char* what;
        int key;
        int pan_size;
        std::vector<int> codes;
        double d_alt, d_az;
    } cases[] = {
        {"Up coarse", UP_KEY, 2, {5, 8}, 256, 0},
        {"Down coarse", DOWN_KEY, 2, {6, 8}, -256, 0},
        {"Left coarse", LEFT_KEY, 2, {4, 9}, 0, -256},
        {"Right coarse", RIGHT_KEY, 2, {3, 9}, 0, 256},
        {"Up fine", UP_KEY, 1, seq({{5, 8}, rep(5, 7)}), 8, 0},
        {"Down fine", DOWN_KEY, 1, seq({{6, 8}, rep(6, 7)}), -8, 0},
        {"Left fine", LEFT_KEY, 1, seq({{4, 9}, rep(4, 7)}), 0, -8},
        {"Right fine", RIGHT_KEY, 1, seq({{3, 9}, rep(3, 7)}), 0, 8},
        {"ordinary H", 'H', 1, {}, 0, 0},  // the character of Up's scan code
        {"ordinary M", 'M', 2, {}, 0, 0},
    };
    for (const auto& c : cases) {
        Harness h;
        calibrate(h);
        h.axes.az_steps = 5000;
        h.axes.pan_size = c.pan_size;
        // The axis last moved the way the key goes: no reversal.
        h.axes.alt_dir_flag = c.key == DOWN_KEY ? 0 : 1;
        h.axes.az_dir_flag = c.key == LEFT_KEY ? 0 : 1;
        SteplinkSim::place(h.sim.alt, 0, h.axes.alt_dir_flag ? 1 : -1);
        SteplinkSim::place(h.sim.az, 5, h.axes.az_dir_flag ? 1 : -1);
        h.sim.coarse = c.pan_size == 2;
        pan(h, {c.key});
        EXPECT_EQ(h.take_codes(), c.codes) << c.what;
        EXPECT_EQ(h.axes.alt_steps, c.d_alt) << c.what;
        EXPECT_EQ(h.axes.az_steps, 5000 + c.d_az) << c.what;
        EXPECT_EQ(h.sim.alt.output, c.d_alt) << c.what;
        EXPECT_EQ(h.sim.az.output, 5000 + c.d_az) << c.what;
    }
}

TEST(DrivePan, FineDownWithBacklash30) {
    Harness h;
    calibrate(h);
    h.cal.alt_backlash = 30;
    h.sim.alt.backlash = 30;
    h.axes.pan_size = 1;
    pan(h, {DOWN_KEY});
    EXPECT_EQ(h.take_codes(), seq({{6, 1}, rep(8, 30), {1, 8}, rep(6, 7)}));
    EXPECT_EQ(h.axes.alt_steps, -8);
    EXPECT_EQ(h.axes.alt_dir_flag, 0);
    EXPECT_EQ(h.sim.alt.output, -8);
}

TEST(DrivePan, F1AtOnceSendsAndDrawsNothing) {
    Harness h;
    pan(h, {});
    EXPECT_TRUE(h.take_codes().empty());
    EXPECT_TRUE(h.con.transcript.empty());
    EXPECT_EQ(h.axes.alt_steps, 0);
    EXPECT_EQ(h.axes.az_steps, 0);
}

TEST(DrivePan, AzimuthCounterWrap) {
    struct Case {
        const char* what;
        bool aligned;
        double start;
        int key;
        double end;
    } cases[] = {
        {"Left below 0, no alignment", false, 100, LEFT_KEY, 100 - 256 + REV},
        {"Left below 0, aligned", true, 100, LEFT_KEY, 100 - 256 + REV},
        {"Right past a turn, no alignment", false, REV - 100, RIGHT_KEY, REV + 156},
        {"Right past a turn, aligned", true, REV - 100, RIGHT_KEY, 156},
        {"Right to exactly a turn, aligned", true, REV - 256, RIGHT_KEY, REV},
    };
    for (const auto& c : cases) {
        Harness h;
        calibrate(h);
        h.frame.is_aligned = c.aligned;
        h.frame.latitude_deg = 45;
        h.axes.az_dir_flag = c.key == LEFT_KEY ? 0 : 1;
        h.axes.az_steps = c.start;
        pan(h, {c.key});
        EXPECT_EQ(h.axes.az_steps, c.end) << c.what;
    }
}

// After each pass the clock is read and, aligned, the panel's RA and Dec are
// where the counters point at that sidereal time; without an alignment the
// counters point nowhere on the sky and the RA and Dec stay as they were.
TEST(DrivePan, PanelPlaceFollowsTheCountersWhenAligned) {
    for (bool aligned : {true, false}) {
        SCOPED_TRACE(aligned ? "aligned" : "not aligned");
        Harness h;
        calibrate(h);
        h.frame.is_aligned = aligned;
        h.frame.latitude_deg = 45;
        h.axes.alt_steps = 30000;
        h.axes.az_steps = 100000;
        h.night.ra_hours = 1.5;
        h.night.dec_deg = -7.25;
        h.frame.lst_hours = 99;
        set_clock_to_lst(8);
        pan(h, {UP_KEY});
        const double lst = clock_lst_reading(h.frame);
        EXPECT_EQ(h.frame.lst_hours, lst);
        if (!aligned) {
            EXPECT_EQ(h.night.ra_hours, 1.5);
            EXPECT_EQ(h.night.dec_deg, -7.25);
            continue;
        }
        const Equatorial e = mount_to_sky(0.001 * h.axes.alt_steps, 0.001 * h.axes.az_steps, lst, 45);
        EXPECT_EQ(h.axes.alt_steps, 30256);
        EXPECT_EQ(h.night.ra_hours, e.ra_hours);
        EXPECT_EQ(h.night.dec_deg, e.dec_deg);
    }
}

TEST(DrivePan, ManualPanDialogue) {
    Harness h;
    calibrate(h);
    h.axes.pan_size = 1;  // every pan starts coarse whatever the last one left
    h.con.keys({UP_KEY, F2_KEY, UP_KEY, F2_KEY, RIGHT_KEY, F2_KEY, F1_KEY});
    manual_pan(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.take_codes(), seq({{2, 5, 8, 1, 5, 8}, rep(5, 7), {2, 3, 9, 1}}));
    EXPECT_EQ(h.axes.alt_steps, 264);
    EXPECT_EQ(h.axes.az_steps, 256);
    EXPECT_EQ(h.axes.pan_size, 1);
    EXPECT_NE(h.con.transcript.find("\nManual Pan...\n\nUse cursor keys.\nF2 to change Pan size.\nHit F1 when done.\n"),
              std::string::npos);
    EXPECT_EQ(h.con.row(20).substr(44, 7), "Fine   ");  // nothing of "Coarse)" stands
    // The panel follows the counters live.
    EXPECT_EQ(h.con.row(20).substr(55, 11), "Alt:   0.26");
    EXPECT_EQ(h.con.row(21).substr(56, 10), "Az:   0.26");
}

TEST(DrivePan, SimulatedTelescopeEndsWhereTheCountersSay) {
    // Pans with reversals in both sizes, the gear slack equal to the
    // program's backlash: every take-up is absorbed by the slack. With the
    // program's backlash left at 0 the telescope falls behind the counters.
    for (bool backlash_known : {true, false}) {
        Harness h;
        calibrate(h);
        h.sim.alt.backlash = 30;
        h.sim.az.backlash = 300;
        h.sim.alt.deg_per_step = h.sim.az.deg_per_step = 0.001;
        h.cal.alt_backlash = backlash_known ? 30 : 0;
        h.cal.az_backlash = backlash_known ? 300 : 0;
        h.axes.alt_steps = 20000;
        h.axes.az_steps = 90000;
        SteplinkSim::place(h.sim.alt, 20);
        SteplinkSim::place(h.sim.az, 90);
        // Both axes end driving down / counter-clockwise, so that unknown
        // slack shows.
        h.con.keys({UP_KEY,    UP_KEY,    DOWN_KEY,  RIGHT_KEY, LEFT_KEY, LEFT_KEY,  F2_KEY,
                    DOWN_KEY,  UP_KEY,    UP_KEY,    RIGHT_KEY, LEFT_KEY, RIGHT_KEY, F2_KEY,
                    DOWN_KEY,  LEFT_KEY,  RIGHT_KEY, DOWN_KEY,  LEFT_KEY, F1_KEY});
        start_pan(h.cal, h.axes, h.frame, h.night, PanLimits::mount);
        if (backlash_known) {
            EXPECT_EQ(h.sim.alt.output, h.axes.alt_steps);
            EXPECT_EQ(h.sim.az.output, h.axes.az_steps);
            EXPECT_DOUBLE_EQ(h.sim.alt.angle(), h.cal.DSAL * h.axes.alt_steps);
            EXPECT_DOUBLE_EQ(h.sim.az.angle(), h.cal.DSA * h.axes.az_steps);
        } else {
            EXPECT_NE(h.sim.alt.output, h.axes.alt_steps);
            EXPECT_NE(h.sim.az.output, h.axes.az_steps);
        }
    }
}

TEST(DriveNudge, ScanCodeOfTheMainScreen) {
    struct Case {
        const char* what;
        int scan;
        std::vector<int> codes;  // empty: nothing sent, nothing shown
    } cases[] = {
        {"Up", SCAN_UP, seq({{1, 5}, rep(8, 20)})},
        {"Down, a reversal", SCAN_DOWN, seq({{1, 6, 1, 8, 8, 8, 1}, rep(8, 20)})},
        {"Left, a reversal", SCAN_LEFT, seq({{1, 4, 1, 9, 9, 9, 1}, rep(9, 20)})},
        {"Right", SCAN_RIGHT, seq({{1, 3}, rep(9, 20)})},
        {"F1's scan code", SCAN_F1, {}},
        {"a letter's code ('H' is Up's 72)", 'H', seq({{1, 5}, rep(8, 20)})},
    };
    for (const auto& c : cases) {
        Harness h;
        h.cal.alt_backlash = h.cal.az_backlash = 3;
        h.axes.alt_steps = 700;
        h.axes.az_steps = 900;
        draw_screen(h.cal, h.axes, h.frame, h.night);  // the main menu's screen carries the panel
        h.take_codes();
        move_cursor(14, 35);
        local_nudge(h.cal, h.axes, h.frame, c.scan);
        EXPECT_EQ(h.take_codes(), c.codes) << c.what;
        EXPECT_EQ(h.con.pending(), 0u) << c.what;
        EXPECT_EQ(h.con.row(20).substr(44, 6), c.codes.empty() ? std::string(6, ' ') : "Local ") << c.what;
        int row, col;
        h.con.get_cursor(row, col);
        EXPECT_EQ(row * 100 + col, 1435) << c.what << ": the cursor is put back";
        // Uncounted.
        EXPECT_EQ(h.axes.alt_steps, 700) << c.what;
        EXPECT_EQ(h.axes.az_steps, 900) << c.what;
    }
}

// A planetarium's arrow button during the manual pan: one press of the
// link's size, the pan's own size put back; Esc ends the motion.
TEST(DrivePan, ArrowButtonOfAPlanetarium) {
    struct Case {
        const char* what;
        LinkMotion motion;
        int pan_size;
        std::vector<int> keys;
        std::vector<int> codes;
        double d_alt, d_az;
    } cases[] = {
        {"east, coarse, in a fine pan", {0, 1, true}, 1, {}, {2, 3, 9, 1}, 0, 256},
        {"west, fine, in a fine pan", {0, -1, false}, 1, {}, seq({{4, 9}, rep(4, 7)}), 0, -8},
        {"north, fine, in a coarse pan", {1, 0, false}, 2, {}, seq({{1, 5, 8}, rep(5, 7), {2}}), 8, 0},
        {"north and west at once", {1, -1, true}, 2, {}, {5, 8, 4, 9}, 256, -256},
        {"Esc first", {1, 0, true}, 2, {27}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        Harness h;
        calibrate(h);
        reset_position_feed();
        h.axes.az_steps = 5000;
        h.axes.pan_size = c.pan_size;
        h.axes.alt_dir_flag = 1;  // no reversal
        h.axes.az_dir_flag = c.motion.az < 0 ? 0 : 1;
        SteplinkSim::place(h.sim.alt, 0, 1);
        SteplinkSim::place(h.sim.az, 5, h.axes.az_dir_flag ? 1 : -1);
        h.sim.coarse = c.pan_size == 2;
        set_link_pan_open(true);
        set_link_motion(c.motion);
        for (int k : c.keys) h.con.key(k);
        pan(h, {});
        EXPECT_EQ(h.take_codes(), c.codes) << c.what;
        EXPECT_EQ(h.axes.alt_steps, c.d_alt) << c.what;
        EXPECT_EQ(h.axes.az_steps, 5000 + c.d_az) << c.what;
        EXPECT_EQ(h.sim.alt.output, c.d_alt) << c.what;
        EXPECT_EQ(h.sim.az.output, 5000 + c.d_az) << c.what;
        EXPECT_EQ(h.axes.pan_size, c.pan_size) << c.what;
        reset_position_feed();
    }
}
