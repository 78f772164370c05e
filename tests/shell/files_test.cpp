// The calibration file and VX54.INI.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <vector>

#include "calib/cal_files.h"
#include "drive/mount_limits.h"
#include "platform/files.h"
#include "support/harness.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

TEST(CalFile, RoundTripAndRounding) {
    TempWorkDir dir;
    Harness h(false);
    set_text(h.cal.scope_name, "Lakes18.CAL");
    h.cal.DSAL = 0.0031;
    h.cal.DSA = 0.00123456;
    h.cal.alt_backlash = 30;
    h.cal.az_backlash = -45;
    save_cal_file(h.cal);
    EXPECT_EQ(dir.read("Lakes18.CAL"), "0.003100,0.001235,30,-45\n");
    h.cal.DSA = 0.0031;  // a second save replaces the first
    save_cal_file(h.cal);
    EXPECT_EQ(dir.read("Lakes18.CAL"), "0.003100,0.003100,30,-45\n");
    h.cal = Calibration{};
    set_text(h.cal.scope_name, "lakes18.cal");
    load_cal_file(h.cal, h.cal.scope_name);
    EXPECT_DOUBLE_EQ(h.cal.DSA, 0.0031);
    EXPECT_EQ(h.cal.az_backlash, -45);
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
        h.cal.DSAL = 9;
        h.cal.DSA = 9;
        h.cal.alt_backlash = h.cal.az_backlash = 99;
        set_text(h.cal.scope_name, "S.CAL");
        load_cal_file(h.cal, h.cal.scope_name);
        EXPECT_DOUBLE_EQ(h.cal.DSAL, c.dsal) << c.content;
        EXPECT_DOUBLE_EQ(h.cal.DSA, c.dsa) << c.content;
        EXPECT_EQ(h.cal.alt_backlash, c.altb) << c.content;
        EXPECT_EQ(h.cal.az_backlash, c.azb) << c.content;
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
        set_text(h.cal.scope_name, c.name);
        load_cal_file(h.cal, h.cal.scope_name);
        EXPECT_NE(h.con.transcript.find(c.message), std::string::npos) << c.name;
    }
    // A 1 MB first line is read no further than its start: no crash, and
    // the absurd factor it starts with is not taken.
    h.cal.DSAL = 0.5;
    set_text(h.cal.scope_name, "big.CAL");
    load_cal_file(h.cal, h.cal.scope_name);
    EXPECT_EQ(h.cal.DSAL, 0.5);
}

TEST(CalFile, FailedSaveIsReportedAndTheOldFileStays) {
    TempWorkDir dir;
    Harness h(false);
    dir.write("T.CAL", "0.001000,0.002000,30,45\n");
    set_text(h.cal.scope_name, "T.CAL");
    h.cal.DSAL = 5;
    set_atomic_write_fault([](const std::string&) { return 28; });  // ENOSPC between sync and rename
    h.con.line("");
    save_cal_file(h.cal);
    set_atomic_write_fault(nullptr);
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
    set_text(h.cal.scope_name, "T.CAL");
    h.con.line("");
    const int found = run_unprivileged([&] {
        save_cal_file(h.cal);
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
    set_text(h.cal.scope_name, "G.CAL");
    h.cal.DSAL = 0.0031;
    save_cal_file(h.cal);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(dir.read("G.CAL"), "0.003100,0.000000,0,0\n");
}

TEST(Settings, TrimRoundTripKeepsTheRestOfTheFile) {
    TempWorkDir dir;
    Harness h(false);
    make_dirs(dir.path + "/config/vantorix");
    std::ofstream(dir.ini_path()) << "; my notes\n[Link]\nADDRESS=0.0.0.0\n\n[settings]\nOTHER=1\nlst_trim=0.1\n[Tail]\nX=2\n";
    h.cal.lst_trim = -10.0 / 3600;
    save_settings(h.cal);
    std::ifstream f(dir.ini_path());
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), "; my notes\n[Link]\nADDRESS=0.0.0.0\n\n[settings]\nOTHER=1\nlst_trim=-0.002778\n[Tail]\nX=2\n");
    h.cal.lst_trim = 0;
    load_settings(h.cal);
    EXPECT_DOUBLE_EQ(h.cal.lst_trim, -0.002778);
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
    h.cal.lst_trim = 0.25;
    load_settings(h.cal);
    EXPECT_DOUBLE_EQ(h.cal.lst_trim, 0.25);
}

TEST(Settings, WrittenWhereXdgSays) {
    TempWorkDir dir;
    Harness h(false);
    h.cal.lst_trim = 10.0 / 3600;
    save_settings(h.cal);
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
    set_text(h.cal.scope_name, "T.CAL");
    h.cal.DSA = 0.5;
    save_cal_file(h.cal);
    struct stat st;
    ASSERT_EQ(lstat("T.CAL", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.read("real/T.CAL"), "0.000000,0.500000,0,0\n");
}

namespace {
// The names in the working folder that start with a dot: what a save may
// have left behind.
std::vector<std::string> dot_files() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename().string()[0] == '.') out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

ino_t inode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What a save of T.CAL with DSA 0.5 writes.
const char* const SAVED_T = "0.000000,0.500000,0,0\n";
const char* const OLD_T = "0.001000,0.002000,30,45\nthe rest of an older, longer file\n";
}  // namespace

// A calibration the user made read-only stays as it was, also for root: the
// save says so and writes nothing, through a link too. A file with any write
// bit is saved as always.
TEST(CalFile, ReadOnlyFileIsNotReplaced) {
    struct Case {
        const char* what;
        mode_t mode;
        bool link;  // T.CAL is a link to the real file
        bool refused;
    } cases[] = {
        {"read-only for all", 0444, false, true},
        {"read-only for the owner alone", 0400, false, true},
        {"no permissions at all", 0000, false, true},
        {"read-only, through a link", 0444, true, true},
        {"writable by the group only", 0464, false, false},
        {"writable", 0644, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        Harness h(false);
        dir.write("real.CAL", OLD_T);
        if (c.link) ASSERT_EQ(symlink("real.CAL", "T.CAL"), 0);
        else std::filesystem::rename("real.CAL", "T.CAL");
        const std::string file = c.link ? "real.CAL" : "T.CAL";
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        const ino_t before = inode_of(file);
        set_text(h.cal.scope_name, "T.CAL");
        h.cal.DSA = 0.5;
        h.con.line("");
        save_cal_file(h.cal);
        chmod(file.c_str(), 0644);
        if (c.refused) {
            EXPECT_NE(h.con.transcript.find("Error# 13 saving T.CAL: the file is read-only - hit return..."),
                      std::string::npos)
                << h.con.transcript;
            EXPECT_EQ(dir.read(file), OLD_T);
            EXPECT_EQ(inode_of(file), before);
            EXPECT_EQ(h.con.pending(), 0u);  // the message waited for Return
        } else {
            EXPECT_EQ(h.con.transcript.find("Error#"), std::string::npos) << h.con.transcript;
            EXPECT_EQ(dir.read(file), SAVED_T);
        }
        EXPECT_TRUE(dot_files().empty());
    }
}

// Permissions as a user meets them (the body runs as nobody when the tests
// run as root). A folder that takes no new file still saves a calibration
// the user may write, in place; with no such file the save is refused.
TEST(CalFile, SaveIntoAFolderThatTakesNoNewFile) {
    struct Case {
        const char* what;
        const char* existing;  // the old T.CAL, or null for none
        mode_t file_mode;
        const char* expected_message;  // "" for a save without error
        const char* content_after;     // null: no T.CAL after
    } cases[] = {
        {"a writable file, longer than the new record", OLD_T, 0666, "", SAVED_T},
        {"no file yet", nullptr, 0, "Error# 13 saving T.CAL: Permission denied - hit return...", nullptr},
        {"a file only its owner may write", OLD_T, 0600, "Error# 13 saving T.CAL: Permission denied - hit return...",
         OLD_T},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // As root the file is not the unprivileged user's, so 0600 shuts
        // that user out; a user cannot give a file away to try the same.
        if (geteuid() != 0 && c.file_mode == 0600) continue;
        TempWorkDir dir;
        if (c.existing) {
            dir.write("T.CAL", c.existing);
            ASSERT_EQ(chmod("T.CAL", c.file_mode), 0);
        }
        const ino_t before = inode_of("T.CAL");
        // The copy kept while the file is written in place goes to the
        // user's own state folder.
        ASSERT_TRUE(make_own_dir_of_unprivileged(dir.path + "/state"));
        ASSERT_EQ(chmod(".", 0555), 0);
        const std::string message = c.expected_message;
        int status = run_unprivileged([&] {
            Harness h(false);
            set_text(h.cal.scope_name, "T.CAL");
            h.cal.DSA = 0.5;
            h.con.line("");
            save_cal_file(h.cal);
            if (message.empty()) return h.con.transcript.find("Error#") == std::string::npos ? 0 : 1;
            return h.con.transcript.find(message) != std::string::npos ? 0 : 2;
        });
        chmod(".", 0755);
        EXPECT_EQ(status, 0);
        if (c.content_after) {
            EXPECT_EQ(dir.read("T.CAL"), c.content_after);
            EXPECT_EQ(inode_of("T.CAL"), before);  // the same file, written where it stands
        } else {
            EXPECT_FALSE(dir.exists("T.CAL"));
        }
        EXPECT_TRUE(dot_files().empty());
        EXPECT_TRUE(list_files(dir.state_path()).empty()) << "the copy of the old text is left";
    }
}

// Temporary files of a save that was cut short (".NAME.XXXXXX") go at the
// next save of that file; anything else starting with a dot stays.
TEST(CalFile, NextSaveRemovesWhatAnInterruptedSaveLeft) {
    TempWorkDir dir;
    Harness h(false);
    dir.write("T.CAL", OLD_T);
    for (const char* n : {".T.CAL.a1B2c3", ".T.CAL.XXXXXX", ".T.CAL.000000"}) dir.write(n, "0.1,0.2,3,");
    const std::vector<std::string> kept = {".OTHER.CAL.a1B2c3", ".T.CAL.notes", ".T.CAL.a1-2c3", ".T.CAL.a1B2c3d"};
    for (const std::string& n : kept) dir.write(n, "mine\n");
    set_text(h.cal.scope_name, "T.CAL");
    h.cal.DSA = 0.5;
    save_cal_file(h.cal);
    EXPECT_EQ(dir.read("T.CAL"), SAVED_T);
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dot_files(), expected);
}

// VX54.INI as editors leave it: a UTF-8 byte-order mark, comments after
// values in any section.
TEST(Settings, ByteOrderMarkAndCommentsAfterValues) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Get {
        std::string text, section, key, value;
    } gets[] = {
        {bom + "[Settings]\nLST_TRIM=0.5\n", "Settings", "LST_TRIM", "0.5"},
        {"[Settings]\nLST_TRIM=0.002 ; summer\n", "Settings", "LST_TRIM", "0.002"},
        {"[Settings]\nLST_TRIM=0.002\t# summer\n", "Settings", "LST_TRIM", "0.002"},
        {"[Link]\nADDRESS=0.0.0.0   ; the phone\n", "Link", "ADDRESS", "0.0.0.0"},
        {"[Link]\nLX200_PORT = 4030 #4031 was taken\n", "Link", "LX200_PORT", "4030"},
        {"[Settings] ; mine\nLST_TRIM=1\n", "Settings", "LST_TRIM", "1"},
        // Not comments: no blank before the mark, or inside quotes.
        {"[Settings]\nLST_TRIM=0.002;summer\n", "Settings", "LST_TRIM", "0.002;summer"},
        {"[Link]\nADDRESS=\"a ; b\" ; c\n", "Link", "ADDRESS", "a ; b"},
        {"[Settings]\nLST_TRIM= ; nothing yet\n", "Settings", "LST_TRIM", ""},
        // A mark in the middle of the file is no byte-order mark.
        {"[A]\n" + bom + "[Settings]\nLST_TRIM=1\n", "Settings", "LST_TRIM", ""},
    };
    for (const Get& g : gets) EXPECT_EQ(ini_get(g.text, g.section, g.key), g.value) << g.text;

    struct Set {
        std::string text, key, value, out;
    } sets[] = {
        {bom + "[Settings]\nLST_TRIM=0.5\n", "LST_TRIM", "1", bom + "[Settings]\nLST_TRIM=1\n"},
        {bom, "LST_TRIM", "1", bom + "[Settings]\nLST_TRIM=1\n"},
        {bom + "[Settings]\r\nA=1 ; a\r\n", "LST_TRIM", "2", bom + "[Settings]\r\nA=1 ; a\r\nLST_TRIM=2\r\n"},
        {"[Settings]\nlst_trim = 0.1   ; summer\nB=2 # b\n", "LST_TRIM", "-0.002778",
         "[Settings]\nlst_trim=-0.002778   ; summer\nB=2 # b\n"},
        {"[Settings]\nLST_TRIM=0.1\t#x ; y\n", "LST_TRIM", "2", "[Settings]\nLST_TRIM=2\t#x ; y\n"},
    };
    for (const Set& s : sets) EXPECT_EQ(ini_set(s.text, "Settings", s.key, s.value), s.out) << s.text;
}

// The same through the file: the trim is read past the mark and the
// comment, and a save keeps both.
TEST(Settings, TrimFileWithMarkAndCommentRoundTrips) {
    TempWorkDir dir;
    Harness h(false);
    make_dirs(dir.path + "/config/vantorix");
    std::ofstream(dir.ini_path()) << "\xEF\xBB\xBF[Settings]\nLST_TRIM=0.002 ; summer\n";
    load_settings(h.cal);
    EXPECT_DOUBLE_EQ(h.cal.lst_trim, 0.002);
    h.cal.lst_trim = 0.003;
    save_settings(h.cal);
    std::ifstream f(dir.ini_path());
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), "\xEF\xBB\xBF[Settings]\nLST_TRIM=0.003000 ; summer\n");
}

TEST(Settings, SkySection) {
    struct Case {
        const char* ini;
        bool refraction;
        double pressure, temperature;
    } cases[] = {
        {"", true, 1010, 10},
        {"[Sky]\nPRESSURE_HPA=850\nTEMPERATURE_C=-5.5\nREFRACTION=1\n", true, 850, -5.5},
        {"[sky]\nrefraction = 0\n", false, 1010, 10},
        // Out of limits, malformed or in another section: ignored.
        {"[Sky]\nPRESSURE_HPA=5000\nTEMPERATURE_C=99\nREFRACTION=yes\n", true, 1010, 10},
        {"[Sky]\nPRESSURE_HPA=abc\nTEMPERATURE_C=nan\n", true, 1010, 10},
        {"[Settings]\nPRESSURE_HPA=900\nREFRACTION=0\n", true, 1010, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        TempWorkDir dir;
        Harness h(false);
        set_sky_settings(SkySettings{});
        make_dirs(dir.path + "/config/vantorix");
        std::ofstream(dir.ini_path()) << c.ini;
        load_settings(h.cal);
        const SkySettings s = sky_settings();
        EXPECT_EQ(s.refraction, c.refraction);
        EXPECT_EQ(s.pressure_hpa, c.pressure);
        EXPECT_EQ(s.temperature_c, c.temperature);
        EXPECT_TRUE(s.apparent);
    }
}

// The mount's limits from [Settings]: a value the setting does not take
// leaves the default and is told, with what stands instead.
TEST(Settings, MountLimits) {
    struct Case {
        const char* ini;
        double lowest;
        bool guard;
        const char* told;  // "" when everything was taken
    } cases[] = {
        {"", 0, true, ""},
        {"[Settings]\nLOWEST_ALT_DEG=12.5\nCORD_WRAP_GUARD=0\n", 12.5, false, ""},
        {"[settings]\nlowest_alt_deg = -5 ; the hillside\ncord_wrap_guard=1\n", -5, true, ""},
        {"[Sky]\nLOWEST_ALT_DEG=20\nCORD_WRAP_GUARD=0\n", 0, true, ""},
        {"[Settings]\nLOWEST_ALT_DEG=85\n", 0, true,
         "VX54.INI: LOWEST_ALT_DEG=85 is not a number from -30 to 80.\nThe lowest altitude stays 0 degrees.\n"},
        {"[Settings]\nLOWEST_ALT_DEG=10 or so\n", 0, true,
         "VX54.INI: LOWEST_ALT_DEG=10 or so is not a number from -30 to 80.\nThe lowest altitude stays 0 degrees.\n"},
        {"[Settings]\nLOWEST_ALT_DEG=\nCORD_WRAP_GUARD=off\n", 0, true,
         "VX54.INI: LOWEST_ALT_DEG= is not a number from -30 to 80.\nThe lowest altitude stays 0 degrees.\n"
         "VX54.INI: CORD_WRAP_GUARD=off is neither 1 nor 0.\nThe cord-wrap guard stays on.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        Harness h(false);
        EXPECT_EQ(load_limit_settings(c.ini), c.told);
        EXPECT_EQ(lowest_alt(), c.lowest);
        EXPECT_EQ(cord_wrap_guard(), c.guard);
    }
    // At start, from the file.
    TempWorkDir dir;
    Harness h(false);
    make_dirs(dir.path + "/config/vantorix");
    std::ofstream(dir.ini_path()) << "[Settings]\nLOWEST_ALT_DEG=7\nCORD_WRAP_GUARD=0\n";
    EXPECT_EQ(load_limit_setting(), "");
    EXPECT_EQ(lowest_alt(), 7);
    EXPECT_FALSE(cord_wrap_guard());
}
