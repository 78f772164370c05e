// The night's log from the main menu: the gotos it keeps, key l's note and
// the log's screen, the export, and what the note's line refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "align/catalog.h"
#include "log/log_screen.h"
#include "platform/files.h"
#include "shell/main_loop.h"
#include "sky/lst_clock.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace {
int clears(const std::string& transcript) {
    return static_cast<int>(std::count(transcript.begin(), transcript.end(), '\f'));
}

// Aligned at latitude 40 with the sidereal clock at 17.3 hours, 0.01 degree
// a step, the catalogs loaded.
void aligned_here(Harness& h) {
    h.cal.DSA = h.cal.DSAL = 0.01;
    h.cal.az_steps_per_rev = 36000;
    h.frame.latitude_deg = 40;
    set_clock_to_lst(17.3);
    h.frame.is_aligned = 1;
    std::strcpy(h.cal.scope_name, "Lakes18");
    std::vector<std::string> problems;
    load_catalogs(VANTORIX_CATALOG_DIR, problems);
}

// The slew menu's target given as altitude and azimuth (high enough that
// the flying align offers nothing).
void slew_menu_altaz(Harness& h, double alt, double az) {
    h.con.key('3');
    h.con.line("1");
    h.con.line(std::to_string(alt));
    h.con.line(std::to_string(az));
}

NightLog night_in(const std::string& dir) { return open_night_log(dir, make_systemtime(2027, 1, 1, 21, 0, 0, 0)); }
}  // namespace

TEST(NightLogMenu, AGotoIsKeptAndLNotesIt) {
    TempWorkDir dir;
    Harness h(false);
    aligned_here(h);
    NightLog night = night_in(dir.path);
    h.con.line("m57");
    h.con.key('l');
    h.con.line("seeing 3/5, arms hinted");
    h.con.key(RETURN_KEY);  // back to the main menu
    h.con.keys({'5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night, {}, &night);
    const NightRead r = read_night_log(night.path);
    ASSERT_EQ(r.records.size(), 2u) << h.con.text();
    EXPECT_EQ(r.records[0].kind, LogKind::GOTO);
    EXPECT_EQ(r.records[0].object, "M 57");
    EXPECT_EQ(r.records[0].name, "Ring Nebula");
    EXPECT_EQ(r.records[0].scope, "Lakes18");
    EXPECT_EQ(r.records[0].utc, log_time(h.clock.utc_now()));
    EXPECT_NEAR(*r.records[0].alt_deg, h.cal.DSAL * h.axes.alt_steps, 0.02);
    EXPECT_EQ(r.records[1].kind, LogKind::NOTE);
    EXPECT_EQ(r.records[1].refers_to, 1);
    EXPECT_EQ(r.records[1].text, "seeing 3/5, arms hinted");
    const std::string& t = h.con.transcript;
    EXPECT_NE(t.find("l. A note in the night's log."), std::string::npos);
    EXPECT_NE(t.find("Note on 1 (M 57), Enter alone: none:"), std::string::npos);
    EXPECT_NE(t.find("The note is record 2."), std::string::npos);
    EXPECT_NE(t.find("note  on 1: seeing 3/5, arms hinted"), std::string::npos);
    EXPECT_EQ(h.con.pending(), 0u);
}

// A target the slew menu named starts at the next key, l included, which
// it takes: the log's screen does not open then.
TEST(NightLogMenu, LStartsAWaitingSlewAndOpensNothing) {
    TempWorkDir dir;
    Harness h(false);
    aligned_here(h);
    NightLog night = night_in(dir.path);
    slew_menu_altaz(h, 60, 90);
    h.con.key('l');
    h.con.keys({'5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night, {}, &night);
    EXPECT_NEAR(h.cal.DSAL * h.axes.alt_steps, 60, 0.02);
    EXPECT_EQ(h.con.transcript.find("THE LOG OF THE NIGHT"), std::string::npos);
    const NightRead r = read_night_log(night.path);
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].object.rfind("RA ", 0), 0u);  // the sky at that altitude and azimuth
}

// A goto that does not reach its target (refused below the horizon) adds
// no record.
TEST(NightLogMenu, ARefusedGotoIsNotKept) {
    TempWorkDir dir;
    Harness h(false);
    aligned_here(h);
    NightLog night = night_in(dir.path);
    slew_menu_altaz(h, -30, 90);
    h.con.key('x');
    h.con.line("");  // the refusal
    h.con.keys({'5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night, {}, &night);
    EXPECT_EQ(h.axes.alt_steps, 0);
    EXPECT_EQ(read_night_log(night.path).records.size(), 0u) << h.con.text();
    EXPECT_EQ(night.last_number, 0);
}

TEST(NightLogMenu, NotAlignedLDoesNothing) {
    TempWorkDir dir;
    Harness h(false);
    NightLog night = night_in(dir.path);
    h.con.keys({'l', 'L', '5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night, {}, &night);
    EXPECT_EQ(clears(h.con.transcript), 2);  // the menu and the quit question
    EXPECT_FALSE(std::filesystem::exists(night.path));
}

// A goto the log cannot keep still ends on its target; the user is told
// and the record waits for the next append.
TEST(NightLogMenu, ALogThatCannotBeWrittenIsToldAndTheRecordKept) {
    TempWorkDir dir;
    Harness h(false);
    aligned_here(h);
    NightLog night;
    night.path = dir.path + "/gone/NIGHT-2027-01-01.LOG";
    slew_menu_altaz(h, 60, 90);
    h.con.key('x');
    h.con.line("");  // the message
    h.con.keys({'5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night, {}, &night);
    EXPECT_NEAR(h.cal.DSAL * h.axes.alt_steps, 60, 0.02);
    EXPECT_NE(h.con.transcript.find("Error# 2 writing NIGHT-2027-01-01.LOG: No such file or directory."),
              std::string::npos)
        << h.con.text();
    EXPECT_NE(h.con.transcript.find("written with the next."), std::string::npos);
    EXPECT_EQ(night.unwritten.size(), 1u);
}

// The note's line: control and extended keys and letters beyond the length
// are refused with a beep, and the screen says what was left out.
TEST(NightLogScreen, WhatTheNoteCannotHoldIsTold) {
    TempWorkDir dir;
    Harness h(false);
    NightLog night = night_in(dir.path);
    h.con.type("ab");
    h.con.keys({1, 27, UP_KEY, F2_KEY, 200});
    h.con.key(BACKSPACE_KEY);
    h.con.type(std::string(NOTE_MOST_CHARS + 9, 'z'));
    h.con.key(RETURN_KEY);
    h.con.key(RETURN_KEY);
    night_log_screen(night, "s", OalSite{});
    const NightRead r = read_night_log(night.path);
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].text, "a" + std::string(NOTE_MOST_CHARS - 1, 'z'));
    EXPECT_EQ(r.records[0].refers_to, 0);  // no goto yet: a note on the night
    EXPECT_EQ(h.con.beeps, 15);
    const std::string screen = h.con.text();
    EXPECT_NE(screen.find("The note is record 1. 5 key(s) a note cannot hold (control keys, letters"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("A note holds 400 characters: 10 more were not"), std::string::npos) << screen;
    EXPECT_NE(screen.find("type them as a note of their own (l)."), std::string::npos) << screen;
    EXPECT_NE(screen.find("  1 " + log_time(h.clock.utc_now()).substr(11, 8) + " note  on the night: azzz"),
              std::string::npos)
        << screen;
}

// Enter alone adds nothing; x exports beside the log, l takes another note.
TEST(NightLogScreen, EnterAloneThenExportThenANote) {
    TempWorkDir dir;
    Harness h(false);
    NightLog night = night_in(dir.path);
    std::string problem;
    ASSERT_EQ(log_goto(night, Target::altaz(50, 120), 50, 120, "s", problem), 0);
    h.con.key(RETURN_KEY);  // no note
    h.con.key('q');         // no key of the screen: nothing
    h.con.key('x');
    h.con.key('l');
    h.con.line("   ");      // blanks alone: no note
    h.con.key(F1_KEY);      // Esc: back
    night_log_screen(night, "s", OalSite{true, 40, 10});
    EXPECT_EQ(read_night_log(night.path).records.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/NIGHT-2027-01-01.XML"));
    EXPECT_NE(h.con.transcript.find("1 observation written to NIGHT-2027-01-01.XML."), std::string::npos);
    EXPECT_NE(h.con.transcript.find("l: add a note   x: export the night as OpenAstronomyLog XML   Return: main menu"),
              std::string::npos);
    EXPECT_EQ(h.con.pending(), 0u);
}

// The screen fits 80x24 whatever the records hold: the last twelve, a row
// each, the place kept on the row when the name is long.
TEST(NightLogScreen, RowsFitTheScreen) {
    LogRecord r;
    r.number = 123;
    r.utc = "2027-01-01T21:00:00Z";
    r.object = "NGC 7000";
    r.name = std::string(120, 'N') + "\x01\t";
    r.alt_deg = 12.34;
    r.az_deg = 300.0;
    const std::string row = log_row(r);
    EXPECT_LE(row.size(), 79u);
    EXPECT_EQ(row.substr(row.size() - 19), "  alt 12.3 az 300.0");
    EXPECT_EQ(row.find('\x01'), std::string::npos);
    LogRecord n = note_record(7, std::string(300, 'w') + "\n", "s", "2027-01-01T21:00:00Z");
    n.number = 8;
    EXPECT_LE(log_row(n).size(), 79u);
    EXPECT_EQ(log_row(n).find('\n'), std::string::npos);
}

// A long night: the screen shows the last ten records and the title stays
// on row 1 through a note of the longest kind.
TEST(NightLogScreen, ALongNightShowsItsLastRecordsWithinTheScreen) {
    TempWorkDir dir;
    Harness h(false);
    NightLog night = night_in(dir.path);
    std::string problem;
    for (int i = 0; i < 30; ++i) ASSERT_EQ(log_goto(night, Target::altaz(10 + i, 120), 10 + i, 120, "s", problem), 0);
    h.con.type(std::string(NOTE_MOST_CHARS, 'q'));
    h.con.call([&] { EXPECT_EQ(h.con.row(1).rfind("THE LOG OF THE NIGHT: NIGHT-2027-01-01.LOG, 30 records", 0), 0u); });
    h.con.key(RETURN_KEY);
    h.con.key(RETURN_KEY);
    night_log_screen(night, "s", OalSite{});
    const std::string screen = h.con.text();
    EXPECT_EQ(h.con.row(1).rfind("THE LOG OF THE NIGHT: NIGHT-2027-01-01.LOG, 31 records", 0), 0u) << screen;
    EXPECT_EQ(screen.find("Alt 30.00"), std::string::npos) << screen;  // record 21 has gone by
    EXPECT_NE(screen.find(" 22 "), std::string::npos) << screen;
    EXPECT_NE(h.con.row(12).find(" 31 "), std::string::npos) << screen;
}

// A log the power cut in the middle of a record: the screen names the
// damaged line, and the note goes on a line of its own after it.
TEST(NightLogScreen, ADamagedLineIsToldAndTheNoteStillKept) {
    TempWorkDir dir;
    Harness h(false);
    NightLog night = night_in(dir.path);
    std::string problem;
    ASSERT_EQ(log_goto(night, Target::altaz(50, 120), 50, 120, "s", problem), 0);
    {
        std::ofstream f(night.path, std::ios::app | std::ios::binary);
        f << "2\t2027-01-01T21:00:00Z\tgoto\tobj";
    }
    night = night_in(dir.path);
    h.con.line("on the first");
    h.con.call([&] {
        EXPECT_EQ(h.con.row(13).rfind("1 damaged line of the log left out (line 3: cut short - left out).", 0), 0u)
            << h.con.text();
    });
    h.con.key(RETURN_KEY);
    night_log_screen(night, "s", OalSite{});
    const NightRead r = read_night_log(night.path);
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[1].number, 3);
    EXPECT_EQ(r.records[1].refers_to, 1);
    EXPECT_EQ(r.damaged.size(), 1u);
}
