// The real program in a terminal: start-up, the main menu, quitting, and a
// terminal that goes away.
#include <gtest/gtest.h>

#include <unistd.h>

#include "support/tmux_driver.h"

TEST(SpineE2E, NewScopeMenuAndQuit) {
    TmuxSession t;
    t.start(VANTORIX_BINARY);
    ASSERT_TRUE(t.wait_for("Calibration files found in this Vantorix folder..."));
    // No calibration file was written for this scope, so the name brings up the error; after Enter
    // the program still carries on under it, as the panel's "Scope: new" shows.
    t.line("new");
    ASSERT_TRUE(t.wait_for("Error# 2File not valid - hit return..."));
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("No comm-link to Steplink found"));
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    std::string s = t.screen();
    EXPECT_NE(s.find("MERLAK  VANTORIX 5.4"), std::string::npos);
    EXPECT_NE(s.find("Scope: new"), std::string::npos);
    EXPECT_NE(s.find("Port: Offline"), std::string::npos);
    EXPECT_NE(s.find("Enter Selection (or cat# to slew):"), std::string::npos);

    t.type("5");
    ASSERT_TRUE(t.wait_for("Quit program - sure? (y/n)"));
    // Declining first shows that 5 alone does not end the program and that the menu comes back.
    t.type("n");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    t.type("5");
    ASSERT_TRUE(t.wait_for("Quit program - sure? (y/n)"));
    t.type("y");
    auto status = t.exit_status(5);
    // The status is an optional, so it must hold a value before it is dereferenced below.
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    // The closing message stays readable once the program has ended, and
    // the terminal is back in its normal mode.
    EXPECT_TRUE(t.wait_for("PROGRAM TERMINATED."));
    // In tmux's formats, 0 here means the alternate screen was left, and cursor_flag 1 means the
    // cursor is visible.
    EXPECT_EQ(t.pane_format("#{alternate_on}"), "0");
    EXPECT_EQ(t.pane_format("#{cursor_flag}"), "1");
}

TEST(SpineE2E, ClosedTerminalEndsTheProgram) {
    TmuxSession t;
    t.start(VANTORIX_BINARY);
    ASSERT_TRUE(t.wait_for("Calibration files found"));
    t.line("new");
    ASSERT_TRUE(t.wait_for("hit return"));
    // Without this check, a program that had already ended would pass the test.
    ASSERT_TRUE(t.program_running());
    t.kill_pane();
    // Polls 20 times at 50 ms, so the program has about one second to end.
    for (int i = 0; i < 20 && t.program_running(); ++i) usleep(50000);
    EXPECT_FALSE(t.program_running());
}

TEST(SpineE2E, SmallTerminalIsToldToGrow) {
    TmuxSession t;
    t.start(VANTORIX_BINARY, {}, 60, 20);
    ASSERT_TRUE(t.wait_for("at least 80 columns by 24 rows"));
    // Exactly the minimum size must be enough, and start-up goes on without a key press.
    t.resize(80, 24);
    ASSERT_TRUE(t.wait_for("Calibration files found"));
    t.line("new");
    ASSERT_TRUE(t.wait_for("hit return"));
}
