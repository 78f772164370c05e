// The simulated controller's motion model, driven through the link.
#include "drive/port_link.h"
#include "support/harness.h"

TEST(DriveSim, StepsPerCodeSequence) {
    struct Case {
        const char* what;
        std::vector<int> codes;
        // Expected output steps. A fine pulse is 1 step and up to seven repeats of the direction
        // code add 1 each, giving 8. A coarse pulse is 256 and its repeats add nothing. The slew
        // is 2 * 256 + 5 = 517.
        double alt;
    } cases[] = {
        {"fine pan press", seq({{1, 5, 8}, rep(5, 7)}), 8},
        {"fine pan press down", seq({{1, 6, 8}, rep(6, 7)}), -8},
        {"two fine presses", seq({{1, 5, 8}, rep(5, 7), {5, 8}, rep(5, 7)}), 16},
        {"repeats beyond seven", seq({{1, 5, 8}, rep(5, 9)}), 8},
        {"coarse press", {2, 5, 8}, 256},
        {"coarse pulse, then repeats", seq({{2, 5, 8}, rep(5, 7)}), 256},
        {"nudge, then the same direction", seq({{1, 5}, rep(8, 20), {5}}), 20},
        {"size code ends the step", seq({{1, 5, 8, 1}, rep(5, 7)}), 1},
        {"other axis ends the step", seq({{1, 5, 8, 9}, rep(5, 7)}), 1},
        {"fine pulses of a slew", seq({{2, 8, 8, 1}, rep(8, 5)}), 517},
    };
    for (const auto& c : cases) {
        Harness h;
        for (int code : c.codes) send_code(h.axes, code);
        EXPECT_EQ(h.take_codes(), c.codes) << c.what;
        EXPECT_EQ(h.sim.alt.output, c.alt) << c.what;
    }
}

TEST(DriveSim, GearSlack) {
    // The output moves only once the motor has crossed the slack.
    Harness h;
    h.sim.alt.backlash = 10;
    for (int code : seq({{1, 6}, rep(8, 4)})) send_code(h.axes, code);
    EXPECT_EQ(h.sim.alt.output, 0);
    // Now 14 pulses down in all: the first 10 cross the slack and the other 4 move the output.
    for (int code : rep(8, 10)) send_code(h.axes, code);
    EXPECT_EQ(h.sim.alt.output, -4);
    EXPECT_EQ(h.sim.alt.motor, -14);
    // Reversing opens the slack again: of the 12 pulses up, 10 cross it and 2 move the output from
    // -4 to -2.
    send_code(h.axes, ALT_UP);
    for (int code : rep(8, 12)) send_code(h.axes, code);
    EXPECT_EQ(h.sim.alt.output, -2);
}
