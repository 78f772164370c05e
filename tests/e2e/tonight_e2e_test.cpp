// The search and the tour from the real program, offline, after the
// two-star alignment: "/" and "ring" then Enter goes to M57 with it on the
// catalog panel; the tour's screen, then "." through objects that all
// stand above its lowest altitude, "," back; "/" and "jupiter" goes to
// the planet as a body.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "sky/bodies.h"
#include "sky/time_scales.h"
#include "support/e2e_align.h"
#include "support/e2e_steps.h"

namespace {
// The panel's altitude (row 20) and the catalog panel's name (row 19).
double panel_alt(const TmuxSession& t) {
    std::smatch m;
    const std::string r = t.row(20);
    if (!std::regex_search(r, m, std::regex("Alt: +(-?[0-9.]+)"))) return -99;
    return std::stod(m[1]);
}
std::string panel_name(const TmuxSession& t) {
    std::string r = t.row(19).substr(0, 37);
    r = r.substr(r.find(':') + 1);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    while (!r.empty() && r.front() == ' ') r.erase(0, 1);
    return r;
}
}  // namespace

TEST(TonightE2E, SearchForRingThenEnterGoesToM57) {
    TmuxSession t;
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    ASSERT_TRUE(t.wait_for("/. Find an object by name."));
    t.type("/");
    ASSERT_TRUE(t.wait_for("Find:"));
    t.line("ring");
    ASSERT_TRUE(t.wait_for("Number to go to (Enter: 1, Esc: main menu):"));
    EXPECT_NE(t.screen().find(" 1 Ring Nebula          M57 NGC6720    Planetary nebula   8.8"), std::string::npos)
        << t.screen();
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****", 10));
    ASSERT_TRUE(t.wait_for("Nam: Ring Nebula"));
    EXPECT_NE(t.row(17).find("Cat: M"), std::string::npos);
    EXPECT_NE(t.row(18).find("Num:57"), std::string::npos);
    ASSERT_TRUE(t.wait_for("Trk: On"));
    // Lyra stands about 70 degrees high in the east at the alignment's
    // sidereal time from latitude 40.
    EXPECT_NEAR(panel_alt(t), 69.7, 0.5);
    ASSERT_NO_FATAL_FAILURE(quit(t));
}

// Aligned with Jupiter on the meridian, high from latitude 40 whatever the
// date: the search lists it first as a planet, and Enter slews to it and
// tracks it, the panel naming it.
TEST(TonightE2E, SearchForJupiterThenEnterGoesToThePlanet) {
    const double jd = clock_julian_date();
    ASSERT_TRUE(sky_date_usable(jd));
    const BodyPlace jupiter = body_place(Body::jupiter, jd, Site{});
    TmuxSession t;
    t.set_settings("[Link]\nLX200_PORT=0\nSTELLARIUM_PORT=0\n");
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_at_lst(t, jupiter.ra_hours));
    ASSERT_TRUE(t.wait_for("/. Find an object by name."));
    t.type("/");
    ASSERT_TRUE(t.wait_for("Find:"));
    t.line("jupiter");
    ASSERT_TRUE(t.wait_for("Number to go to (Enter: 1, Esc: main menu):"));
    EXPECT_NE(t.screen().find(" 1 Jupiter                             Planet"), std::string::npos) << t.screen();
    EXPECT_NE(t.screen().find("Ghost of Jupiter"), std::string::npos) << t.screen();
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****", 10));
    ASSERT_TRUE(t.wait_for("Nam: Jupiter", 20)) << t.screen();
    EXPECT_NE(t.row(17).find("Cat: Planet"), std::string::npos) << t.screen();
    ASSERT_TRUE(t.wait_for("Trk: On"));
    EXPECT_GT(panel_alt(t), 40) << t.screen();
    ASSERT_NO_FATAL_FAILURE(quit(t));
}

TEST(TonightE2E, TheTourStepsThroughObjectsAboveItsLimit) {
    TmuxSession t;
    // High objects only: no goto ends where the flying align would offer
    // its recentring (20 to 50 degrees high).
    t.set_settings("[Link]\nLX200_PORT=0\nSTELLARIUM_PORT=0\n[Tour]\nMIN_ALT_DEG=55\n");
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    t.type("o");
    ASSERT_TRUE(t.wait_for("TONIGHT'S TOUR"));
    ASSERT_TRUE(t.wait_for("1 Lowest altitude 55 degrees    2 Faintest magnitude 9.0"));
    ASSERT_TRUE(t.wait_for("objects, about"));
    t.key("Enter");
    std::vector<std::string> names;
    for (int stop = 0; stop < 5; ++stop) {
        if (stop > 0) t.type(".");
        ASSERT_TRUE(t.wait_for("**** MAIN MENU ****", 10));
        // The panel names the next object once its slew is done.
        for (int i = 0; i < 50 && (panel_name(t).empty() || (!names.empty() && panel_name(t) == names.back())); ++i)
            t.wait_for("never on the screen", 0.1);
        ASSERT_TRUE(t.wait_for("Trk: On"));
        const std::string name = panel_name(t);
        ASSERT_FALSE(name.empty());
        for (const std::string& n : names) EXPECT_NE(n, name);
        names.push_back(name);
        EXPECT_GE(panel_alt(t), 55) << name << "\n" << t.screen();
    }
    t.type(",");
    ASSERT_TRUE(t.wait_for("Nam: " + names[3], 10));
    ASSERT_NO_FATAL_FAILURE(quit(t));
}
