// The night's log from the real program, offline: gotos and a star centred
// for the pointing model are kept as they happen, l adds a note, x exports
// the night as OpenAstronomyLog XML that xmllint validates against the
// schema, and a SIGKILL in the middle of the night loses no record written
// before it.
#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <sstream>

#include "support/e2e_steps.h"

namespace {
const std::string SCHEMA = std::string(VANTORIX_SOURCE_DIR) + "/tests/log/oal21/oal21.xsd";

// The log's file: the only NIGHT-*.LOG in the working folder.
std::string log_name(const TmuxSession& t) {
    return run_command("cd '" + t.work_dir + "' && ls NIGHT-*.LOG 2>/dev/null | head -1 | tr -d '\\n'");
}

std::vector<std::string> record_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        if (!l.empty() && l[0] != '#') out.push_back(l);
    return out;
}

// A catalog goto; the panel shows the object once it is done.
void goto_object(TmuxSession& t, const std::string& entry, const std::string& panel) {
    t.line(entry);
    ASSERT_TRUE(t.wait_for(panel, 10));
    ASSERT_TRUE(t.wait_for("Enter Selection (or cat# to slew):", 10));
}

void add_note(TmuxSession& t, const std::string& on, const std::string& text, int record) {
    t.type("l");
    ASSERT_TRUE(t.wait_for("THE LOG OF THE NIGHT: NIGHT-"));
    ASSERT_TRUE(t.wait_for(on + ", Enter alone: none:"));
    t.line(text);
    ASSERT_TRUE(t.wait_for("The note is record " + std::to_string(record) + "."));
    ASSERT_TRUE(t.wait_for("x: export the night as OpenAstronomyLog XML"));
}
}  // namespace

TEST(NightLogE2E, LAddsANoteAndTheExportValidates) {
    TmuxSession t;
    t.set_settings(t.settings() +
                   "\n[Log]\nOBSERVER_NAME=Ada & Co\nOBSERVER_SURNAME=<Lovelace>\nSITE_NAME=Dark Hill\n");
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    ASSERT_TRUE(t.wait_for("l. A note in the night's log."));
    ASSERT_NO_FATAL_FAILURE(goto_object(t, "m57", "Nam: Ring Nebula"));
    ASSERT_NO_FATAL_FAILURE(add_note(t, "Note on 1 (M 57)", "seeing 3/5, arms hinted", 2));
    EXPECT_TRUE(t.wait_for("note  on 1: seeing 3/5, arms hinted"));
    t.type("x");
    ASSERT_TRUE(t.wait_for("1 observation written to NIGHT-"));
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));

    std::string xml_name = log_name(t);
    ASSERT_FALSE(xml_name.empty());
    xml_name.replace(xml_name.size() - 4, 4, ".XML");
    ASSERT_TRUE(t.file_exists(xml_name));
    const std::string verdict = run_command("cd '" + t.work_dir + "' && xmllint --noout --nonet --schema '" +
                                            SCHEMA + "' '" + xml_name + "' 2>&1; echo rc=$?");
    EXPECT_NE(verdict.find("validates"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("rc=0"), std::string::npos) << verdict;
    const std::string xml = t.read_file(xml_name);
    EXPECT_NE(xml.find("<name>Ada &amp; Co</name><surname>&lt;Lovelace&gt;</surname>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<name>Dark Hill</name>"), std::string::npos);
    EXPECT_NE(xml.find("<name>M 57</name><alias>NGC 6720</alias><alias>Ring Nebula</alias>"), std::string::npos);
    EXPECT_NE(xml.find("seeing 3/5, arms hinted"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(quit(t));
}

TEST(NightLogE2E, EveryRecordWrittenBeforeASigkillReadsBackWhole) {
    TmuxSession t;
    const std::string fresh_settings = t.settings();
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    ASSERT_NO_FATAL_FAILURE(goto_object(t, "m13", "Nam: Hercules Globular"));
    ASSERT_NO_FATAL_FAILURE(add_note(t, "Note on 1 (M 13)", "resolved to the core", 2));
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    // Deneb centred for the pointing model is a record of its own.
    t.type("a");
    ASSERT_TRUE(t.wait_for("Select:"));
    t.line("18");
    ASSERT_TRUE(t.wait_for("Hit F1 when done.", 10));
    t.key("F1");
    ASSERT_TRUE(t.wait_for("POINTING MODEL: 3 points", 10));
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    ASSERT_NO_FATAL_FAILURE(goto_object(t, "m92", "Nam: M 92 (NGC 6341)"));

    const int pid = t.program_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    for (int i = 0; i < 50 && t.program_running(); ++i) usleep(100000);
    ASSERT_FALSE(t.program_running());

    const std::string name = log_name(t);
    ASSERT_FALSE(name.empty());
    const std::vector<std::string> lines = record_lines(t.read_file(name));
    ASSERT_EQ(lines.size(), 4u) << t.read_file(name);
    const std::regex record("([0-9]+)\t[0-9-]{10}T[0-9:]{8}Z\t(goto|model|note)\t.*\tcrc=[0-9a-f]{8}");
    const char* kinds[] = {"goto", "note", "model", "goto"};
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, record)) << lines[i];
        EXPECT_EQ(m[1], std::to_string(i + 1));
        EXPECT_EQ(m[2], kinds[i]);
    }
    EXPECT_NE(lines[0].find("object=M 13"), std::string::npos);
    EXPECT_NE(lines[1].find("on=1\ttext=resolved to the core"), std::string::npos);
    EXPECT_NE(lines[2].find("object=Deneb"), std::string::npos);
    EXPECT_NE(lines[3].find("object=M 92"), std::string::npos);

    // The next start the same night reads the log whole and goes on with it
    // (aligned as on a new site, so that the alignment's steps are the same).
    t.set_settings(fresh_settings);
    t.start(VANTORIX_BINARY);
    ASSERT_NO_FATAL_FAILURE(to_main_menu(t, "e2e", false));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    ASSERT_NO_FATAL_FAILURE(add_note(t, "Note on 4 (M 92)", "after the kill", 5));
    const std::string screen = t.screen();
    EXPECT_NE(screen.find(name + ", 5 records"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("damaged"), std::string::npos) << screen;
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    ASSERT_NO_FATAL_FAILURE(quit(t));
}
