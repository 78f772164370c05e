// The night's log: its records as lines and back, damaged lines told apart,
// the appends that survive a kill, a full disk that loses nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "align/catalog.h"
#include "log/catalog_numbers.h"
#include "log/night_log.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

CatalogObject ring_nebula() {
    CatalogObject o;
    o.catalog = "M";
    o.number = 57;
    o.name = "Ring Nebula";
    o.constellation = "Lyra";
    o.description = "Planetary nebula";
    o.mag_tenths = 88;
    o.ra_hours = 18.893058;
    o.dec_deg = 33.02858;
    return o;
}

LogRecord sample_goto() {
    LogRecord r = goto_record(Target::catalog(ring_nebula()), 63.21, 85.4, "Lakes18", "2027-03-01T21:04:05Z");
    r.number = 3;
    return r;
}
}  // namespace

TEST(NightLogRecord, EveryFieldComesBackFromItsLine) {
    const LogRecord r = sample_goto();
    const std::string line = format_log_line(r);
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    std::string problem;
    const std::optional<LogRecord> back = parse_log_line(std::string_view(line).substr(0, line.size() - 1), problem);
    ASSERT_TRUE(back) << problem;
    EXPECT_EQ(back->number, 3);
    EXPECT_EQ(back->utc, "2027-03-01T21:04:05Z");
    EXPECT_EQ(back->kind, LogKind::GOTO);
    EXPECT_EQ(back->object, "M 57");
    EXPECT_EQ(back->name, "Ring Nebula");
    EXPECT_EQ(back->catalog, "M");
    EXPECT_EQ(back->catalog_number, 57);
    EXPECT_EQ(back->type, "Planetary nebula");
    EXPECT_EQ(back->constellation, "Lyra");
    EXPECT_NEAR(back->magnitude.value_or(0), 8.8, 1e-9);
    EXPECT_NEAR(back->ra_hours.value_or(0), 18.893058, 1e-9);
    EXPECT_NEAR(back->dec_deg.value_or(0), 33.02858, 1e-9);
    EXPECT_NEAR(back->alt_deg.value_or(0), 63.21, 1e-9);
    EXPECT_NEAR(back->az_deg.value_or(0), 85.40, 1e-9);
    EXPECT_EQ(back->scope, "Lakes18");
}

// What the user types and the scope's name may hold anything: each text
// stays on one line and comes back byte for byte.
TEST(NightLogRecord, NoteTextsComeBackByteForByte) {
    const std::string texts[] = {
        "seeing 3/5, arms hinted",
        "tab\there, new\nline, return\r, backslash \\ and \\t as typed",
        std::string("nul \0 bell \a escape \x1b del \x7f", 27),
        "crc=00000000\tcrc=ffffffff",
        "d\xc3\xa9j\xc3\xa0 vu \xff\xfe (not UTF-8)",
        std::string(NOTE_MOST_CHARS, 'x'),
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        LogRecord r = note_record(12, text, "scope\twith tab", "2027-03-01T23:59:59Z");
        r.number = 13;
        const std::string line = format_log_line(r);
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        EXPECT_EQ(line.find('\r'), std::string::npos);
        std::string problem;
        const auto back = parse_log_line(std::string_view(line).substr(0, line.size() - 1), problem);
        ASSERT_TRUE(back) << problem;
        EXPECT_EQ(back->kind, LogKind::NOTE);
        EXPECT_EQ(back->refers_to, 12);
        EXPECT_EQ(back->text, text);
        EXPECT_EQ(back->scope, "scope\twith tab");
    }
}

TEST(NightLogRecord, TargetsOfEveryKindAreNamed) {
    const LogRecord j = goto_record(Target::j2000(5.5880, -5.3911), 30, 180, "s", "t");
    EXPECT_EQ(j.object, "RA 05:35.3 Dec -05:23");
    EXPECT_TRUE(j.ra_hours && j.dec_deg);
    EXPECT_TRUE(j.catalog.empty());
    const LogRecord a = goto_record(Target::altaz(45, 200.5), 45, 200.5, "s", "t");
    EXPECT_EQ(a.object, "Alt 45.00 Az 200.50");
    EXPECT_FALSE(a.ra_hours);
    // A name that is the designation itself is not said twice; a magnitude
    // nobody gives is left out.
    CatalogObject k;
    k.catalog = "King";
    k.number = 1;
    k.name = "King 1";
    k.mag_tenths = 999;
    const LogRecord c = goto_record(Target::catalog(k), 50, 10, "s", "t");
    EXPECT_EQ(c.object, "King 1");
    EXPECT_EQ(c.name, "");
    EXPECT_FALSE(c.magnitude);
    // A target of another kind that carries a name (a named star, a body)
    // is kept by its name.
    Target named = Target::j2000(19.512, 27.96);
    named.object.name = "Albireo";
    const LogRecord n = goto_record(named, 50, 10, "s", "t");
    EXPECT_EQ(n.object, "Albireo");
    EXPECT_NEAR(n.ra_hours.value_or(0), 19.512, 1e-9);
}

TEST(NightLogRecord, APlaceThatIsNoNumberIsLeftOutAndTheLineStillReads) {
    LogRecord r = goto_record(Target::j2000(NAN, INFINITY), NAN, -INFINITY, "s", "2027-03-01T21:04:05Z");
    r.number = 1;
    const std::string line = format_log_line(r);
    std::string problem;
    const auto back = parse_log_line(std::string_view(line).substr(0, line.size() - 1), problem);
    ASSERT_TRUE(back) << problem << "\n" << line;
    EXPECT_FALSE(back->alt_deg);
    EXPECT_FALSE(back->ra_hours);
}

// A line cut anywhere (a write the power took) or changed reads as damaged,
// never as another record.
TEST(NightLogRecord, ACutOrChangedLineIsDamaged) {
    const std::string whole = format_log_line(sample_goto());
    const std::string_view line(whole.data(), whole.size() - 1);
    for (size_t n = 0; n < line.size(); ++n) {
        std::string problem;
        EXPECT_FALSE(parse_log_line(line.substr(0, n), problem)) << n;
        EXPECT_FALSE(problem.empty());
    }
    struct Case {
        const char* what;
        std::string from, to;
    } cases[] = {
        {"a digit of the altitude", "alt=63.21", "alt=63.22"},
        {"the kind", "\tgoto\t", "\tgoto!\t"},
        {"the checksum", "crc=", "crc=0"},
    };
    for (const Case& c : cases) {
        std::string changed(line);
        changed.replace(changed.find(c.from), c.from.size(), c.to);
        std::string problem;
        EXPECT_FALSE(parse_log_line(changed, problem)) << c.what;
    }
    // A line end from Windows is no damage.
    std::string problem;
    EXPECT_TRUE(parse_log_line(std::string(line) + "\r", problem)) << problem;
}

TEST(NightLogFile, NamedByTheUtcDateTheProgramStarted) {
    EXPECT_EQ(night_log_name(make_systemtime(2027, 3, 1, 23, 59, 59, 999)), "NIGHT-2027-03-01.LOG");
    EXPECT_EQ(log_time(make_systemtime(2027, 3, 2, 0, 4, 5, 500)), "2027-03-02T00:04:05Z");
}

// Read back: the header and blank lines pass, damaged lines are named and
// the records on either side kept.
TEST(NightLogFile, DamagedLinesAreToldAndTheRestKept) {
    LogRecord a = sample_goto(), b = note_record(1, "fine", "s", "2027-03-01T21:05:00Z");
    a.number = 1;
    b.number = 3;
    const std::string text = "# header\n" + format_log_line(a) + "2\tgarbage\n\n" + format_log_line(b) +
                             format_log_line(a).substr(0, 20);
    const NightRead r = parse_night_log(text);
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[0].number, 1);
    EXPECT_EQ(r.records[1].number, 3);
    ASSERT_EQ(r.damaged.size(), 2u);
    EXPECT_EQ(r.damaged[0], "line 3: cut short - left out");
    EXPECT_EQ(r.damaged[1].substr(0, 8), "line 6: ");
}

TEST(NightLogFile, AppendsGoOnAfterAnEarlierStartAndACutLine) {
    TempWorkDir dir;
    const SYSTEMTIME night = make_systemtime(2027, 3, 1, 20, 0, 0, 0);
    {
        NightLog log = open_night_log(dir.path, night);
        std::string problem;
        ASSERT_EQ(log_goto(log, Target::catalog(ring_nebula()), 60, 90, "s", problem), 0) << problem;
        ASSERT_EQ(log_note(log, "first note", "s", problem), 0) << problem;
        EXPECT_EQ(log.last_number, 2);
        EXPECT_EQ(log.last_observation, 1);
    }
    const std::string path = dir.path + "/NIGHT-2027-03-01.LOG";
    {
        // The power went in the middle of a record.
        std::ofstream f(path, std::ios::app | std::ios::binary);
        f << "3\t2027-03-01T22:00:00Z\tgoto\tobject=M 3";
    }
    // The next start that night goes on from there: the cut record keeps
    // its number, a note belongs to the last whole goto.
    NightLog log = open_night_log(dir.path, night);
    EXPECT_EQ(log.last_number, 3);
    EXPECT_EQ(log.last_observation, 1);
    EXPECT_EQ(log.last_object, "M 57");
    std::string problem;
    ASSERT_EQ(log_note(log, "after the restart", "s", problem), 0) << problem;
    const NightRead r = read_night_log(path);
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_EQ(r.records[2].number, 4);
    EXPECT_EQ(r.records[2].refers_to, 1);
    EXPECT_EQ(r.records[2].text, "after the restart");
    ASSERT_EQ(r.damaged.size(), 1u);
    EXPECT_EQ(slurp(path).rfind("# vantorix", 0), 0u);  // the header, once
}

// A record that cannot be written is kept and goes first with the next;
// nothing half-written stays in the file.
TEST(NightLogFile, AFailedAppendLosesNothing) {
    TempWorkDir dir;
    NightLog log;
    log.path = dir.path + "/later/NIGHT-2027-03-01.LOG";  // the folder is not there yet
    std::string problem;
    EXPECT_EQ(log_note(log, "one", "s", problem), ENOENT);
    EXPECT_NE(problem.find("Error# 2 writing NIGHT-2027-03-01.LOG: No such file or directory. The record is kept"),
              std::string::npos)
        << problem;
    EXPECT_EQ(log_note(log, "two", "s", problem), ENOENT);
    EXPECT_NE(problem.find("2 records are kept"), std::string::npos) << problem;
    // Still no folder as the program ends: told once more.
    EXPECT_EQ(write_unwritten(log, problem), ENOENT);
    EXPECT_EQ(problem.rfind("2 record(s) of the night's log could not be written: Error# 2", 0), 0u) << problem;
    std::filesystem::create_directory(dir.path + "/later");
    EXPECT_EQ(log_note(log, "three", "s", problem), 0) << problem;
    EXPECT_TRUE(log.unwritten.empty());
    const NightRead r = read_night_log(log.path);
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_EQ(r.records[0].text, "one");
    EXPECT_EQ(r.records[2].number, 3);
    EXPECT_TRUE(r.damaged.empty());
}

// A write the disk (here a file-size limit) stops part way is taken back:
// the file holds what it held, and the error is the write's.
TEST(NightLogFile, AWriteCutShortByTheDiskIsTakenBack) {
    TempWorkDir dir;
    const std::string path = dir.path + "/NIGHT.LOG";
    ASSERT_EQ(append_durably(path, std::string(100, 'a') + "\n"), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {150, 150};
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(append_durably(path, std::string(100, 'b') + "\n") == EFBIG ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(path), std::string(100, 'a') + "\n");
}

// Killed in the middle of a night: every record whose append had returned
// reads back whole, in order, and the log goes on after a restart.
TEST(NightLogFile, EveryRecordWrittenBeforeASigkillReadsBackWhole) {
    TempWorkDir dir;
    const SYSTEMTIME night = make_systemtime(2027, 3, 1, 20, 0, 0, 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        NightLog log = open_night_log(dir.path, night);
        std::string problem;
        for (int i = 1;; ++i) {
            const int err = i % 3 ? log_goto(log, Target::catalog(ring_nebula()), 60, 90, "s", problem)
                                  : log_note(log, std::string(static_cast<size_t>(i % 300), 'n'), "s", problem);
            if (err) _exit(1);
            // Told only once the append has returned: the record is on disk.
            if (write(fds[1], &log.last_number, sizeof(int)) != sizeof(int)) _exit(1);
        }
    }
    close(fds[1]);
    int last = 0, n = 0;
    while (n < 200 && read(fds[0], &last, sizeof last) == sizeof last) ++n;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // What the child had told before the kill was read from the pipe above
    // or still waits in it.
    int more;
    while (read(fds[0], &more, sizeof more) == sizeof more) last = more;
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(last, 200);

    const std::string path = dir.path + "/NIGHT-2027-03-01.LOG";
    const NightRead r = read_night_log(path);
    ASSERT_GE(static_cast<int>(r.records.size()), last);
    for (int i = 0; i < last; ++i) {
        EXPECT_EQ(r.records[static_cast<size_t>(i)].number, i + 1);
        if ((i + 1) % 3)
            EXPECT_EQ(r.records[static_cast<size_t>(i)].object, "M 57");
        else
            EXPECT_EQ(r.records[static_cast<size_t>(i)].text.size(), static_cast<size_t>((i + 1) % 300));
    }
    // At most the record being written when the kill came is cut, and only
    // as the last line.
    EXPECT_LE(r.damaged.size(), 1u);

    NightLog again = open_night_log(dir.path, night);
    std::string problem;
    ASSERT_EQ(log_note(again, "after the kill", "s", problem), 0) << problem;
    const NightRead after = read_night_log(path);
    EXPECT_EQ(after.records.back().text, "after the kill");
    EXPECT_EQ(after.records.back().number, static_cast<int>(r.records.size() + r.damaged.size()) + 1);
    EXPECT_EQ(after.damaged.size(), r.damaged.size());
}

// A goto keeps the object's numbers in the other catalogs: those at the
// same place.
TEST(NightLogRecord, AGotoKeepsTheOtherCatalogsNumbers) {
    std::vector<std::string> problems;
    load_catalogs(VANTORIX_CATALOG_DIR, problems);
    struct Case {
        const char* catalog;
        int number;
        std::vector<std::string> also;
    } cases[] = {
        {"M", 57, {"NGC 6720"}},
        {"NGC", 6720, {"M 57"}},
        {"M", 31, {"NGC 224"}},
        {"Caldwell", 20, {"NGC 7000"}},
        {"Caldwell", 14, {}},  // the Double Cluster is two NGC objects, neither at its middle
    };
    for (const Case& c : cases) {
        const std::optional<CatalogObject> o = find_catalog_object(c.catalog, c.number);
        ASSERT_TRUE(o) << c.catalog << c.number;
        EXPECT_EQ(other_catalog_numbers(*o), c.also) << c.catalog << c.number;
    }
    TempWorkDir dir;
    NightLog log = open_night_log(dir.path, make_systemtime(2027, 3, 1, 20, 0, 0, 0));
    std::string problem;
    ASSERT_EQ(log_goto(log, Target::catalog(*find_catalog_object("M", 57)), 60, 90, "s", problem), 0) << problem;
    const NightRead r = read_night_log(log.path);
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].also, std::vector<std::string>{"NGC 6720"});
    LogRecord two = r.records[0];
    two.also = {"NGC 6720", "IC 9"};
    const std::string line = format_log_line(two);
    EXPECT_EQ(parse_log_line(std::string_view(line).substr(0, line.size() - 1), problem)->also, two.also);
}
