// Backlash take-up on a reversal: the codes sent, the direction flags, and
// that the uncounted pulses amount to the gear's slack.
#include <algorithm>

#include "drive/backlash.h"
#include "drive/port_link.h"
#include "support/harness.h"

TEST(DriveTakeUp, ReversalSequences) {
    struct Case {
        int dir;
        int backlash;
        int pan_size;
        std::vector<int> codes;
    } cases[] = {
        {AZ_CCW, 0, 2, {1, 2}},
        {AZ_CCW, 40, 2, seq({{1}, rep(9, 40), {2}})},
        {AZ_CCW, 256, 2, seq({{1}, rep(9, 256), {2}})},  // exactly 256: no coarse pulse
        {AZ_CCW, 300, 2, seq({{2, 9, 1}, rep(9, 44), {2}})},
        {AZ_CCW, 600, 1, seq({{2, 9, 1}, rep(9, 344), {1}})},  // one coarse pulse at most
        {ALT_DOWN, 1000, 2, seq({{2, 8, 1}, rep(8, 744), {2}})},
        {ALT_DOWN, -5, 1, {1, 1}},  // negative: no pulses, the flag still turns
    };
    for (const auto& c : cases) {
        Harness h;
        const bool az = c.dir == AZ_CCW;
        (az ? h.cal.az_backlash : h.cal.alt_backlash) = c.backlash;
        (az ? h.sim.az : h.sim.alt).backlash = c.backlash;
        h.axes.pan_size = c.pan_size;
        send_code(h.axes, c.dir);
        h.take_codes();
        take_up_backlash(h.cal, h.axes, h.frame);
        EXPECT_EQ(h.take_codes(), c.codes) << c.dir << " " << c.backlash;
        EXPECT_EQ(az ? h.axes.az_dir_flag : h.axes.alt_dir_flag, 0) << c.backlash;
        EXPECT_EQ(h.axes.last_drive_code, c.dir) << c.backlash;
        // The motor turned through the slack; the telescope did not move.
        const SteplinkSim::Axis& axis = az ? h.sim.az : h.sim.alt;
        EXPECT_EQ(axis.motor, -std::max(c.backlash, 0)) << c.backlash;
        EXPECT_EQ(axis.output, 0) << c.backlash;
    }
}

TEST(DriveTakeUp, OnlyAReversalActs) {
    // Both flags start at 1 (up, clockwise). Each step sends one code and
    // calls the take-up; backlash 2 on both axes, coarse pan size.
    struct Step {
        int code;
        std::vector<int> take_up;
        int alt_flag, az_flag;
    } steps[] = {
        {AZ_CW, {}, 1, 1},                // not a reversal at start
        {ALT_UP, {}, 1, 1},
        {AZ_CCW, {1, 9, 9, 2}, 1, 0},     // a reversal at start
        {AZ_CCW, {}, 1, 0},               // the same direction again
        {ALT_DOWN, {1, 8, 8, 2}, 0, 0},
        {ALT_DOWN, {}, 0, 0},
        {FINE, {}, 0, 0},                 // a step-size code: nothing
        {COARSE, {}, 0, 0},
        {AZ_CW, {1, 9, 9, 2}, 0, 1},
        {ALT_UP, {1, 8, 8, 2}, 1, 1},
    };
    Harness h;
    h.cal.alt_backlash = h.cal.az_backlash = 2;
    for (const auto& s : steps) {
        send_code(h.axes, s.code);
        h.take_codes();
        take_up_backlash(h.cal, h.axes, h.frame);
        EXPECT_EQ(h.take_codes(), s.take_up) << s.code;
        EXPECT_EQ(h.axes.alt_dir_flag, s.alt_flag) << s.code;
        EXPECT_EQ(h.axes.az_dir_flag, s.az_flag) << s.code;
        EXPECT_EQ(h.axes.last_drive_code, s.code);
    }
}

TEST(DriveTakeUp, OfflineRunsUnchanged) {
    Harness h(false);
    h.cal.az_backlash = 40;
    send_code(h.axes, AZ_CCW);
    take_up_backlash(h.cal, h.axes, h.frame);
    EXPECT_EQ(h.axes.az_dir_flag, 0);
    EXPECT_EQ(h.axes.last_drive_code, AZ_CCW);
    EXPECT_EQ(h.sim.writes, 0);
}
