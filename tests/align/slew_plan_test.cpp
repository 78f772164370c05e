// The slew plan: the short way round with its exact 180, the dead bands,
// reversals, the counters at the target, the pulse counts, and refusals.
#include <cmath>

#include <gtest/gtest.h>

#include "align/slew_plan.h"
#include "drive/port_link.h"

namespace {
constexpr double S = 0.125;  // degrees per step on both axes: exact products
constexpr int REV = 2880;    // 360 / S

// Expected values for one axis, given in the tables as moves, reverses, direction code, signed
// steps, counter afterwards, coarse pulses, fine pulses.
struct Axis {
    // A move can be made and still have 0 steps: from counter 80 to 10.005 degrees is 0.04 of a
    // step, expected as moves true with no pulses.
    bool moves, reverses;
    int code;
    double steps, counter;
    long coarse, fine;
};

void expect_axis(const AxisPlan& p, const Axis& e, const char* name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(p.moves, e.moves);
    EXPECT_EQ(p.steps, e.steps);
    EXPECT_EQ(p.counter_after, e.counter);
    EXPECT_EQ(p.coarse_pulses, e.coarse);
    EXPECT_EQ(p.fine_pulses, e.fine);
    // On an axis that stays put, direction and reversal are not compared, so the 0 and false in
    // those rows are only fillers.
    if (e.moves) {
        EXPECT_EQ(p.reverses, e.reverses);
        EXPECT_EQ(p.direction_code, e.code);
    }
}

// The pulses of the goto's own loops for moves of m steps, the reference
// for the plan's counts.
void loop_pulses(double alt_m, double az_m, bool& coarse, long& alt_c, long& az_c, long& alt_f, long& az_f) {
    alt_c = az_c = alt_f = az_f = 0;
    // One long axis switches both to coarse pulses, which changes the count for the other: 255.5
    // steps alone take 256 fine pulses, but beside an axis of 1000 they take one coarse pulse and
    // no fine ones.
    coarse = alt_m >= 256 || az_m >= 256;
    if (coarse) {
        // The test is against 255 while 256 is taken off, so a remainder between the two goes
        // below zero (255.5 becomes -0.5) and the fine loops then skip it. A move of 1440 gives 5
        // coarse pulses and leaves 160.
        while (alt_m > 255 || az_m > 255) {
            if (alt_m > 255) alt_m -= 256, ++alt_c;
            if (az_m > 255) az_m -= 256, ++az_c;
        }
    }
    while (alt_m > 0) alt_m -= 1, ++alt_f;
    while (az_m > 0) az_m -= 1, ++az_f;
}
}  // namespace

TEST(SlewPlan, Cases) {
    struct Case {
        const char* what;
        // Target in degrees, then the counters at the start in steps. At 8 steps to the degree,
        // 37.5 degrees from counter 0 is 300 steps, one coarse pulse and 44 fine.
        double alt_deg, az_deg, alt_steps, az_steps;
        // The directions of the last move, against which a reversal is judged: with up true, 8
        // steps down count as a reversal.
        bool up, cw;
        bool coarse;
        Axis alt, az;
    } cases[] = {
        {"both axes on, coarse then fine", 37.5, 45, 0, 0, true, true, true,
         {true, false, ALT_UP, 300, 300, 1, 44}, {true, false, AZ_CW, 360, 360, 1, 104}},
        {"exactly 180 goes clockwise, reversing", 10, 180, 80, 0, true, false, true,
         {false, false, 0, 0, 80, 0, 0}, {true, true, AZ_CW, 1440, 1440, 5, 160}},
        {"exactly -180 stays counter-clockwise", 10, 0, 80, 1440, true, true, true,
         {false, false, 0, 0, 80, 0, 0}, {true, true, AZ_CCW, -1440, 0, 5, 160}},
        {"across north, the counter folded", 10, 10, 80, 2800, true, true, false,
         {false, false, 0, 0, 80, 0, 0}, {true, false, AZ_CW, 160, 80, 0, 160}},
        {"azimuth reversal inside the dead band is not made", 10, 9.995, 80, 80, true, true, false,
         {false, false, 0, 0, 80, 0, 0}, {false, false, 0, 0, 80, 0, 0}},
        {"the same small move without a reversal is made", 10, 10.005, 80, 80, true, true, false,
         {false, false, 0, 0, 80, 0, 0}, {true, false, AZ_CW, 0, 80, 0, 0}},
        {"7 steps down against the last direction: not made", 11.625, 0, 100, 0, true, true, false,
         {false, false, 0, 0, 100, 0, 0}, {false, false, 0, 0, 0, 0, 0}},
        {"8 steps down: made, reversing", 11.5, 0, 100, 0, true, true, false,
         {true, true, ALT_DOWN, -8, 92, 0, 8}, {false, false, 0, 0, 0, 0, 0}},
        {"a part step on the counter: pulses rounded up, counter whole", 37.5, 0, 0.5, 0, true, true, true,
         {true, false, ALT_UP, 299.5, 300, 1, 44}, {false, false, 0, 0, 0, 0, 0}},
        {"255.5 steps alone are all single steps", 37.5, 0, 44.5, 0, true, true, false,
         {true, false, ALT_UP, 255.5, 300, 0, 256}, {false, false, 0, 0, 0, 0, 0}},
        {"a move under one step truncates the azimuth counter", 10, 0.1625, 80, 0.5, true, false, false,
         {false, false, 0, 0, 80, 0, 0}, {true, true, AZ_CW, 0, 0, 0, 0}},
        {"above the zenith is taken as 90", 95, 0, 0, 0, true, true, true,
         {true, false, ALT_UP, 720, 720, 2, 208}, {false, false, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SlewPlan p = plan_slew(c.alt_deg, c.az_deg, {c.alt_steps, c.az_steps, c.up, c.cw, S, S, REV});
        EXPECT_FALSE(p.refused);
        EXPECT_EQ(p.coarse, c.coarse);
        expect_axis(p.alt, c.alt, "altitude");
        expect_axis(p.az, c.az, "azimuth");
    }
}

TEST(SlewPlan, TargetFoldedAndMovesBeyondReachRefused) {
    // Altitude is capped at 90, while azimuth wraps by a turn, so -30 becomes 330.
    SlewPlan p = plan_slew(95, -30, {0, 0, true, true, S, S, REV});
    EXPECT_EQ(p.target_alt_deg, 90);
    EXPECT_EQ(p.target_az_deg, 330);
    EXPECT_EQ(plan_slew(10, 360, {0, 0, true, true, S, S, REV}).target_az_deg, 360);  // 360 stays

    // The target is step 80, so this start asks for 3000000080 steps, more than a signed 32-bit
    // count holds.
    EXPECT_TRUE(plan_slew(10, 0, {-3e9, 0, true, true, S, S, REV}).refused);
    // So fine an azimuth step turns 90 degrees into about 9e9 steps; one axis out of reach refuses
    // the whole plan.
    EXPECT_TRUE(plan_slew(10, 90, {0, 0, true, true, S, 1e-8, REV}).refused);
    // Exactly 2147483647 steps, the largest signed 32-bit value, must still be accepted.
    EXPECT_FALSE(plan_slew(10, 0, {80 - 2147483647.0, 0, true, true, S, S, REV}).refused);
}

// The plan's pulse counts against the goto's loops, over whole and part
// steps around the coarse size, with the other axis coarse or not.
TEST(SlewPlan, PulseCountsMatchThePulseLoops) {
    // Azimuth moves on both sides of the coarse threshold, with 255.5 in the gap between 255 and
    // 256. All stay under the half turn of 1440 steps, so the short way remains clockwise.
    const double others[] = {0, 100, 255.5, 256, 1000};
    for (double other : others)
        for (double m = 0; m <= 1100; m += 0.25) {
            SCOPED_TRACE(testing::Message() << "altitude " << m << " azimuth " << other);
            // Counter m steps below the target (100 steps of altitude up).
            const SlewPlan p = plan_slew(100 * S, other * S, {100 - m, 0, true, true, S, S, REV});
            bool coarse;
            long ac, zc, af, zf;
            // The loops get the plan's own steps, not m, so a move that the plan drops or cuts to
            // 0 is expected to give no pulses. They count down to zero, hence the absolute values.
            loop_pulses(std::fabs(p.alt.steps), std::fabs(p.az.steps), coarse, ac, zc, af, zf);
            ASSERT_EQ(p.coarse, coarse);
            ASSERT_EQ(p.alt.coarse_pulses, ac);
            ASSERT_EQ(p.alt.fine_pulses, af);
            ASSERT_EQ(p.az.coarse_pulses, zc);
            ASSERT_EQ(p.az.fine_pulses, zf);
        }
}

// The cord-wrap guard: the short way unless it ends beyond the range (a
// turn each way of the anchor at 0); then the other way round, or, from
// beyond the range, the way that ends nearer it.
TEST(SlewPlan, CordWrapGuard) {
    struct Case {
        const char* what;
        bool guard;
        // The unfolded counter keeps whole turns that the folded one loses: 80 and -2800 are the
        // same heading a turn apart, and only the second shows how far the cord is wound.
        double az_deg, az_steps, unfolded;
        Axis az;
    } cases[] = {
        {"short way within the range", true, 350, 2700, 2700, {true, false, AZ_CW, 100, 2800, 0, 100}},
        {"short way onto the limit", true, 0, 2800, 2800, {true, false, AZ_CW, 80, 2880, 0, 80}},
        {"short way past the clockwise limit: the other way", true, 10, 2800, 2800,
         {true, true, AZ_CCW, -2720, 80, 10, 160}},
        {"short way past the counter-clockwise limit: the other way", true, 350, 80, -2800,
         {true, false, AZ_CW, 2720, 2800, 10, 160}},
        {"the guard off: the short way", false, 10, 2800, 2800, {true, false, AZ_CW, 160, 80, 0, 160}},
        {"from beyond the range, back into it", true, 30, 120, 3000, {true, true, AZ_CCW, -2760, 240, 10, 200}},
        {"from beyond the range, the short way back", true, 0, 120, 3000, {true, true, AZ_CCW, -120, 0, 0, 120}},
        {"from more than a turn beyond, the way that ends nearer", true, 30, 120, -6000,
         {true, false, AZ_CW, 120, 240, 0, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Counter 80 is already the 10 degrees asked for below, so altitude must stay still and
        // only azimuth is tested.
        SlewStart at{80, c.az_steps, true, true, S, S, REV};
        at.cord_guard = c.guard;
        at.az_unfolded = c.unfolded;
        // Both limits belong to the range: 2800 plus 80 ends on 2880 and keeps the short way.
        // Going on to 10 degrees would end at 2960, so the plan takes 160 - 2880 = -2720 steps and
        // ends at 80.
        at.cord_low = -REV;
        at.cord_high = REV;
        const SlewPlan p = plan_slew(10, c.az_deg, at);
        EXPECT_FALSE(p.refused);
        expect_axis(p.az, c.az, "azimuth");
        EXPECT_FALSE(p.alt.moves);
    }
}
