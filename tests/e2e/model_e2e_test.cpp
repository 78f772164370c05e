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
                s.find("Held near their start (the points fix them little): cone") != std::string::npos)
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

namespace {
// The second start's alignment on Vega and Arcturus: the scope's site is
// known now, so the offer of a slew to the second star is declined.
void realign_on_vega_and_arcturus(TmuxSession& t) {
    t.type("2");
    ASSERT_TRUE(t.wait_for("Hit any key..."));
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("Select reference star, no selection=main menu:"));
    t.line("5");
    ASSERT_TRUE(t.wait_for("Using cursor keys, move to reference star then center it."));
    t.key("F1");
    ASSERT_TRUE(t.wait_for("Select reference star, no selection=main menu:"));
    t.line("4");
    ASSERT_TRUE(t.wait_for("Slew to the second star from the first? (y/n)")) << t.screen();
    t.type("n");
    ASSERT_TRUE(t.wait_for("Using cursor keys, move to reference star then center it."));
    t.key("Right", 65);
    t.key("Down", 11);
    t.key("Tab");
    t.key("Right", 12);
    t.key("Down", 9);
    ASSERT_TRUE(t.wait_for("Alt:  -28.88", 10)) << t.screen();
    t.key("F1");
    ASSERT_TRUE(t.wait_for("Math Altaz Warp Degrees:", 10));
}
}  // namespace

// A night builds a 5-star model and quits: the mount's cone and
// out-of-square are kept in the scope's section of VX54.INI. The next
// start's two-star alignment starts from them and says so on its end
// screen; F on the model screen forgets them.
TEST(ModelE2E, AFiveStarNightLeavesTheMountsTermsForTheNextAlignment) {
    TmuxSession t;
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    ASSERT_NO_FATAL_FAILURE(add_reference_star(t, 2, "18", "Deneb", "Right", 2));
    t.line("");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    ASSERT_NO_FATAL_FAILURE(add_reference_star(t, 3, "12", "Altair", "Up", 1));
    t.line("");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    ASSERT_NO_FATAL_FAILURE(add_reference_star(t, 4, "14", "Antares", "Left", 1));
    std::string s = t.screen();
    EXPECT_EQ(s.find("Refused"), std::string::npos) << s;
    EXPECT_NE(s.find("In use: cone"), std::string::npos) << s;
    t.line("");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    ASSERT_NO_FATAL_FAILURE(quit(t));

    const std::string ini = t.settings();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ini, m, std::regex("\\[Scope e2e\\][^\\[]*MOUNT_CONE=(-?[0-9.]+)"))) << ini;
    const double cone = std::stod(m[1]);
    ASSERT_TRUE(std::regex_search(ini, m, std::regex("\\[Scope e2e\\][^\\[]*MOUNT_NONPERP=(-?[0-9.]+)"))) << ini;
    const double nonperp = std::stod(m[1]);
    ASSERT_TRUE(std::regex_search(ini, m, std::regex("\\[Scope e2e\\][^\\[]*MOUNT_DATE=(\\d{4}-\\d\\d-\\d\\d)"))) << ini;
    const std::string date = m[1];

    // The next start: a plain two-star alignment, from the kept terms.
    t.start(VANTORIX_BINARY);
    ASSERT_NO_FATAL_FAILURE(to_main_menu(t, "e2e", false));
    ASSERT_NO_FATAL_FAILURE(realign_on_vega_and_arcturus(t));
    char line[96];
    std::snprintf(line, sizeof line, "mount terms from %s: cone %+.3f deg, out of square %+.3f deg", date.c_str(), cone,
                  nonperp);
    EXPECT_TRUE(t.wait_for(line)) << t.screen();
    EXPECT_TRUE(t.wait_for("Hit Ret to commence tracking."));
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));

    // The model screen names them; F and y forget them.
    t.type("a");
    ASSERT_TRUE(t.wait_for("Select:"));
    t.line("M");
    ASSERT_TRUE(t.wait_for("POINTING MODEL: 2 points"));
    EXPECT_TRUE(t.wait_for("Mount terms from " + date)) << t.screen();
    t.line("F");
    ASSERT_TRUE(t.wait_for("(for a mount taken apart)? (y/n)"));
    t.type("y");
    ASSERT_TRUE(t.wait_for("The mount's terms are forgotten")) << t.screen();
    t.line("");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    EXPECT_EQ(t.settings().find("MOUNT_CONE"), std::string::npos) << t.settings();
    ASSERT_NO_FATAL_FAILURE(quit(t));
}
