// Calibrating and saving from the real program, offline, then starting it
// again with the saved scope.
#include <gtest/gtest.h>

#include "support/e2e_steps.h"

TEST(CalibrationsE2E, SavedCalibrationIsLoadedNextTime) {
    TmuxSession t;
    t.start(VANTORIX_BINARY);
    ASSERT_NO_FATAL_FAILURE(to_main_menu(t, "new", true));

    // Azimuth backlash raised to 3 while the axis swings.
    t.type("1");
    ASSERT_TRUE(t.wait_for("********** CALIBRATIONS ************"));
    t.type("3");
    ASSERT_TRUE(t.wait_for("Current Backlash Steps:"));
    for (int i = 0; i < 3; ++i) t.type("i");
    ASSERT_TRUE(t.wait_for("Current Backlash Steps:       3"));
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));

    // The clock trim, stored in the settings file at once.
    t.type("1");
    ASSERT_TRUE(t.wait_for("5. LST Rate Correction"));
    t.type("5");
    ASSERT_TRUE(t.wait_for("return to main Vanto screen:"));
    t.line("9.5");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    ASSERT_TRUE(t.wait_for("Trim:  +9.5 s/h"));

    ASSERT_NO_FATAL_FAILURE(save_as(t, "Lakes18"));
    EXPECT_EQ(t.read_file("Lakes18.CAL"), "0.000000,0.000000,0,3\n");
    ASSERT_NO_FATAL_FAILURE(quit(t));

    for (const char* name : {"Lakes18", "LAKES18"}) {
        TmuxSession again;
        again.write_file("Lakes18.CAL", t.read_file("Lakes18.CAL"));
        // The settings file went below the first session's HOME; copy it over.
        again.set_settings(t.settings());
        again.start(VANTORIX_BINARY);
        ASSERT_NO_FATAL_FAILURE(to_main_menu(again, name, false));
        EXPECT_NE(again.screen().find("Trim:  +9.5 s/h"), std::string::npos) << name;
        again.type("1");
        ASSERT_TRUE(again.wait_for("3. Azimuth Backlash."));
        again.type("3");
        ASSERT_TRUE(again.wait_for("Current Backlash Steps:       3")) << name;
        again.key("Enter");
        ASSERT_TRUE(again.wait_for("**** MAIN MENU ****"));
        ASSERT_NO_FATAL_FAILURE(quit(again));
    }
}
