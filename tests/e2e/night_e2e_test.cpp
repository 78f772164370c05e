// A whole night at the telescope, offline, in a fresh folder: a new scope
// is calibrated and saved, the program restarts on it, aligns, slews by
// every road and trims the sidereal clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/e2e_steps.h"

namespace {
// One step of the night: what the user does, then the text the screen must
// show before the next step.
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
    n.expect("Calibration files found in this Vantorix folder...");
    n.line("new", "Error# 2File not valid - hit return...");
    n.press("Enter", "No comm-link to Steplink found at above parallel port addresses - hit Enter.");
    n.press("Enter", "Enter Selection (or cat# to slew):");

    // Azimuth scale: no coarse run (F1 at once), then 140 coarse and 20 fine
    // presses: 36000 steps for the full turn, 0.01 degrees per step.
    n.type("1", "********** CALIBRATIONS ************");
    n.type("1", "Calibrate Az axis...");
    n.type("1", "Tape a pointer on base to indicate when scope has turned 0-360 deg.");
    // Both F1 presses at once: the second one is waiting when the coarse
    // run begins, so the run adds no steps.
    n.press("F1", "Now use RIGHT cursor key to come up to EXACTLY 360 DEGREES!", 2);
    t.key("Tab");
    t.key("Right", 140);
    t.key("Tab");
    t.key("Right", 20);
    n.press("F1", "CAL FILE: new");
    n.expect(" NEW DEGREES/MICROSTEP: 0.010000");
    n.expect("(no previous value)");
    n.type("x", "Enter Selection (or cat# to slew):");

    // Altitude scale: 35 coarse and 5 fine presses, 9000 steps for 90 degrees.
    n.type("1", "********** CALIBRATIONS ************");
    n.type("2", "Calibrate Altitude axis...");
    n.line("1", "Level the scope at the horizon with a level attached firmly.");
    n.press("F1", "Now use UP cursor key to come up to EXACTLY VERTICAL!", 2);
    t.key("Tab");
    t.key("Up", 35);
    t.key("Tab");
    t.key("Up", 5);
    n.press("F1", " NEW DEGREES/MICROSTEP: 0.010000");
    n.type("x", "Enter Selection (or cat# to slew):");

    // Both backlash calibrations, tuned by eye with i and d.
    n.type("1", "********** CALIBRATIONS ************");
    n.type("3", "Calibrate Az backlash...");
    n.expect("Current Backlash Steps:");
    t.type("iiiiiid");
    n.expect("Current Backlash Steps:       5");
    n.press("Enter", "Enter Selection (or cat# to slew):");
    n.type("1", "********** CALIBRATIONS ************");
    n.type("4", "Calibrate Altitude backlash...");
    t.type("iii");
    n.expect("Current Backlash Steps:       3");
    n.press("Enter", "Enter Selection (or cat# to slew):");

    // Exit/Save, quit.
    n.type("1", "********** CALIBRATIONS ************");
    n.type("6", "Save changes to disk? (y/n)");
    n.type("y", "Enter scope name, ie- Lakes18:");
    n.line("night", "Scope: night.CAL");
    EXPECT_EQ(t.read_file("night.CAL"), "0.010000,0.010000,3,5\n");
    n.type("5", "Quit program - sure? (y/n)");
    t.type("y");
    ASSERT_EQ(t.exit_status(5).value_or(-1), 0);

    // A new start loads the file.
    TmuxSession t2;
    Night m{t2};
    t2.write_file("night.CAL", t.read_file("night.CAL"));
    t2.start(VANTORIX_BINARY);
    m.expect("night.CAL");
    m.line("night", "No comm-link to Steplink found");
    EXPECT_EQ(t2.screen().find("Error#"), std::string::npos);
    m.press("Enter", "Scope: night");

    // The two-star alignment.
    align_on_vega_and_arcturus(t2);
    m.expect("Lat:4");

    // Slew menu, altitude and azimuth: 45 degrees high in the south, a slew
    // of some 76 degrees from Arcturus that ends inside the flying align's
    // windows. The slew starts at the next key that is no menu choice.
    m.type("3", "Slew to Coordinate...");
    m.line("1", "Enter altitude target degrees...");
    m.line("45", "Enter azimuth target degrees...");
    m.line("180", "Enter Selection (or cat# to slew):");
    m.press("Enter", "FLYING ALIGN AVAILABLE...");
    m.expect("Hit F1 when done.");
    // Recentre with one coarse press and take 9 seconds over it: the pan
    // must last 7.2 to 28.8 seconds to count.
    t2.key("Right");
    sleep(9);
    m.press("F1", "Factored alt cal (DSAL) by: 1.000");
    m.expect("Factored  az cal (DSA)  by:");
    m.expect("Hit Ret...");
    m.press("Enter", "Enter Selection (or cat# to slew):");
    m.expect("Az: 180.0");
    t2.type("x");  // the local nudge takes this key

    // Slew menu, RA and Dec: Vega again.
    m.type("3", "Slew to Coordinate...");
    m.line("2", "Enter Ra (H,M):");
    m.line("18,37", "Enter Dec (D,M):");
    m.line("38,47", "Enter Selection (or cat# to slew):");
    t2.key("Enter");
    m.expect("Dec: +38, 4", 10);
    t2.type("x");

    // A direct catalog goto.
    t2.line("m31");
    ASSERT_TRUE(t2.log_shows("SLEWING"));
    m.expect("Andromeda", 10);
    m.expect("Cat: M");
    t2.type("x");

    // The sidereal clock's rate trim.
    m.type("1", "********** CALIBRATIONS ************");
    m.type("5", "LST time correction factor calibration...");
    m.line("9.5", "Enter Selection (or cat# to slew):");
    m.expect("Trim:  +9.5 s/h");
    EXPECT_NE(t2.settings().find("LST_TRIM=0.002639"), std::string::npos);

    // Quit.
    m.type("5", "Quit program - sure? (y/n)");
    t2.type("y");
    EXPECT_EQ(t2.exit_status(5).value_or(-1), 0);
    m.expect("PROGRAM TERMINATED.");
}
