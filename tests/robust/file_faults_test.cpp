// Files that are not what they should be: a pipe, a device, a link loop or
// an unreadable file where the calibration file belongs, a settings file
// that cannot be rewritten, and catalog files of junk, of huge lines or of
// huge size. Each gives a clear message, never waits on the file, and loses
// nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "align/catalog.h"
#include "calib/cal_files.h"
#include "calib/lst_rate.h"
#include "platform/files.h"
#include "support/squeeze.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
// The iterator leaves out "." and "..", so a name with a leading dot is a real file. It throws
// when dir is no folder, so callers check first.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
}
}  // namespace

// Opening a pipe that has no writer would block and /dev/zero would never end, so the loader has
// to refuse both without reading on. The numbers are Linux errno values: 22 EINVAL for what is no
// plain file, 40 ELOOP for the link to itself, 5 EIO for the failed read.
TEST(FileFaults, CalibrationFileThatIsNoPlainFile) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* message;
    } cases[] = {
        {"a named pipe with no writer", [] { mkfifo("S.CAL", 0644); }, "Error# 22File not valid - hit return..."},
        {"a link to a device", [] { fs::create_symlink("/dev/zero", "S.CAL"); },
         "Error# 22File not valid - hit return..."},
        {"a link to itself", [] { fs::create_symlink("S.CAL", "S.CAL"); }, "Error# 40File not valid - hit return..."},
        // A plain file whose first read fails, even for root.
        {"unreadable", [] { fs::create_symlink("/proc/self/mem", "S.CAL"); },
         "Error# 5File not valid - hit return..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        Harness h(false);
        // Comes after TempWorkDir, because S.CAL is a relative name and has to land in the test's
        // own folder.
        c.make();
        set_text(h.cal.scope_name, "S.CAL");
        // A value to recognise: a load that fails must leave the calibration in memory alone,
        // which the last check of the loop confirms.
        h.cal.DSAL = 0.5;
        // Return for the message that waits. That nothing is pending afterwards shows the message
        // did wait and took it.
        h.con.line("");
        load_cal_file(h.cal, h.cal.scope_name);
        EXPECT_NE(h.con.transcript.find(c.message), std::string::npos) << h.con.transcript;
        EXPECT_EQ(h.con.pending(), 0u);
        EXPECT_DOUBLE_EQ(h.cal.DSAL, 0.5);
    }
}


TEST(FileFaults, SavesThatCannotBeDoneAreReportedAndLoseNothing) {
    // The comment alone is 1048576 characters, so the file is over the limit whatever else it
    // holds. Its setting is well formed, which leaves size as the only ground for refusal.
    const std::string big_ini = "[Settings]\nLST_TRIM=0.000100\n; " + std::string(1 << 20, 'x') + "\n";
    struct Case {
        const char* what;
        std::function<void(const TempWorkDir&)> make;
        bool settings;  // the clock trim's save, else the calibration file's
        const char* message;
    } cases[] = {
        {"calibration file is a folder", [](const TempWorkDir&) { fs::create_directory("Lakes18.CAL"); }, false,
         "Error# 21 saving Lakes18.CAL: Is a directory - hit return..."},
        {"settings file is a folder",
         [](const TempWorkDir& d) { fs::create_directories(d.ini_path()); }, true,
         ": Is a directory - hit return..."},
        {"settings folder is a file",
         [](const TempWorkDir& d) { std::ofstream(d.path + "/config") << "not a folder\n"; }, true,
         "Error# 20 saving"},
        {"settings file is a named pipe",
         [](const TempWorkDir& d) {
             // mkfifo makes no parent folders, so they have to be there first.
             fs::create_directories(d.path + "/config/vantorix");
             mkfifo(d.ini_path().c_str(), 0644);
         },
         true, "Error# 22 saving"},
        {"settings file over 1 MB",
         [&](const TempWorkDir& d) {
             fs::create_directories(d.path + "/config/vantorix");
             std::ofstream(d.ini_path()) << big_ini;
         },
         true, "Error# 27 saving"},
        {"settings write fails before its rename",
         [](const TempWorkDir& d) {
             fs::create_directories(d.path + "/config/vantorix");
             // The temporary stream closes at the end of the statement, so the text is in the file
             // before the save starts.
             std::ofstream(d.ini_path()) << "; mine\n[Settings]\nLST_TRIM=0.000100\n";
             // The hook takes any path and returns 5, EIO. It outlasts this function, and the loop
             // clears it once the save is over.
             set_atomic_write_fault([](const std::string&) { return 5; });
         },
         true, "Error# 5 saving"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        Harness h(false);
        c.make(dir);
        // Only a plain file is read here: reading the named pipe would wait for a writer. Empty
        // means there was no text to keep, and the comparison below is skipped.
        const std::string ini_before = dir.exists("config/vantorix/VX54.INI") && fs::is_regular_file(dir.ini_path())
                                           ? dir.read("config/vantorix/VX54.INI")
                                           : "";
        set_text(h.cal.scope_name, "Lakes18.CAL");
        if (c.settings) {
            h.con.line("5");  // seconds per hour
            h.con.line("");   // the message waits for Enter
            lst_rate_correction(h.cal);
        } else {
            h.con.line("");
            save_cal_file(h.cal);
        }
        // Cleared before the checks, so that the fault cannot reach the next case.
        set_atomic_write_fault(nullptr);
        // A long path breaks the message over lines at blanks.
        EXPECT_NE(squeeze_blanks(h.con.transcript).find(c.message), std::string::npos) << h.con.transcript;
        // The message must also be gone from the lower rows of the screen once Return is taken;
        // the transcript alone would not show that.
        for (int r = 17; r <= 24; ++r) EXPECT_EQ(h.con.row(r).find("hit return"), std::string::npos) << r;
        EXPECT_EQ(h.con.pending(), 0u);
        if (!ini_before.empty()) {
            EXPECT_EQ(dir.read("config/vantorix/VX54.INI"), ini_before);
        }
        // A temporary file would have a name with a leading dot. The settings folder does not
        // exist in some cases, or a plain file stands in its path, hence the test for a folder.
        for (const std::string& d : {dir.path, dir.path + "/config/vantorix"}) {
            if (!fs::is_directory(d)) continue;
            for (const std::string& n : names_in(d)) EXPECT_NE(n[0], '.') << "temporary file left: " << n;
        }
    }
}

TEST(FileFaults, BrokenUserCatalogsLoadWhatIsGoodAndNameTheRest) {
    // A fixed seed, and a generator whose sequence the C++ standard lays down, give the same junk
    // on each run, so a failure can be repeated.
    std::mt19937 rng(9);
    std::string junk(64 * 1024, '\0');
    for (char& c : junk) c = static_cast<char>(rng() & 0xFF);
    // The line that must survive: number 7, right ascension 18.6 hours, which the loader holds as
    // 18600 thousandths.
    const std::string good = "7,Kept,Lyra,Star,0.0,18.6,38.8,\n";
    // An @ in a problem stands for the test's folder, whose name is known only at run time. An
    // empty list means that problems are expected but their wording is open.
    struct Case {
        const char* what;
        std::function<void(const std::string& dir)> make;
        std::vector<std::string> problems;  // those that name USER.CSV, "" for any text
        bool kept;                          // object 7 loaded
    } cases[] = {
        {"a named pipe", [](const std::string& d) { mkfifo((d + "/USER.CSV").c_str(), 0644); },
         {"Cannot read catalog file @/USER.CSV: Invalid argument"}, false},
        {"unreadable", [](const std::string& d) { fs::create_symlink("/proc/self/mem", d + "/USER.CSV"); },
         {"Cannot read catalog file @/USER.CSV: Input/output error"}, false},
        {"binary junk, then a good line",
         [&](const std::string& d) { std::ofstream(d + "/USER.CSV", std::ios::binary) << junk << "\n" << good; },
         {}, true},
        {"a 1 MB first line", [&](const std::string& d) {
             std::ofstream(d + "/USER.CSV") << std::string(1 << 20, '9') << "\n" << good;
         },
         {"USER.CSV line 1: longer than 255 characters"}, true},
        {"over 8 MB", [&](const std::string& d) {
             std::ofstream f(d + "/USER.CSV");
             f << good;
             const std::string comment = "#" + std::string(98, 'c') + "\n";
             // Each comment line is 100 bytes, so 92160 of them make 9216000, past the 8388608 of
             // 8 MB. The good line stands first, in the part that is read.
             for (int i = 0; i < 90 * 1024; ++i) f << comment;
         },
         {"USER.CSV: larger than 8 MB; the rest was not read"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        Harness h(false);
        c.make(dir.path);
        std::vector<std::string> problems;
        load_catalogs(VANTORIX_CATALOG_DIR, dir.path, problems);
        if (c.problems.empty()) {
            // Junk gives problems with readable texts, at most twenty listed
            // and the rest counted.
            EXPECT_FALSE(problems.empty());
            EXPECT_LE(problems.size(), 21u);
            for (const std::string& p : problems) {
                EXPECT_EQ(p.rfind("USER.CSV", 0), 0u) << p;
                // Printable ASCII only: bytes of the junk quoted as they are could upset the
                // terminal.
                for (char ch : p) EXPECT_TRUE(ch >= 32 && ch < 127) << p;
            }
        } else {
            std::vector<std::string> want;
            // Taken by value, so that putting in the folder's name leaves the table as it is.
            for (std::string p : c.problems) {
                if (size_t at = p.find('@'); at != std::string::npos) p.replace(at, 1, dir.path);
                want.push_back(p);
            }
            // The whole lists are compared, so an extra problem fails too, one from the program's
            // own catalogs included.
            EXPECT_EQ(problems, want);
        }
        const std::optional<CatalogObject> o = find_catalog_object("User", 7);
        if (c.kept) {
            // ASSERT and not EXPECT, since the lines below look into the object and must not run
            // without one.
            ASSERT_TRUE(o.has_value());
            EXPECT_EQ(o->name, "Kept");
            EXPECT_EQ(o->ra_millihours, 18600);
        } else {
            EXPECT_FALSE(o.has_value());
        }
    }
}
