// What a new user types in the dark: keys typed in a row are each taken for
// what they are, and Ctrl-S cannot freeze the screen while motors run.
#include <gtest/gtest.h>

#include "support/e2e_steps.h"

TEST(TrapsE2E, CatalogGotosTypedInARow) {
    TmuxSession t;
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    // Typed without waiting for the screen: two gotos, nothing swallowed.
    t.type("m13");
    t.key("Enter");
    t.type("m57");
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("Ring Nebula", 10)) << t.screen();
    std::string s = t.screen();
    EXPECT_NE(s.find("Cat: M"), std::string::npos);
    EXPECT_NE(s.find("Num:57"), std::string::npos) << s;
    EXPECT_NE(t.terminal_log().find("Hercules"), std::string::npos) << "M13 was not looked up";
    EXPECT_EQ(s.find("Manual Pan"), std::string::npos);

    // A Caldwell number after a goto is a Caldwell goto, not a menu choice.
    t.type("c14");
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("Num:14", 10)) << t.screen();
    s = t.screen();
    EXPECT_NE(s.find("Cat: Caldwell"), std::string::npos) << s;
    EXPECT_EQ(s.find("Backlash"), std::string::npos) << s;
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
}

TEST(TrapsE2E, CtrlSDoesNotFreezeThePanel) {
    TmuxSession t;
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    t.type("4");
    ASSERT_TRUE(t.wait_for("Use cursor keys."));
    t.key("C-s");
    t.key("Up", 3);
    // Three coarse presses of 256 steps at 0.01 degree a step.
    EXPECT_TRUE(t.wait_for("Alt:   7.68", 5)) << t.screen();
    t.key("C-q");
    t.key("F1");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
}
