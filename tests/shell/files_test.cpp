// The calibration file and VX54.INI.
#include <gtest/gtest.h>

#include <clocale>
#include <sys/stat.h>

#include "calib/cal_files.h"
#include "platform/files.h"
#include "support/harness.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

TEST(CalFile, RoundTripAndRounding) {
    TempWorkDir dir;
    Harness h(false);
    set_text(ms.scope_name, "Lakes18.CAL");
    ms.DSAL = 0.0031;
    ms.DSA = 0.00123456;
    ms.alt_backlash = 30;
    ms.az_backlash = -45;
    save_cal_file();
    EXPECT_EQ(dir.read("Lakes18.CAL"), "0.003100,0.001235,30,-45\n");
    ms.DSA = 0.0031;  // a second save replaces the first
    save_cal_file();
    EXPECT_EQ(dir.read("Lakes18.CAL"), "0.003100,0.003100,30,-45\n");
    reset_mount_state();
    set_text(ms.scope_name, "lakes18.cal");
    load_cal_file();
    EXPECT_DOUBLE_EQ(ms.DSA, 0.0031);
    EXPECT_EQ(ms.az_backlash, -45);
}

TEST(CalFile, Records) {
    struct Case {
        const char* content;
        double dsal, dsa;
        int altb, azb;
    } cases[] = {
        {"0.003100,0.001200,30,45\r\n", 0.0031, 0.0012, 30, 45},
        {"0.5,0.25,1,2\nline two\n", 0.5, 0.25, 1, 2},
        {"0.003100,0.001200,30\n", 0.0031, 0.0012, 30, 99},  // fourth value missing
        {"0.003100;0.001200,30,45\n", 0.0031, 9, 99, 99},    // stops at the first bad comma
        {"", 9, 9, 99, 99},
        {"nan,inf,1,2\n", 9, 9, 99, 99},
        {"\x01\x02\xff\xfe binary", 9, 9, 99, 99},
        // Values no mount can have stop the read like a malformed field.
        {"-0.001,0.002,1,2\n", 9, 9, 99, 99},
        {"0.001,1e-12,1,2\n", 0.001, 9, 99, 99},
        {"0.001,0.002,2000000000,2\n", 0.001, 0.002, 99, 99},
        {"0.001,0.002,5,-100001\n", 0.001, 0.002, 5, 99},
    };
    for (const auto& c : cases) {
        TempWorkDir dir;
        Harness h(false);
        dir.write("S.CAL", c.content);
        ms.DSAL = 9;
        ms.DSA = 9;
        ms.alt_backlash = ms.az_backlash = 99;
        set_text(ms.scope_name, "S.CAL");
        load_cal_file();
        EXPECT_DOUBLE_EQ(ms.DSAL, c.dsal) << c.content;
        EXPECT_DOUBLE_EQ(ms.DSA, c.dsa) << c.content;
        EXPECT_EQ(ms.alt_backlash, c.altb) << c.content;
        EXPECT_EQ(ms.az_backlash, c.azb) << c.content;
        EXPECT_EQ(h.con.transcript.find("Error#"), std::string::npos);
    }
}

TEST(CalFile, UnusableFilesAreReported) {
    TempWorkDir dir;
    Harness h(false);
    mkdir("D.CAL", 0755);
    dir.write("big.CAL", std::string(1 << 20, '1') + ",2,3,4\n");
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {{"missing.CAL", "Error# 2File not valid - hit return..."},
                 {"D.CAL", "Error# 21File not valid - hit return..."}};
    for (const auto& c : cases) {
        h.con.transcript.clear();
        h.con.line("");
        set_text(ms.scope_name, c.name);
        load_cal_file();
        EXPECT_NE(h.con.transcript.find(c.message), std::string::npos) << c.name;
    }
    // A 1 MB first line is read no further than its start: no crash, and
    // the absurd factor it starts with is not taken.
    ms.DSAL = 0.5;
    set_text(ms.scope_name, "big.CAL");
    load_cal_file();
    EXPECT_EQ(ms.DSAL, 0.5);
}

TEST(CalFile, FailedSaveIsReportedAndTheOldFileStays) {
    TempWorkDir dir;
    Harness h(false);
    dir.write("T.CAL", "0.001000,0.002000,30,45\n");
    set_text(ms.scope_name, "T.CAL");
    ms.DSAL = 5;
    g_atomic_write_fault = [](const std::string&) { return 28; };  // ENOSPC between sync and rename
    h.con.line("");
    save_cal_file();
    g_atomic_write_fault = nullptr;
    EXPECT_NE(h.con.transcript.find("Error# 28 saving T.CAL: No space left on device - hit return..."),
              std::string::npos);
    EXPECT_EQ(dir.read("T.CAL"), "0.001000,0.002000,30,45\n");
    EXPECT_EQ(h.con.pending(), 0u);  // the message waited for Return
    // No temporary file is left behind.
    EXPECT_EQ(list_files(".").size(), 1u);
}

TEST(CalFile, SaveIntoAReadOnlyFolderIsReported) {
    TempWorkDir dir;
    Harness h(false);
    // Readable and searchable, not writable: as root the save runs as an
    // ordinary user, who meets the permission error.
    chmod(".", 0555);
    set_text(ms.scope_name, "T.CAL");
    h.con.line("");
    const int found = run_unprivileged([&] {
        save_cal_file();
        return h.con.transcript.find("Error# 13 saving T.CAL") != std::string::npos ? 0 : 1;
    });
    chmod(".", 0755);
    EXPECT_EQ(found, 0) << "no permission error reported, or the save could not run";
    EXPECT_FALSE(dir.exists("T.CAL"));
}

TEST(CalFile, NumbersUseAPointInAnyLocale) {
    TempWorkDir dir;
    Harness h(false);
    const char* old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    // tools/deps.sh generates this locale when it runs as root.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale here";
    set_text(ms.scope_name, "G.CAL");
    ms.DSAL = 0.0031;
    save_cal_file();
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(dir.read("G.CAL"), "0.003100,0.000000,0,0\n");
}

TEST(Settings, TrimRoundTripKeepsTheRestOfTheFile) {
    TempWorkDir dir;
    Harness h(false);
    make_dirs(dir.path + "/config/vantorix");
    std::ofstream(dir.ini_path()) << "; my notes\n[Link]\nADDRESS=0.0.0.0\n\n[settings]\nOTHER=1\nlst_trim=0.1\n[Tail]\nX=2\n";
    ms.lst_trim = -10.0 / 3600;
    save_settings();
    std::ifstream f(dir.ini_path());
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), "; my notes\n[Link]\nADDRESS=0.0.0.0\n\n[settings]\nOTHER=1\nlst_trim=-0.002778\n[Tail]\nX=2\n");
    ms.lst_trim = 0;
    load_settings();
    EXPECT_DOUBLE_EQ(ms.lst_trim, -0.002778);
}

TEST(Settings, IniText) {
    EXPECT_EQ(ini_set("", "Settings", "LST_TRIM", "0.002778"), "[Settings]\nLST_TRIM=0.002778\n");
    EXPECT_EQ(ini_set("[A]\r\nk=v\r\n", "Settings", "LST_TRIM", "1"), "[A]\r\nk=v\r\n\r\n[Settings]\r\nLST_TRIM=1\r\n");
    EXPECT_EQ(ini_set("[Settings]\nA=1\n\n[B]\n", "Settings", "LST_TRIM", "2"), "[Settings]\nA=1\nLST_TRIM=2\n\n[B]\n");
    bool found;
    EXPECT_EQ(ini_get("[Settings]\n LST_TRIM = 0.5 \n", "Settings", "LST_TRIM", &found), "0.5");
    EXPECT_TRUE(found);
    EXPECT_EQ(ini_get("[Other]\nLST_TRIM=1\n", "Settings", "LST_TRIM", &found), "");
    EXPECT_FALSE(found);
    // Malformed text reads as nothing, never as a crash.
    EXPECT_EQ(ini_get("[Settings\n=\n[]\nLST_TRIM\n\x01\xff", "Settings", "LST_TRIM"), "");
    EXPECT_EQ(ini_get("[Settings]\nLST_TRIM=" + std::string(100, '9'), "Settings", "LST_TRIM").size(), 31u);
}

TEST(Settings, MalformedValueLeavesTheTrim) {
    TempWorkDir dir;
    Harness h(false);
    make_dirs(dir.path + "/config/vantorix");
    std::ofstream(dir.ini_path()) << "[Settings]\nLST_TRIM=abc\n";
    ms.lst_trim = 0.25;
    load_settings();
    EXPECT_DOUBLE_EQ(ms.lst_trim, 0.25);
}

TEST(Settings, WrittenWhereXdgSays) {
    TempWorkDir dir;
    Harness h(false);
    ms.lst_trim = 10.0 / 3600;
    save_settings();
    std::ifstream f(dir.ini_path());
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), "[Settings]\nLST_TRIM=0.002778\n");
}

TEST(CalFile, SaveThroughASymbolicLinkKeepsTheLink) {
    TempWorkDir dir;
    Harness h(false);
    make_dirs(dir.path + "/real");
    std::ofstream(dir.path + "/real/T.CAL") << "old\n";
    ASSERT_EQ(symlink("real/T.CAL", "T.CAL"), 0);
    set_text(ms.scope_name, "T.CAL");
    ms.DSA = 0.5;
    save_cal_file();
    struct stat st;
    ASSERT_EQ(lstat("T.CAL", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.read("real/T.CAL"), "0.000000,0.500000,0,0\n");
}
