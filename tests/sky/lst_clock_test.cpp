// The sidereal clock: sets, reads and its rate.
#include <cmath>
#include <limits>
#include <string>

#include "sky/lst_clock.h"
#include "support/harness.h"

namespace {
// The reading in whole seconds of the day.
int read_seconds(Harness& h) {
    read_clock(h.frame);
    return static_cast<int>(std::lround(h.frame.lst_hours * 3600));
}
int hms(int h, int m, int s) { return h * 3600 + m * 60 + s; }
}  // namespace

TEST(LstClock, SetNormalisesAndTruncates) {
    struct Case {
        double hours;
        int set;  // seconds of the day
        const char* printed;
    } cases[] = {
        {0, hms(0, 0, 0), ""},
        {25.5, hms(1, 30, 0), "-24 in line 38020"},
        {50, hms(2, 0, 0), "-24 in line 38020-24 in line 38020"},
        {-1.25, hms(22, 45, 0), "+24 in line 38030"},
        {6.1, hms(6, 5, 59), ""},  // (6.1 - 6) * 60 is just below 6
        {6.75, hms(6, 45, 0), ""},
        {24, hms(0, 0, 0), ""},  // passes both loops; midnight, not an hour of 24
        {-48, hms(0, 0, 0), "+24 in line 38030+24 in line 38030"},
        {23.9999, hms(23, 59, 59), ""},
    };
    for (const auto& c : cases) {
        Harness h(false);
        set_clock_to_lst(c.hours);
        EXPECT_EQ(h.con.transcript, c.printed) << c.hours;
        EXPECT_EQ(read_seconds(h), c.set) << c.hours;
        // Read to the whole second: hours + minutes / 60 + seconds / 3600.
        EXPECT_EQ(h.frame.lst_hours, c.set / 3600 + (c.set / 60 % 60) / 60.0 + (c.set % 60) / 3600.0) << c.hours;
    }
}

TEST(LstClock, ReadsUtcTimeOfDayBeforeAnySet) {
    Harness h(false);
    h.clock.utc_seconds = 1798848000.0 + hms(23, 59, 59) + 0.5;  // 23:59:59.5 UTC
    read_clock(h.frame);
    EXPECT_DOUBLE_EQ(h.frame.lst_hours, 23 + 59 / 60.0 + 59 / 3600.0);
    h.clock.advance(0.5);  // midnight: the reading starts again at 0
    read_clock(h.frame);
    EXPECT_EQ(h.frame.lst_hours, 0);
    h.clock.advance(3600 * 5.5);
    EXPECT_EQ(read_seconds(h), hms(5, 30, 0));
}

// An hour of run time gains about 9.86 sidereal seconds, and a trim of
// 10 seconds per hour (entered as 10, kept as 10 / 3600) 10 more. The next
// whole second arrives between 3600.14 and 3600.15 s, which pins the gain
// to 9.86 (19.86) within 0.01 s.
TEST(LstClock, RunsAtSiderealRatePlusTrim) {
    struct Case {
        double trim;
        int gain;
    } cases[] = {{0, 9}, {10.0 / 3600, 19}, {-20.0 / 3600, -11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trim * 3600);
        Harness h(false);
        h.frame.lst_trim_active = c.trim;
        set_clock_to_lst(1);
        h.clock.advance(3600);
        h.clock.utc_seconds += 7 * 3600;  // the calendar clock plays no part after a set
        EXPECT_EQ(read_seconds(h), hms(2, 0, 0) + c.gain);
        h.clock.advance(0.14);
        EXPECT_EQ(read_seconds(h), hms(2, 0, 0) + c.gain);
        h.clock.advance(0.01);
        EXPECT_EQ(read_seconds(h), hms(2, 0, 0) + c.gain + 1);
    }
}

// Between two reads the clock never goes back, except when it folds past
// 24 hours to 0; a trim that would make it run backwards stops it instead,
// and one that is not a number is ignored.
TEST(LstClock, NeverRunsBackwards) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double trim : {0.0, 20.0 / 3600, -20.0 / 3600, -2.0, nan}) {
        SCOPED_TRACE(trim);
        Harness h(false);
        h.frame.lst_trim_active = trim;
        set_clock_to_lst(23.9);
        double last = clock_lst_reading(h.frame);
        int folds = 0;
        for (int i = 0; i < 2000; ++i) {
            h.clock.advance(0.37);
            read_clock(h.frame);
            ASSERT_GE(h.frame.lst_hours, 0);
            ASSERT_LT(h.frame.lst_hours, 24);
            if (h.frame.lst_hours < last) {
                ASSERT_GT(last, 23.99);
                ASSERT_LT(h.frame.lst_hours, 0.01);
                ++folds;
            }
            last = h.frame.lst_hours;
        }
        EXPECT_EQ(folds, trim < -1 ? 0 : 1);
    }
}

// Values nothing sensible would set still leave a clock that reads a time
// of day, without a long string of messages or a hang.
TEST(LstClock, FarOutSetsStayDefined) {
    for (double v : {1e18, -1e18, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        Harness h(false);
        set_clock_to_lst(v);
        read_clock(h.frame);
        EXPECT_GE(h.frame.lst_hours, 0) << v;
        EXPECT_LT(h.frame.lst_hours, 24) << v;
        EXPECT_LE(h.con.transcript.size(), 20u) << v;
    }
}

TEST(LstClock, CalendarRecordKeepsDateTakesClockTime) {
    Harness h(false);
    set_clock_to_lst(6.75);
    SYSTEMTIME utc = h.clock.utc_now();
    SYSTEMTIME t = clock_systemtime(h.frame);
    EXPECT_EQ(t.wYear, utc.wYear);
    EXPECT_EQ(t.wMonth, utc.wMonth);
    EXPECT_EQ(t.wDay, utc.wDay);
    EXPECT_EQ(t.wDayOfWeek, utc.wDayOfWeek);
    EXPECT_EQ(t.wHour, 6);
    EXPECT_EQ(t.wMinute, 45);
    EXPECT_EQ(t.wSecond, 0);
    EXPECT_EQ(t.wMilliseconds, 0);
}

// A laptop that sleeps: the monotonic clock stands still while boot time
// (and the sky) runs on. The sidereal clock follows the boot time, set or
// put back from a saved state alike; the monotonic clock alone moves it not.
TEST(LstClock, FollowsBootTimeAcrossASuspend) {
    struct Case {
        const char* what;
        double suspend, mono_only;  // seconds
        bool restore;               // the state is saved before and put back after
        int gain;                   // sidereal seconds past 1 h
    } cases[] = {
        {"ten minutes asleep", 600, 0, false, 601},  // 600 * 1.0027379 = 601.64
        {"asleep, then restored", 600, 0, true, 601},
        {"monotonic time alone", 0, 600, false, 0},
        {"an hour asleep", 3600, 0, false, 3609},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(false);
        set_clock_to_lst(1);
        LstClockState saved = save_lst_clock();
        const double mono_before = h.clock.monotonic_seconds();
        h.clock.suspend(c.suspend);
        EXPECT_EQ(h.clock.monotonic_seconds(), mono_before);
        h.clock.mono += c.mono_only;
        if (c.restore) {
            reset_lst_clock();
            restore_lst_clock(saved);
        }
        EXPECT_EQ(read_seconds(h), hms(1, 0, 0) + c.gain);
    }
}
