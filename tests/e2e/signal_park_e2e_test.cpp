// The real program told to end without a quit: aligned, a SIGTERM, a SIGHUP,
// Ctrl-C or a closed terminal stops the telescope and parks it, and the
// next start in the same folder offers the park; not aligned, it ends as it
// always did. And a file-size limit (ulimit -f) on a save: the save is
// refused with the reason, and the program goes on.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "support/squeeze.h"
#include "support/e2e_steps.h"

namespace {

enum class End { sigterm, sighup, ctrl_c, closed_terminal };

// Ends the program as told and waits until it is gone.
void end_by(TmuxSession& t, End how) {
    const int pid = t.program_pid();
    ASSERT_GT(pid, 0);
    switch (how) {
        case End::sigterm: ASSERT_EQ(kill(pid, SIGTERM), 0); break;
        case End::sighup: ASSERT_EQ(kill(pid, SIGHUP), 0); break;
        case End::ctrl_c: t.key("C-c"); break;
        case End::closed_terminal: t.kill_pane(); break;
    }
    for (int i = 0; i < 100 && t.program_running(); ++i) usleep(50000);
    ASSERT_FALSE(t.program_running());
    if (how != End::closed_terminal) {
        EXPECT_EQ(t.exit_status(5).value_or(-1), 0);
        EXPECT_TRUE(t.wait_for("PROGRAM TERMINATED."));
        EXPECT_EQ(t.pane_format("#{alternate_on}"), "0");
    }
}
}  // namespace

TEST(SignalParkE2E, AnAlignedProgramToldToEndParksAndTheNextStartOffersIt) {
    struct Case {
        const char* what;
        End how;
    } cases[] = {
        {"SIGTERM", End::sigterm},
        {"SIGHUP", End::sighup},
        {"Ctrl-C", End::ctrl_c},
        {"the terminal closed", End::closed_terminal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TmuxSession t;
        ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
        ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
        ASSERT_TRUE(t.wait_for("Trk: On"));
        ASSERT_NO_FATAL_FAILURE(end_by(t, c.how));
        if (c.how != End::closed_terminal) {
            EXPECT_TRUE(t.wait_for("Parked: leave the telescope as it stands to resume at the next start."))
                << t.screen();
        }
        EXPECT_NE(t.settings().find("PARK_TIME="), std::string::npos) << t.settings();

        // The next start, in the same folder.
        t.start(VANTORIX_BINARY);
        ASSERT_TRUE(t.wait_for("Type name of scope"));
        t.line("e2e");
        ASSERT_TRUE(t.wait_for("No comm-link to Steplink found"));
        t.key("Enter");
        ASSERT_TRUE(t.wait_for("Has the telescope stayed exactly where it was parked")) << t.screen();
        t.type("y");
        ASSERT_TRUE(t.wait_for("Resumed from the park")) << t.screen();
        t.key("Enter");
        ASSERT_TRUE(t.wait_for("Enter Selection (or cat# to slew):"));
        EXPECT_TRUE(t.wait_for("Trk: On"));
        ASSERT_NO_FATAL_FAILURE(quit(t));
    }
}

TEST(SignalParkE2E, AProgramNotAlignedEndsWithoutAPark) {
    for (End how : {End::sigterm, End::sighup}) {
        TmuxSession t;
        ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
        ASSERT_NO_FATAL_FAILURE(end_by(t, how));
        EXPECT_EQ(t.screen().find("arked"), std::string::npos) << t.screen();
        EXPECT_EQ(t.settings().find("PARK_"), std::string::npos) << t.settings();
        // The next start asks nothing about a park.
        ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    }
}

// ulimit -f 2 (2048 bytes): the park would make VX54.INI larger, so its
// save is refused with the reason, the file stays as it was, and the
// program goes on (the limit's signal does not end it).
TEST(SignalParkE2E, AFileSizeLimitRefusesTheParkAndTheProgramGoesOn) {
    TmuxSession t;
    std::string ini = "[Link]\nLX200_PORT=0\nSTELLARIUM_PORT=0\n";
    while (ini.size() < 1800) ini += "; notes kept in the settings file .................................\n";
    t.set_settings(ini);
    t.launch_prefix = "ulimit -f 2; ";
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    const std::string before = t.settings();
    ASSERT_NE(before.find("[Scope e2e]\nLATITUDE="), std::string::npos) << "the site fits under the limit";
    t.type("5");
    ASSERT_TRUE(t.wait_for("p: park, keep the alignment for the next start"));
    t.type("p");
    ASSERT_TRUE(t.wait_for("hit return...")) << t.screen();
    EXPECT_NE(squeeze_blanks(t.screen()).find("Error# 27 saving " + t.home_dir +
                                        "/.config/vantorix/VX54.INI: File too large - hit return..."),
              std::string::npos)
        << t.screen();
    EXPECT_TRUE(t.program_running());
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("The telescope is not parked: the park was not saved.")) << t.screen();
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("Enter Selection (or cat# to slew):")) << t.screen();
    EXPECT_TRUE(t.wait_for("Trk: On")) << "the night goes on as it was";
    EXPECT_EQ(t.settings(), before);
    ASSERT_NO_FATAL_FAILURE(quit(t));
}
