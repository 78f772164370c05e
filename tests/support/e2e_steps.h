// Steps the end-to-end tests share: starting, saving, quitting, and
// aligning on stars 5 (Vega) and 4 (Arcturus) with the cursor keys
// (support/e2e_align.h aligns on a pair chosen for a sidereal time).
// A failed step ends only itself: call each inside
// ASSERT_NO_FATAL_FAILURE(...), so that the test stops there too instead
// of going on with misleading failures.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/tmux_driver.h"

// Calibration with 0.01 degrees per step on both axes: a coarse press is
// 2.56 degrees, a fine one 0.08.
inline const char* E2E_CAL = "0.010000,0.010000,0,0\n";

// From the start-up prompt to the main menu (offline) with a scope name;
// a new scope first meets the missing-file message, a known one none.
inline void to_main_menu(TmuxSession& t, const std::string& name, bool new_scope) {
    ASSERT_TRUE(t.wait_for("Type name of scope"));
    t.line(name);
    if (new_scope) {
        ASSERT_TRUE(t.wait_for("Error# 2File not valid - hit return..."));
        t.key("Enter");
    }
    ASSERT_TRUE(t.wait_for("No comm-link to Steplink found"));
    if (!new_scope) {
        EXPECT_EQ(t.screen().find("Error#"), std::string::npos);
    }
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
}

// Starts the program on scope E2E (offline) and waits for the main menu.
inline void start_at_main_menu(TmuxSession& t) {
    t.write_file("E2E.CAL", E2E_CAL);
    t.start(VANTORIX_BINARY);
    ASSERT_NO_FATAL_FAILURE(to_main_menu(t, "e2e", false));
}

// Exit/Save from the calibrations menu under a scope name.
inline void save_as(TmuxSession& t, const std::string& name) {
    t.type("1");
    ASSERT_TRUE(t.wait_for("6. Exit/Save."));
    t.type("6");
    ASSERT_TRUE(t.wait_for("Save changes to disk? (y/n)"));
    t.type("y");
    ASSERT_TRUE(t.wait_for("Enter scope name, ie- Lakes18:"));
    t.line(name);
    ASSERT_TRUE(t.wait_for("Scope: " + name + ".CAL"));
}

// Quits with "5" and "y"; the program ends with status 0.
inline void quit(TmuxSession& t) {
    t.type("5");
    ASSERT_TRUE(t.wait_for("Quit program - sure? (y/n)"));
    t.type("y");
    EXPECT_EQ(t.exit_status(5).value_or(-1), 0);
}

// Aligns on Vega then Arcturus. The pan between them is what latitude 40 at
// a sidereal time of 17.3 hours gives: 167.36 degrees of azimuth (65 coarse
// and 12 fine presses) and -28.88 of altitude (11 coarse, 9 fine).
inline void align_on_vega_and_arcturus(TmuxSession& t) {
    t.type("2");
    ASSERT_TRUE(t.wait_for("Hit any key..."));
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("Select reference star, no selection=main menu:"));
    t.line("5");
    ASSERT_TRUE(t.wait_for("Using cursor keys, move to reference star then center it."));
    t.key("F1");
    ASSERT_TRUE(t.wait_for("Select reference star, no selection=main menu:"));
    t.line("4");
    ASSERT_TRUE(t.wait_for("Using cursor keys, move to reference star then center it."));
    t.key("Right", 65);
    t.key("Down", 11);
    t.key("Tab");
    t.key("Right", 12);
    t.key("Down", 9);
    ASSERT_TRUE(t.wait_for("Alt:  -28.88", 10)) << t.screen();
    t.key("F1");
    ASSERT_TRUE(t.wait_for("Math Altaz Warp Degrees:", 10));
    ASSERT_TRUE(t.wait_for("Hit Ret to commence tracking."));
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
}
