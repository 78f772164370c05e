// Backlash tuned by eye while the axis swings, one take-up per swing.
#include <gtest/gtest.h>

#include "calib/backlash_cal.h"
#include "drive/port_link.h"
#include "support/harness.h"

namespace {
// The fine pulses of each swing: the pulse codes between FINE and the
// step-size code that ends a take-up.
std::vector<int> pulses_per_swing(const std::vector<int>& codes, int pulse) {
    std::vector<int> out;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] != FINE) continue;
        int n = 0;
        while (i + 1 < codes.size() && codes[i + 1] == pulse) ++n, ++i;
        out.push_back(n);
    }
    return out;
}
}  // namespace

TEST(BacklashCal, SwingCodesAndTimer) {
    Harness h;
    h.cal.az_backlash = 3;
    h.con.idle(3);
    h.con.key(RETURN_KEY);
    calibrate_az_backlash(h.cal, h.axes, h.frame);
    const std::vector<int> ccw = {AZ_CCW, FINE, 9, 9, 9, COARSE}, cw = {AZ_CW, FINE, 9, 9, 9, COARSE};
    EXPECT_EQ(h.take_codes(), seq({ccw, cw, ccw, cw}));  // Return read after the fourth swing
    EXPECT_TRUE(align_timer_running());
    EXPECT_EQ(h.axes.az_steps, 0);
    EXPECT_EQ(h.axes.az_dir_flag, 1);

    // Altitude starts upwards: an axis last driven up does not move on the
    // first half-cycle.
    h.cal.alt_backlash = 2;
    stop_align_timer();
    h.con.idle(1);
    h.con.key(RETURN_KEY);
    calibrate_alt_backlash(h.cal, h.axes, h.frame);
    EXPECT_EQ(h.take_codes(), seq({{ALT_UP}, {ALT_DOWN, FINE, 8, 8, COARSE}}));
    EXPECT_TRUE(align_timer_running());
}

TEST(BacklashCal, HelpFitsTheScreen) {
    Harness h(false);
    h.cal.alt_backlash = 42;
    h.con.key(RETURN_KEY);
    calibrate_alt_backlash(h.cal, h.axes, h.frame);
    EXPECT_EQ(h.con.row(1).substr(0, 30), "Calibrate Altitude backlash...");
    EXPECT_EQ(h.con.row(3), "Current Backlash Steps:      42          I=increase." + std::string(28, ' '));
    EXPECT_EQ(h.con.row(4).substr(41, 11), "D=decrease.");
    EXPECT_EQ(h.con.row(6).substr(0, 10), "Procedure:");
    EXPECT_EQ(h.con.row(11).substr(0, 19), "Hit Return to exit.");
    EXPECT_EQ(h.con.row(13).substr(0, 12), "Description:");
    EXPECT_EQ(h.con.row(22).substr(0, 12), "will take up");
    EXPECT_NE(h.con.transcript.find("\nCurrent Backlash Steps:                  I=increase.\n"
                                    "                                         D=decrease.\n\nProcedure:\nUse medium"),
              std::string::npos);
}

TEST(BacklashCal, KeysEditTheValue) {
    struct Case {
        int start;
        std::vector<int> keys;  // Return is added
        int end;
        std::vector<int> swings;
    } cases[] = {
        {5, {'i', 'i', 'I', 'D', 'd'}, 6, {5, 6, 7, 7, 7, 6}},  // capitals do nothing
        {0, {'d'}, 0, {0, 0}},                                // not below 0
        {-2, {'d'}, -3, {0, 0}},                              // a negative value still falls
        {1, {}, 1, {1}},                                      // Return first: one swing
        {5, {'x', F1_KEY}, 5, {5, 5, 5}},
    };
    for (const auto& c : cases) {
        Harness h;
        h.cal.az_backlash = c.start;
        for (int k : c.keys) h.con.key(k);
        h.con.key(RETURN_KEY);
        calibrate_az_backlash(h.cal, h.axes, h.frame);
        EXPECT_EQ(h.cal.az_backlash, c.end) << c.start;
        EXPECT_EQ(pulses_per_swing(h.take_codes(), AZ_PULSE), c.swings) << c.start;
        char shown[8];
        snprintf(shown, sizeof shown, "%5d", c.end);
        EXPECT_EQ(h.con.row(3).substr(26, 5), shown);
    }
}

TEST(BacklashCal, AboveOneCoarsePulse) {
    Harness h;
    h.cal.az_backlash = 300;
    h.con.idle(1);
    h.con.key(RETURN_KEY);
    calibrate_az_backlash(h.cal, h.axes, h.frame);
    std::vector<int> codes = h.take_codes();
    EXPECT_EQ(codes, seq({{AZ_CCW, COARSE, AZ_PULSE, FINE}, rep(AZ_PULSE, 44), {COARSE},
                          {AZ_CW, COARSE, AZ_PULSE, FINE}, rep(AZ_PULSE, 44), {COARSE}}));
}
