// The angle folds: each range's ends, one period either way, and values
// further out.
#include <cmath>

#include <gtest/gtest.h>

#include "sky/angles.h"

TEST(Fold, EndsAndFarOutValues) {
    struct Case {
        double v, period, low;
        Upper upper;
        double out;
    } cases[] = {
        // 0..24 hours, the upper end folding to 0 (as the catalog's RA).
        {0, 24, 0, Upper::OUT, 0},
        {24, 24, 0, Upper::OUT, 0},
        {-24, 24, 0, Upper::OUT, 0},
        {23.5, 24, 0, Upper::OUT, 23.5},
        {-0.5, 24, 0, Upper::OUT, 23.5},
        {49, 24, 0, Upper::OUT, 1},
        {-49, 24, 0, Upper::OUT, 23},
        {-1e-300, 24, 0, Upper::OUT, 24},  // a tiny negative rounds up to the end
        // -180..180 degrees keeping +180 (as the site longitude).
        {180, 360, -180, Upper::IN, 180},
        {-180, 360, -180, Upper::IN, 180},
        {540, 360, -180, Upper::IN, 180},
        {-540, 360, -180, Upper::IN, 180},
        {181, 360, -180, Upper::IN, -179},
        {-181, 360, -180, Upper::IN, 179},
        {0, 360, -180, Upper::IN, 0},
        // -180..180 keeping -180.
        {180, 360, -180, Upper::OUT, -180},
        {-180, 360, -180, Upper::OUT, -180},
        {359, 360, -180, Upper::OUT, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " by " << c.period << " from " << c.low);
        EXPECT_EQ(fold(c.v, c.period, c.low, c.upper), c.out);
    }
    EXPECT_TRUE(std::isnan(fold(NAN, 24, 0, Upper::OUT)));
    EXPECT_TRUE(std::isnan(fold(INFINITY, 24, 0, Upper::OUT)));
}

TEST(WrapOnceAndLoop, BothEndsKeptAndOnlyTheLoopReachesFar) {
    struct Case {
        double v, period, low, high;
        double once, loop;
    } cases[] = {
        // The goto's azimuth move: exactly +-180 stay as they are.
        {180, 360, -180, 180, 180, 180},
        {-180, 360, -180, 180, -180, -180},
        {180.5, 360, -180, 180, -179.5, -179.5},
        {-180.5, 360, -180, 180, 179.5, 179.5},
        {900, 360, -180, 180, 540, 180},
        {-900, 360, -180, 180, -540, -180},
        // 0..24 hours with both ends kept (the RA of a horizon position).
        {24, 24, 0, 24, 24, 24},
        {0, 24, 0, 24, 0, 0},
        {-0.5, 24, 0, 24, 23.5, 23.5},
        {48.25, 24, 0, 24, 24.25, 0.25},
        // One side only: a negative hour angle gets one 24; a large one stays.
        {-1, 24, 0, NO_BOUND, 23, 23},
        {30, 24, 0, NO_BOUND, 30, 30},
        {-30, 24, 0, NO_BOUND, -6, 18},
        // Only from above: the alignment's azimuth difference.
        {180, 360, -NO_BOUND, 180, 180, 180},
        {200, 360, -NO_BOUND, 180, -160, -160},
        {-200, 360, -NO_BOUND, 180, -200, -200},
        // A step count per turn of 0: nothing moves.
        {-5, 0, 0, 0, -5, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " by " << c.period << " into " << c.low << ".." << c.high);
        EXPECT_EQ(wrap_once(c.v, c.period, c.low, c.high), c.once);
        if (c.period > 0) {
            EXPECT_EQ(wrap_loop(c.v, c.period, c.low, c.high), c.loop);
        }
    }
    EXPECT_TRUE(std::isnan(wrap_once(NAN, 360, -180, 180)));
    EXPECT_TRUE(std::isnan(wrap_loop(NAN, 360, -180, 180)));
}
