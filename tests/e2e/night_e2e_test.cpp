// A whole night at the telescope, offline, in a fresh folder: a new scope
// is calibrated and saved, the program restarts on it, aligns, slews by
// every road and trims the sidereal clock.
#include <gtest/gtest.h>

#include <regex>
#include <unistd.h>

#include <regex>

#include "support/e2e_steps.h"

namespace {
// One step of the night: what the user does, then the text the screen must
// show before the next step. The test calls each inside
// ASSERT_NO_FATAL_FAILURE, so the night ends at its first failed step.
struct Night {
    TmuxSession& t;
    void expect(const std::string& text, double timeout = 5) {
        ASSERT_TRUE(t.wait_for(text, timeout)) << "waiting for \"" << text << "\"; the screen shows:\n" << t.screen();
    }
    void press(const std::string& key, const std::string& then, int times = 1) {
        t.key(key, times);
        expect(then);
    }
    void type(const std::string& text, const std::string& then) {
        t.type(text);
        expect(then);
    }
    void line(const std::string& text, const std::string& then) {
        t.line(text);
        expect(then);
    }
};
}  // namespace

TEST(NightE2E, AWholeNight) {
    TmuxSession t;
    Night n{t};
    t.start(VANTORIX_BINARY);

    // A new scope.
    ASSERT_NO_FATAL_FAILURE(n.expect("Calibration files found in this Vantorix folder..."));
    ASSERT_NO_FATAL_FAILURE(n.line("new", "Error# 2File not valid - hit return..."));
    ASSERT_NO_FATAL_FAILURE(
        n.press("Enter", "No comm-link to Steplink found at above parallel port addresses - hit Enter."));
    ASSERT_NO_FATAL_FAILURE(n.press("Enter", "Enter Selection (or cat# to slew):"));

    // Azimuth scale: no coarse run (F1 at once), then 140 coarse and 20 fine
    // presses: 36000 steps for the full turn, 0.01 degrees per step.
    ASSERT_NO_FATAL_FAILURE(n.type("1", "********** CALIBRATIONS ************"));
    ASSERT_NO_FATAL_FAILURE(n.type("1", "Calibrate Az axis..."));
    ASSERT_NO_FATAL_FAILURE(n.type("1", "Tape a pointer on base to indicate when scope has turned 0-360 deg."));
    // Both F1 presses at once: the second one is waiting when the coarse
    // run begins, so the run adds no steps.
    ASSERT_NO_FATAL_FAILURE(n.press("F1", "Now use RIGHT cursor key to come up to EXACTLY 360 DEGREES!", 2));
    t.key("Tab");
    t.key("Right", 140);
    t.key("Tab");
    t.key("Right", 20);
    ASSERT_NO_FATAL_FAILURE(n.press("F1", "CAL FILE: new"));
    ASSERT_NO_FATAL_FAILURE(n.expect(" NEW DEGREES/MICROSTEP: 0.010000"));
    ASSERT_NO_FATAL_FAILURE(n.expect("(no previous value)"));
    ASSERT_NO_FATAL_FAILURE(n.type("x", "Enter Selection (or cat# to slew):"));

    // Altitude scale: 35 coarse and 5 fine presses, 9000 steps for 90 degrees.
    ASSERT_NO_FATAL_FAILURE(n.type("1", "********** CALIBRATIONS ************"));
    ASSERT_NO_FATAL_FAILURE(n.type("2", "Calibrate Altitude axis..."));
    ASSERT_NO_FATAL_FAILURE(n.line("1", "Level the scope at the horizon with a level attached firmly."));
    ASSERT_NO_FATAL_FAILURE(n.press("F1", "Now use UP cursor key to come up to EXACTLY VERTICAL!", 2));
    t.key("Tab");
    t.key("Up", 35);
    t.key("Tab");
    t.key("Up", 5);
    ASSERT_NO_FATAL_FAILURE(n.press("F1", " NEW DEGREES/MICROSTEP: 0.010000"));
    ASSERT_NO_FATAL_FAILURE(n.type("x", "Enter Selection (or cat# to slew):"));

    // Both backlash calibrations, tuned by eye with i and d.
    ASSERT_NO_FATAL_FAILURE(n.type("1", "********** CALIBRATIONS ************"));
    ASSERT_NO_FATAL_FAILURE(n.type("3", "Calibrate Az backlash..."));
    ASSERT_NO_FATAL_FAILURE(n.expect("Current Backlash Steps:"));
    t.type("iiiiiid");
    ASSERT_NO_FATAL_FAILURE(n.expect("Current Backlash Steps:       5"));
    ASSERT_NO_FATAL_FAILURE(n.press("Enter", "Enter Selection (or cat# to slew):"));
    ASSERT_NO_FATAL_FAILURE(n.type("1", "********** CALIBRATIONS ************"));
    ASSERT_NO_FATAL_FAILURE(n.type("4", "Calibrate Altitude backlash..."));
    t.type("iii");
    ASSERT_NO_FATAL_FAILURE(n.expect("Current Backlash Steps:       3"));
    ASSERT_NO_FATAL_FAILURE(n.press("Enter", "Enter Selection (or cat# to slew):"));

    // Exit/Save, quit.
    ASSERT_NO_FATAL_FAILURE(n.type("1", "********** CALIBRATIONS ************"));
    ASSERT_NO_FATAL_FAILURE(n.type("6", "Save changes to disk? (y/n)"));
    ASSERT_NO_FATAL_FAILURE(n.type("y", "Enter scope name, ie- Lakes18:"));
    ASSERT_NO_FATAL_FAILURE(n.line("night", "Scope: night.CAL"));
    EXPECT_EQ(t.read_file("night.CAL"), "0.010000,0.010000,3,5\n");
    ASSERT_NO_FATAL_FAILURE(n.type("5", "Quit program - sure? (y/n)"));
    t.type("y");
    ASSERT_EQ(t.exit_status(5).value_or(-1), 0);

    // A new start loads the file.
    TmuxSession t2;
    Night m{t2};
    t2.write_file("night.CAL", t.read_file("night.CAL"));
    t2.start(VANTORIX_BINARY);
    ASSERT_NO_FATAL_FAILURE(m.expect("night.CAL"));
    ASSERT_NO_FATAL_FAILURE(m.line("night", "No comm-link to Steplink found"));
    EXPECT_EQ(t2.screen().find("Error#"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(m.press("Enter", "Scope: night"));

    // The two-star alignment.
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t2));
    // A latitude near 40: refraction and the apparent places of the date
    // bring the fit for these key presses to just under 40.
    ASSERT_NO_FATAL_FAILURE(m.expect("Lat:"));
    {
        std::smatch lat;
        const std::string s = t2.screen();
        ASSERT_TRUE(std::regex_search(s, lat, std::regex("Lat: ?(\\d+\\.\\d\\d)"))) << s;
        EXPECT_NEAR(std::stod(lat[1]), 40.0, 0.3);
    }

    // Slew menu, altitude and azimuth: 45 degrees high in the south, a slew
    // of some 76 degrees from Arcturus that ends inside the flying align's
    // windows. The slew starts at the next key that is no menu choice.
    ASSERT_NO_FATAL_FAILURE(m.type("3", "Slew to Coordinate..."));
    ASSERT_NO_FATAL_FAILURE(m.line("1", "Enter altitude target degrees..."));
    ASSERT_NO_FATAL_FAILURE(m.line("45", "Enter azimuth target degrees..."));
    ASSERT_NO_FATAL_FAILURE(m.line("180", "Enter Selection (or cat# to slew):"));
    ASSERT_NO_FATAL_FAILURE(m.press("Enter", "FLYING ALIGN AVAILABLE..."));
    ASSERT_NO_FATAL_FAILURE(m.expect("Hit F1 when done."));
    // Recentre with one coarse press and take 9 seconds over it: the pan
    // must last 7.2 to 28.8 seconds to count.
    t2.key("Right");
    sleep(9);
    // The first target recentred after an alignment has no earlier one to
    // bear its scales out: nothing is factored, and the counters keep the
    // recentring (tracking moves it on a little).
    ASSERT_NO_FATAL_FAILURE(m.press("F1", "Enter Selection (or cat# to slew):"));
    EXPECT_EQ(t2.screen().find("Factored"), std::string::npos) << t2.screen();
    EXPECT_TRUE(std::regex_search(t2.screen(), std::regex("Az: 18(2\\.[5-7])"))) << t2.screen();
    ASSERT_NO_FATAL_FAILURE(m.expect("Trk: On"));

    // Slew menu, RA and Dec: Vega again.
    ASSERT_NO_FATAL_FAILURE(m.type("3", "Slew to Coordinate..."));
    ASSERT_NO_FATAL_FAILURE(m.line("2", "Enter Ra (H,M):"));
    ASSERT_NO_FATAL_FAILURE(m.line("18,37", "Enter Dec (D,M):"));
    ASSERT_NO_FATAL_FAILURE(m.line("38,47", "Enter Selection (or cat# to slew):"));
    t2.key("Enter");
    ASSERT_NO_FATAL_FAILURE(m.expect("Dec: +38, 4", 10));

    // A direct catalog goto.
    t2.line("m31");
    ASSERT_TRUE(t2.log_shows("SLEWING"));
    ASSERT_NO_FATAL_FAILURE(m.expect("Andromeda", 10));
    ASSERT_NO_FATAL_FAILURE(m.expect("Cat: M"));
    // Between the gotos the telescope tracks: the altitude moves on.
    {
        std::smatch alt;
        const std::string before = t2.screen();
        ASSERT_TRUE(std::regex_search(before, alt, std::regex("Alt: +-?\\d+\\.\\d\\d")));
        EXPECT_TRUE(t2.wait_gone(alt.str(), 30)) << "the altitude stood still for 30 s";
    }

    // The sidereal clock's rate trim.
    ASSERT_NO_FATAL_FAILURE(m.type("1", "********** CALIBRATIONS ************"));
    ASSERT_NO_FATAL_FAILURE(m.type("5", "LST time correction factor calibration..."));
    ASSERT_NO_FATAL_FAILURE(m.line("9.5", "Enter Selection (or cat# to slew):"));
    ASSERT_NO_FATAL_FAILURE(m.expect("Trim:  +9.5 s/h"));
    EXPECT_NE(t2.settings().find("LST_TRIM=0.002639"), std::string::npos);

    // Quit.
    ASSERT_NO_FATAL_FAILURE(m.type("5", "Quit program - sure? (y/n)"));
    t2.type("y");
    EXPECT_EQ(t2.exit_status(5).value_or(-1), 0);
    ASSERT_NO_FATAL_FAILURE(m.expect("PROGRAM TERMINATED."));
}
