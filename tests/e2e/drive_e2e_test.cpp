// Panning the telescope from the real program, offline.
#include <gtest/gtest.h>

#include "support/e2e_steps.h"

TEST(DriveE2E, ManualPanMovesTheCounters) {
    TmuxSession t;
    t.write_file("T.CAL", "0.001000,0.002000,30,45\n");
    t.start(VANTORIX_BINARY);
    ASSERT_TRUE(t.wait_for("T.CAL"));
    ASSERT_NO_FATAL_FAILURE(to_main_menu(t, "T", false));
    t.type("4");
    ASSERT_TRUE(t.wait_for("Hit F1 when done."));
    ASSERT_TRUE(t.wait_for("Coarse)"));
    t.key("Up");
    ASSERT_TRUE(t.wait_for("Alt:   0.26"));
    t.key("Right");
    ASSERT_TRUE(t.wait_for("Az:   0.51"));
    t.key("F1");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    EXPECT_NE(t.screen().find("Alt:   0.26"), std::string::npos);
    // Esc ends a pan too (desktop terminals keep F1 for their help), and Tab
    // switches the step size.
    t.type("4");
    ASSERT_TRUE(t.wait_for("Manual Pan..."));
    t.key("Tab");
    ASSERT_TRUE(t.wait_for("Fine  "));
    t.key("Down");
    ASSERT_TRUE(t.wait_for("Alt:   0.25"));
    t.key("Escape");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    t.type("5");
    t.type("y");
    EXPECT_EQ(t.exit_status(5).value_or(-1), 0);
}
