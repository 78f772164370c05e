// The real program under faults from outside: the terminal shrunk below
// 80x24 and grown back in the middle of a session, and a terminating signal
// in the middle of a pan, the coarse run and a save dialogue.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <dirent.h>

#include <functional>
#include <string>
#include <vector>

#include "support/e2e_steps.h"
#include "support/tmux_driver.h"

namespace {

// Names in the working folder that begin with a dot (a temporary file of
// an unfinished save would).
std::vector<std::string> hidden_files(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n[0] == '.') out.push_back(n);
        }
        closedir(d);
    }
    return out;
}

}  // namespace

TEST(RobustE2E, ShrunkBelow80x24AndBackRestoresTheScreen) {
    TmuxSession t;
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    const std::string menu = t.screen();

    t.resize(60, 20);
    ASSERT_TRUE(t.wait_for("Vantorix needs a terminal of at least 80 columns by 24 rows."));
    EXPECT_TRUE(t.wait_for("This one is 60 by 20. Please make it larger."));
    t.type("3");  // keys while too small are refused, not taken
    t.resize(80, 24);
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    ASSERT_TRUE(t.wait_gone("Please make it larger"));
    EXPECT_EQ(t.screen(), menu);

    // In the middle of typing an entry: the typed text comes back with the
    // screen, and the entry goes on.
    t.type("3");
    ASSERT_TRUE(t.wait_for("Enter selection..."));
    t.type("2");
    ASSERT_TRUE(t.wait_for("Enter selection...2"));
    const std::string dialogue = t.screen();
    t.resize(70, 30);
    ASSERT_TRUE(t.wait_for("This one is 70 by 30."));
    t.resize(80, 24);
    ASSERT_TRUE(t.wait_gone("Please make it larger"));
    ASSERT_TRUE(t.wait_for("Enter selection...2"));
    EXPECT_EQ(t.screen(), dialogue);
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("Enter Ra (H,M):"));
    t.line("5,35");
    ASSERT_TRUE(t.wait_for("Enter Dec (D,M):"));
}

TEST(RobustE2E, TerminatingSignalEndsCleanlyInTheMiddleOfWork) {
    struct Case {
        const char* name;
        std::function<void(TmuxSession&)> reach;
    } cases[] = {
        {"manual pan",
         [](TmuxSession& t) {
             t.type("4");
             ASSERT_TRUE(t.wait_for("Hit F1 when done."));
             t.key("Right", 3);
             ASSERT_TRUE(t.wait_for("Az:   7.68"));
         }},
        {"coarse run of the azimuth calibration",
         [](TmuxSession& t) {
             t.type("1");
             ASSERT_TRUE(t.wait_for("Enter Selection:"));
             t.type("1");
             ASSERT_TRUE(t.wait_for("Enter selection..."));
             t.type("1");
             ASSERT_TRUE(t.wait_for("Hit F1 when ready."));
             t.key("F1");
             ASSERT_TRUE(t.wait_for("It is a long wait."));
         }},
        {"scope name of a save",
         [](TmuxSession& t) {
             t.type("1");
             ASSERT_TRUE(t.wait_for("Enter Selection:"));
             t.type("6");
             ASSERT_TRUE(t.wait_for("Save changes to disk? (y/n)"));
             t.type("y");
             ASSERT_TRUE(t.wait_for("Enter scope name, ie- Lakes18:"));
             t.type("E2");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmuxSession t;
        ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
        ASSERT_NO_FATAL_FAILURE(c.reach(t));
        const int pid = t.program_pid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        auto status = t.exit_status(5);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0);
        EXPECT_TRUE(t.wait_for("PROGRAM TERMINATED."));
        EXPECT_EQ(t.pane_format("#{alternate_on}"), "0");
        EXPECT_EQ(t.pane_format("#{cursor_flag}"), "1");
        EXPECT_EQ(t.read_file("E2E.CAL"), E2E_CAL);
        EXPECT_FALSE(t.file_exists("E2.CAL"));
        EXPECT_TRUE(hidden_files(t.work_dir).empty());
    }
}
