// The rate trim of the sidereal clock, entered in seconds per hour.
#include <gtest/gtest.h>

#include <algorithm>

#include "calib/lst_rate.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace {
const char* const TITLE = "LST time correction factor calibration...";
const char* const REFUSAL =
    "Your value is over 20 seconds per hour, not permitted since this may be a sign\nof a problem in your clock etc. "
    "Hit enter key...";

// Moves on one character after each hit, so overlapping matches would count too; neither text
// searched for here can overlap itself.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}
}  // namespace

TEST(LstRate, AcceptedTrimIsStoredAndSaved) {
    struct Case {
        std::vector<const char*> lines;
        double seconds;
        const char* stored;
        int refusals;
    } cases[] = {
        {{"", "9.5"}, 9.5, "0.002639", 0},  // an empty line is not an answer
        {{"-20"}, -20, "-0.005556", 0},     // the limit is inclusive
        {{"20.5", "", "  3 extra"}, 3, "0.000833", 1},
        {{"-25", "", "-25", "", "-1.5"}, -1.5, "-0.000417", 2},
    };
    for (const auto& c : cases) {
        TempWorkDir dir;
        Harness h(false);
        // A refused value needs an empty line after it to answer "Hit enter key". In "  3 extra"
        // the leading blanks and the text after the number are ignored.
        for (const char* l : c.lines) h.con.line(l);
        lst_rate_correction(h.cal);
        // The comparison is exact, so the expected value multiplies by 1.0 / 3600 as written;
        // dividing by 3600 could differ in the last bit. The file keeps six decimals: 9.5 seconds
        // is stored as 0.002639.
        EXPECT_EQ(h.cal.lst_trim, c.seconds * (1.0 / 3600)) << c.lines.back();
        EXPECT_EQ(dir.read("config/vantorix/VX54.INI"), std::string("[Settings]\nLST_TRIM=") + c.stored + "\n");
        const std::string& t = h.con.transcript;
        EXPECT_EQ(count(t, REFUSAL), c.refusals);
        EXPECT_EQ(count(t, std::string("\f") + TITLE), c.refusals + 1);  // the help again after each refusal
        EXPECT_EQ(h.con.pending(), 0u);
    }
}

TEST(LstRate, ZeroOrNoNumberChangesNothing) {
    // Zero means "leave it", not "reset to zero". The nan needs a check of its own, since it
    // compares neither equal to 0 nor above 20.
    for (const char* answer : {"0", "-0.0", "abc", "+", "nan", "20.5\n\n0"}) {
        TempWorkDir dir;
        Harness h(false);
        h.cal.lst_trim = 0.001;
        std::string a = answer;
        // Feeds each part before a line break as its own entry: "20.5\n\n0" becomes a refused
        // value, the Enter after the refusal, and then 0.
        for (size_t p; (p = a.find('\n')) != std::string::npos; a.erase(0, p + 1)) h.con.line(a.substr(0, p));
        h.con.line(a);
        lst_rate_correction(h.cal);
        EXPECT_EQ(h.cal.lst_trim, 0.001) << answer;
        EXPECT_FALSE(dir.exists("config/vantorix/VX54.INI")) << answer;
        EXPECT_EQ(h.con.pending(), 0u) << answer;
    }
}

TEST(LstRate, HelpFillsTheScreenWithItsTitleOnTop) {
    Harness h(false);
    // With nothing scripted the entry throws, which leaves the screen just as it stands at the
    // prompt.
    EXPECT_THROW(lst_rate_correction(h.cal), ScriptExhausted);  // stops at the entry
    EXPECT_EQ(h.con.row(1).substr(0, 41), TITLE);
    EXPECT_EQ(h.con.row(5).substr(0, 13), "most uses and");
    // Rows are 80 columns wide and the text breaks in mid-word at the edge, so rewording the help
    // shifts every row after it.
    EXPECT_EQ(h.con.row(6), "d in the lower-right main screen in Vantorix. That" + std::string(30, ' '));
    EXPECT_EQ(h.con.row(9).substr(0, 7), "  This ");
    EXPECT_EQ(h.con.row(24), "return to main Vanto screen: " + std::string(51, ' '));
}
