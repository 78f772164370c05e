// Aligning, slewing and calibrating from the real program, offline.
#include <gtest/gtest.h>

#include <regex>

#include "support/e2e_steps.h"

// Drives the real program through a terminal session and checks its screen and the calibration
// file it saves. The first two tests align on two stars before reading the panel or going to a
// catalog object; the third needs no alignment. Helper steps run under ASSERT_NO_FATAL_FAILURE
// because a fatal assertion inside a helper leaves only that helper, and the test would carry on.
TEST(AlignE2E, TwoStarAlignmentWithCursorKeys) {
    TmuxSession t;
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    std::string s = t.screen();
    // The panel now shows a latitude near 40, and RA and Dec; the clock runs.
    std::smatch m;
    // Fatal, because std::stod below would throw on the empty group of a failed match.
    ASSERT_TRUE(std::regex_search(s, m, std::regex("Lat: ?(\\d+\\.\\d\\d)")));
    EXPECT_NEAR(std::stod(m[1]), 40.0, 0.3);
    EXPECT_TRUE(std::regex_search(s, std::regex("Ra: +\\d+, *\\d+")));
    EXPECT_TRUE(std::regex_search(s, std::regex("Dec: [+-]\\d+, *\\d+")));
    ASSERT_TRUE(std::regex_search(s, m, std::regex("LST: (\\d\\d:\\d\\d:\\d\\d)")));
    std::string first = m[1];
    // The time comes from the snapshot above, so this passes once the screen no longer holds
    // exactly that reading.
    EXPECT_TRUE(t.wait_gone("LST: " + first, 3)) << "the sidereal clock on the main menu does not run";
}

TEST(AlignE2E, CatalogGotoAfterAlignment) {
    TmuxSession t;
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    t.line("m31");
    // Offline the slew is over at once: the message was on the screen only
    // for a moment.
    ASSERT_TRUE(t.log_shows("SLEWING"));
    ASSERT_TRUE(t.log_shows("TELESCOPE"));
    ASSERT_TRUE(t.wait_for("Andromeda", 10));
    std::string s = t.screen();
    EXPECT_NE(s.find("Cat: M"), std::string::npos);
    EXPECT_NE(s.find("Num:31"), std::string::npos);
    EXPECT_NE(s.find("Galaxy"), std::string::npos);
    EXPECT_NE(s.find("Mag:3.4"), std::string::npos);
    EXPECT_NE(s.find("Ua#: 60"), std::string::npos) << s;
    EXPECT_NE(s.find("Ra :  0, 42"), std::string::npos);
}

TEST(CalibE2E, SaveThenLoadInAnotherCase) {
    TmuxSession t;
    t.start(VANTORIX_BINARY);
    ASSERT_NO_FATAL_FAILURE(to_main_menu(t, "new", true));
    ASSERT_NO_FATAL_FAILURE(save_as(t, "Dob10"));
    EXPECT_EQ(t.read_file("Dob10.CAL"), "0.000000,0.000000,0,0\n");
    ASSERT_NO_FATAL_FAILURE(quit(t));

    TmuxSession again;
    // Written afresh with nonzero values, not copied from the first session.
    again.write_file("Dob10.CAL", "0.001000,0.002000,30,45\n");
    again.start(VANTORIX_BINARY);
    ASSERT_TRUE(again.wait_for("Dob10.CAL"));
    ASSERT_NO_FATAL_FAILURE(to_main_menu(again, "DOB10", false));
    // The name appears as typed, not in the file's spelling.
    ASSERT_TRUE(again.wait_for("Scope: DOB10"));
}
