// Degrees per step measured by the counted run through a known angle.
#include <gtest/gtest.h>

#include "calib/axis_scale.h"
#include "drive/port_link.h"
#include "support/harness.h"

namespace {
// The dialogue after the intro answer: the starting pan ended at once, a
// coarse run of `coarse` pulses, the final pan's keys, F1, a closing key.
void script_run(Harness& h, int coarse, const std::vector<int>& final_keys) {
    h.con.key(F1_KEY);
    // The coarse run sends one pulse for each idle entry in the script, so `coarse` is also the
    // number of pulses expected in the codes; 0 lets F1 end the run before it has sent any.
    h.con.idle(coarse);
    h.con.key(F1_KEY);
    for (int k : final_keys) h.con.key(k);
    h.con.key(F1_KEY);
    // The closing key answers "Hit any key". The azimuth dialogue echoes this x at the end of its
    // transcript, the altitude one does not.
    h.con.key('x');
}

std::vector<int> repeat(const std::vector<int>& part, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// One fine press of a cursor key counts 8 steps but gives nine codes, so step totals cannot be
// read off the length of these lists.
const std::vector<int> FINE_RIGHT = {3, 9, 3, 3, 3, 3, 3, 3, 3};
const std::vector<int> FINE_UP = {5, 8, 5, 5, 5, 5, 5, 5, 5};
}  // namespace

// A coarse pulse is worth 256 fine steps: 14 000 x 256 = 3 584 000, plus 2000 presses x 8 = 16
// 000, makes 3 600 000 steps for the full turn, and 360 / 3 600 000 = 0.0001 degrees per step.
TEST(AxisScale, AzimuthWorkedCase) {
    Harness h;
    h.sim.az.deg_per_step = 0.0001;
    set_text(h.cal.scope_name, "Lakes18.CAL");
    h.cal.DSA = 0.000102;
    // Derived from the old factor, about 3 529 412 steps, so that the 3 600 000 checked below can
    // only come from a refresh after the run.
    h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
    h.frame.is_aligned = 1;
    h.con.key('1');
    script_run(h, 14000, rep(RIGHT_KEY, 2000));  // 16 000 fine steps

    calibrate_az_scale(h.cal, h.axes, h.frame, h.night);

    EXPECT_EQ(h.take_codes(),
              seq({{COARSE}, {COARSE, AZ_CW}, rep(AZ_PULSE, 14000), {FINE}, repeat(FINE_RIGHT, 2000)}));
    EXPECT_DOUBLE_EQ(h.cal.DSA, 0.0001);
    EXPECT_DOUBLE_EQ(h.cal.deviation, 0.0001 - 0.000102);
    // The counter holds the final pan alone; the coarse pulses are counted apart and added when
    // the factor is worked out.
    EXPECT_EQ(h.axes.az_steps, 16000);
    EXPECT_EQ(h.cal.az_steps_per_rev, 3600000);  // refreshed for the new factor
    EXPECT_EQ(h.frame.is_aligned, 0);
    // The simulated axis turns by the codes it receives, which checks the step count independently
    // of the arithmetic in the calibration.
    EXPECT_NEAR(h.sim.az.angle(), 360.0, 1e-9);  // the telescope really turned once
    const std::string& t = h.con.transcript;
    EXPECT_NE(t.find("\nCAL FILE: Lakes18.CALPREV DEGREES/MICROSTEP: 0.000102\n NEW DEGREES/MICROSTEP: "
                     "0.000100\nDEVIATION: -0.000002 (-1.000000%)\n\nHit any keyx"),
              std::string::npos);
    EXPECT_EQ(h.con.row(11).substr(0, 25), "CAL FILE: Lakes18.CALPREV");
    EXPECT_EQ(h.con.pending(), 0u);
}

// Altitude measures a quarter turn, so the factor is 90 degrees over the steps: 350 x 256 + 50 x 8
// = 90 000 gives 0.001.
TEST(AxisScale, AltitudeFromLevelToVertical) {
    Harness h;
    h.sim.alt.deg_per_step = 0.001;
    set_text(h.cal.scope_name, "new");
    // With a previous factor of 0 there is nothing to divide the deviation by, so the report
    // prints "(no previous value)" in place of a percentage.
    h.cal.DSAL = 0;  // a new scope
    // The altitude intro reads a whole line, the azimuth intro a single key; a bare key here would
    // leave the entry waiting for Return.
    h.con.line("1");
    script_run(h, 350, rep(UP_KEY, 50));  // 89 600 + 400 steps

    calibrate_alt_scale(h.cal, h.axes, h.frame, h.night);

    EXPECT_EQ(h.take_codes(), seq({{COARSE}, {COARSE, ALT_UP}, rep(ALT_PULSE, 350), {FINE}, repeat(FINE_UP, 50)}));
    EXPECT_DOUBLE_EQ(h.cal.DSAL, 0.001);
    EXPECT_NEAR(h.sim.alt.angle(), 90.0, 1e-9);
    const std::string& t = h.con.transcript;
    EXPECT_NE(t.find("Calibrate Altitude axis...\n\nOnly needs"), std::string::npos);
    EXPECT_NE(t.find("\nCAL FILE: new\nPREV DEGREES/MICROSTEP: 0.000000\n NEW DEGREES/MICROSTEP: "
                     "0.001000\nDEVIATION: 0.001000 (no previous value)\nHit any key"),
              std::string::npos);
    EXPECT_EQ(t.back(), 'y');  // the closing key is not echoed
    EXPECT_EQ(h.con.pending(), 0u);
}

TEST(AxisScale, F1BeforeAnyCoarsePulse) {
    Harness h;
    h.cal.DSA = 0.001;
    h.con.key('1');
    // F2 puts the final pan back to coarse steps, so two Right presses count 2 x 256 = 512
    // although the run itself counted nothing.
    script_run(h, 0, {F2_KEY, RIGHT_KEY, RIGHT_KEY});  // two coarse presses
    calibrate_az_scale(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.take_codes(), seq({{COARSE}, {COARSE, AZ_CW, FINE}, {COARSE}, {AZ_CW, AZ_PULSE}, {AZ_CW, AZ_PULSE}}));
    EXPECT_DOUBLE_EQ(h.cal.DSA, 360.0 / 512);
}

// A total of zero or less must not reach the division: 360 / 0 is infinite, and the single Down
// press, -8 steps, would give a negative factor.
TEST(AxisScale, NoStepsKeepsThePreviousFactor) {
    struct Case {
        bool azimuth;
        std::vector<int> final_keys;
    } cases[] = {
        {true, {}},           // nothing at all
        {false, {DOWN_KEY}},  // a net backward count
    };
    for (const auto& c : cases) {
        Harness h(false);
        h.cal.DSA = 0.002;
        h.cal.DSAL = 0.003;
        h.cal.az_steps_per_rev = 180000;
        if (c.azimuth)
            h.con.key('1');
        else
            h.con.line("1");
        script_run(h, 0, c.final_keys);
        if (c.azimuth)
            calibrate_az_scale(h.cal, h.axes, h.frame, h.night);
        else
            calibrate_alt_scale(h.cal, h.axes, h.frame, h.night);
        // Both factors are checked in both cases, so a write to the wrong axis shows up too.
        EXPECT_DOUBLE_EQ(h.cal.DSA, 0.002);
        EXPECT_DOUBLE_EQ(h.cal.DSAL, 0.003);
        EXPECT_EQ(h.cal.deviation, 0);
        EXPECT_EQ(h.cal.az_steps_per_rev, 180000);
        EXPECT_NE(h.con.transcript.find("The run measured no steps: the previous value is kept."), std::string::npos);
    }
}

TEST(AxisScale, LeftWrapEntersTheResult) {
    Harness h(false);
    h.cal.DSA = 0.001;
    h.cal.az_steps_per_rev = 360000;
    h.con.key('1');
    script_run(h, 10, {LEFT_KEY});  // 2560 coarse, then -8 wrapped to 359 992
    calibrate_az_scale(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.axes.az_steps, 359992);
    EXPECT_DOUBLE_EQ(h.cal.DSA, 360.0 / (2560 + 359992));
    // The revolution count is rebuilt from the new factor, 2560 + 359 992 = 362 552, with one step
    // allowed for rounding.
    EXPECT_NEAR(h.cal.az_steps_per_rev, 362552, 1);
}

// Azimuth goes on for the key 1 alone. Altitude reads its line as a number after any leading
// blanks and quits on 2, so 7 and even abc go on.
TEST(AxisScale, IntroAnswers) {
    struct Case {
        bool azimuth;
        std::vector<int> answer;
        bool quits;
    } cases[] = {
        {true, {'2'}, true},       {true, {'x'}, true},         {true, {RETURN_KEY}, true},
        {true, {RIGHT_KEY}, true}, {true, {'1'}, false},        {false, {'2', RETURN_KEY}, true},
        {false, {' ', '2', RETURN_KEY}, true},                  {false, {'1', RETURN_KEY}, false},
        {false, {'7', RETURN_KEY}, false},                      {false, {'a', 'b', 'c', RETURN_KEY}, false},
    };
    for (const auto& c : cases) {
        Harness h;
        h.cal.DSA = h.cal.DSAL = 0.004;
        h.frame.is_aligned = 1;
        for (int k : c.answer) h.con.key(k);
        // Up and Right both move the telescope, but only the axis under calibration enters its
        // result: 8 steps give 360 / 8 = 45 or 90 / 8 = 11.25.
        if (!c.quits) script_run(h, 0, {UP_KEY, RIGHT_KEY});
        if (c.azimuth)
            calibrate_az_scale(h.cal, h.axes, h.frame, h.night);
        else
            calibrate_alt_scale(h.cal, h.axes, h.frame, h.night);
        EXPECT_EQ(h.frame.is_aligned, c.quits ? 1 : 0) << c.azimuth << " " << c.answer[0];
        EXPECT_EQ(h.take_codes().empty(), c.quits) << c.azimuth << " " << c.answer[0];
        EXPECT_DOUBLE_EQ(c.azimuth ? h.cal.DSA : h.cal.DSAL, c.quits ? 0.004 : (c.azimuth ? 360.0 : 90.0) / 8);
        EXPECT_EQ(h.con.pending(), 0u);
        EXPECT_EQ(poll_key(), 0);  // a cursor key leaves no scan code behind
    }
}
