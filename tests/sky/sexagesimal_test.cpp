// Coordinates typed as whole units and minutes.
#include <string>
#include <vector>

#include "console/sexagesimal.h"
#include "support/harness.h"

TEST(EnterSexagesimal, Entries) {
    struct Case {
        std::vector<std::string> lines;
        double value;
    } cases[] = {
        {{"6,45"}, 6.75},
        {{"-16,43"}, -(16 + 43 / 60.0)},
        {{"-16,-43"}, -(16 + 43 / 60.0)},  // the two signs do not cancel
        {{"0,-30"}, -0.5},
        {{"-0,30"}, -0.5},  // the minus sign of -0 is kept
        {{"-0,-30"}, -0.5},
        {{" -0"}, 0.0},
        {{"6,75"}, 7.25},
        {{"23,59.5"}, 23 + 59.5 / 60},
        {{"  6, 45"}, 6.75},
        {{"95,0"}, 95},  // no range test
        {{"", "   ", "6,45"}, 6.75},  // empty lines do not end the entry
        {{"7"}, 7},                    // a whole number alone: 0 minutes
        {{"-5"}, -5},
        {{"12,"}, 12},
    };
    for (const auto& c : cases) {
        Harness h(false);
        for (const auto& l : c.lines) h.con.line(l);
        SCOPED_TRACE(c.lines.back());
        EXPECT_NEAR(enter_sexagesimal("Enter Ra (H,M):"), c.value, 1e-12);
        EXPECT_EQ(h.con.pending(), 0u);
        // The prompt once, with the typed line behind it.
        EXPECT_EQ(h.con.transcript.find("Enter Ra (H,M):"), 0u);
        EXPECT_EQ(h.con.transcript.rfind("Enter Ra (H,M):"), 0u);
    }
}

TEST(EnterSexagesimal, NotANumberAsksAgain) {
    Harness h(false);
    h.con.line("abc");
    h.con.line(",30");
    h.con.line("6,45");
    EXPECT_EQ(enter_sexagesimal("Enter Dec (D,M):"), 6.75);
    EXPECT_EQ(h.con.transcript, "Enter Dec (D,M):abc\nEnter Dec (D,M):,30\nEnter Dec (D,M):6,45\n");
    EXPECT_EQ(h.con.row(2).substr(0, 19), "Enter Dec (D,M):,30");
}
