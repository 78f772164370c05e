// The pointing model from the real program, offline: after the two-star
// alignment two more stars are added by key a, each reached by a goto and
// centred with counted presses, the residuals and terms are shown, a point
// is dropped, and a goto runs through the model.
#include <gtest/gtest.h>

#include <regex>

#include "support/e2e_steps.h"

namespace {
// Key a, a reference star by its number, and the centring: fine presses
// (Tab from the pan's coarse size) as the eyepiece asks, then F1.
void add_reference_star(TmuxSession& t, int points_before, const std::string& number, const std::string& name,
                        const std::string& direction, int presses) {
    t.type("a");
    ASSERT_TRUE(t.wait_for("ADD A STAR TO THE POINTING MODEL (now " + std::to_string(points_before) + " points)"));
    ASSERT_TRUE(t.wait_for("1-20    a reference star (the telescope goes to it first)"));
    ASSERT_TRUE(t.wait_for("Select:"));
    t.line(number);
    ASSERT_TRUE(t.wait_for("ADD " + name + " TO THE POINTING MODEL", 10));
    ASSERT_TRUE(t.wait_for("Hit F1 when done."));
    t.key("Tab");
    ASSERT_TRUE(t.wait_for("Fine"));
    t.key(direction, presses);
    t.key("F1");
    ASSERT_TRUE(t.wait_for("POINTING MODEL: " + std::to_string(points_before + 1) + " points", 10));
}

// The residual shown on a point's row, arcminutes.
double residual_of(const std::string& screen, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(screen, m, std::regex(name + " +[-0-9.]+ +[-0-9.]+ +([0-9.]+)'"))) return -1;
    return std::stod(m[1]);
}
}  // namespace

TEST(ModelE2E, AddTwoStarsSeeResidualsDropOneAndGoto) {
    TmuxSession t;
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    ASSERT_TRUE(t.wait_for("a. Add a star to the pointing model."));
    // The two-star screen as it always was, the key told beside the menu.
    EXPECT_NE(t.screen().find("Enter Selection (or cat# to slew):"), std::string::npos);

    // Deneb, the telescope two fine presses to the right of where the
    // alignment put it.
    ASSERT_NO_FATAL_FAILURE(add_reference_star(t, 2, "18", "Deneb", "Right", 2));
    std::string s = t.screen();
    EXPECT_NE(s.find("1  Vega"), std::string::npos) << s;
    EXPECT_NE(s.find("2  Arcturus"), std::string::npos) << s;
    EXPECT_NE(s.find("3  Deneb"), std::string::npos) << s;
    EXPECT_NE(s.find("Terms: LST"), std::string::npos) << s;
    EXPECT_TRUE(s.find("In use: cone") != std::string::npos ||
                s.find("At 0, the points do not fix it: cone") != std::string::npos)
        << s;
    EXPECT_NE(s.find("At 0 until more points: non-perpendicularity, azimuth scale, altitude scale"),
              std::string::npos)
        << s;
    EXPECT_GE(residual_of(s, "Deneb"), 0) << s;
    t.line("");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));

    // Altair, one fine press up: four points, the worst marked.
    ASSERT_NO_FATAL_FAILURE(add_reference_star(t, 3, "12", "Altair", "Up", 1));
    s = t.screen();
    EXPECT_NE(s.find("4  Altair"), std::string::npos) << s;
    EXPECT_NE(s.find("worst"), std::string::npos) << s;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(s, m, std::regex("RMS ([0-9.]+) arcmin"))) << s;
    EXPECT_GT(std::stod(m[1]), 0);
    for (const char* name : {"Vega", "Arcturus", "Deneb", "Altair"}) EXPECT_GE(residual_of(s, name), 0) << name << s;
    ASSERT_TRUE(std::regex_search(s, m, std::regex("D and a number drops a point \\(D(\\d+) the worst\\)"))) << s;

    // Deneb dropped: three points again, fitted anew.
    t.line("D3");
    ASSERT_TRUE(t.wait_for("POINTING MODEL: 3 points"));
    s = t.screen();
    EXPECT_EQ(s.find("Deneb"), std::string::npos) << s;
    EXPECT_NE(s.find("3  Altair"), std::string::npos) << s;
    t.line("");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));

    // A goto through the model.
    t.line("m13");
    ASSERT_TRUE(t.log_shows("SLEWING"));
    ASSERT_TRUE(t.wait_for("Num:13", 10));
    s = t.screen();
    EXPECT_NE(s.find("Cat: M"), std::string::npos) << s;
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    ASSERT_NO_FATAL_FAILURE(quit(t));
}
