#include "sky/lst_clock.h"

#include <cmath>

#include "platform/clock.h"
#include "state/mount_state.h"
#include "console/text_out.h"
#include "sky/angles.h"

namespace {
bool g_set = false;          // has the clock been set since start?
double g_set_seconds = 0;    // the value set, in seconds of the day
double g_set_boot = 0;       // boot time of the set (counts a suspend)
bool g_timer = false;

double seconds_of_day(const SYSTEMTIME& t) { return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond; }

// The clock's reading in seconds of the day, 0 to 86400, not rounded.
double exact_seconds(const MountFrame& frame) {
    if (!g_set) {
        const SYSTEMTIME t = clock_utc_now();
        return seconds_of_day(t) + t.wMilliseconds / 1000.0;
    }
    double elapsed = clock_boot_seconds() - g_set_boot;
    double v = g_set_seconds + elapsed * lst_clock_rate(frame);
    if (!std::isfinite(v)) v = g_set_seconds;
    return fold(v, 86400, 0, Upper::OUT);
}

// The clock's reading in whole seconds of the day, 0 to 86399.
double reading_seconds(const MountFrame& frame) {
    double v = std::floor(exact_seconds(frame));
    if (v >= 86400.0) v = 0;
    return v;
}
}  // namespace

double lst_clock_rate(const MountFrame& frame) {
    double rate = SIDEREAL_RATE + frame.lst_trim_active;
    // A trim from a damaged settings file must not stop time from making
    // sense: no trim if it is not a number, and never a clock that runs
    // backwards.
    if (!std::isfinite(rate)) return SIDEREAL_RATE;
    return rate < 0 ? 0 : rate;
}

double clock_lst_reading(const MountFrame& frame) { return reading_seconds(frame) / 3600.0; }

double clock_lst_exact(const MountFrame& frame) { return exact_seconds(frame) / 3600.0; }

SYSTEMTIME clock_systemtime(const MountFrame& frame) {
    SYSTEMTIME t = clock_utc_now();
    int s = static_cast<int>(reading_seconds(frame));
    t.wHour = static_cast<uint16_t>(s / 3600);
    t.wMinute = static_cast<uint16_t>(s / 60 % 60);
    t.wSecond = static_cast<uint16_t>(s % 60);
    t.wMilliseconds = 0;
    return t;
}

void read_clock(MountFrame& frame) {
    double s = reading_seconds(frame);
    int h = static_cast<int>(s / 3600);
    int m = static_cast<int>(s / 60) % 60;
    int sec = static_cast<int>(s) % 60;
    frame.lst_hours = h + m / 60.0 + sec / 3600.0;
}

void set_clock_to_lst(double v) {
    if (!std::isfinite(v)) v = 0;  // nothing sensible to set: keep the clock defined
    // Far-out values are brought within a few days first, so that the
    // loops below stay short; the values the program sets never need it.
    if (std::fabs(v) > 240) v = std::fmod(v, 24);
    while (v > 24) {
        v -= 24;
        cprint("-24 in line 38020");
    }
    while (v < 0) {
        v += 24;
        cprint("+24 in line 38030");
    }
    int h = static_cast<int>(v);
    double f = (v - h) * 60;
    int m = static_cast<int>(f);
    int s = static_cast<int>((f - m) * 60);
    if (h >= 24) h = 0;  // exactly 24 hours is midnight (m and s are 0 then)
    g_set = true;
    g_set_seconds = h * 3600.0 + m * 60.0 + s;
    g_set_boot = clock_boot_seconds();
}

void set_clock_to_lst_exact(double v) {
    if (!std::isfinite(v)) v = 0;
    g_set = true;
    g_set_seconds = fold(std::fmod(v, 24) * 3600, 86400, 0, Upper::OUT);
    g_set_boot = clock_boot_seconds();
}

// The system clock is never changed, so there is nothing to put back,
// whether or not an alignment has set clock_saved.
void restore_clock_on_exit() {}

void reset_lst_clock() {
    g_set = false;
    g_set_seconds = 0;
    g_set_boot = 0;
    g_timer = false;
}

void start_align_timer() { g_timer = true; }
void stop_align_timer() { g_timer = false; }
bool align_timer_running() { return g_timer; }

LstClockState save_lst_clock() { return {g_set, g_set_seconds, g_set_boot, g_timer}; }

void restore_lst_clock(const LstClockState& s) {
    g_set = s.set;
    g_set_seconds = s.set_seconds;
    g_set_boot = s.set_boot;
    g_timer = s.timer;
}
