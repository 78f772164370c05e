// The sidereal clock. The program never changes the system clock: it keeps
// a clock of its own that reads the UTC time of day until the first set, and
// afterwards the value set plus the boot time since (which, unlike the
// monotonic clock, runs on while the machine sleeps), run at the sidereal
// rate plus the active trim.
#pragma once

#include "state/mount_state.h"

// Solar seconds to sidereal seconds.
constexpr double SIDEREAL_RATE = 1.00273790935;

// Reads: lst_trim_active (the clock's rate).
// Writes: lst_hours (0..24, whole seconds).
void read_clock(MountFrame& frame);
// Sets the clock to hours (folded into 0..24; not a number gives 0), to the
// whole second. Touches none of the mount's values.
void set_clock_to_lst(double hours);
// The same not cut to the whole second: a clock put back from the PC's UTC
// clock (a resumed park) keeps the milliseconds it is given.
void set_clock_to_lst_exact(double hours);
void restore_clock_on_exit();
// The clock's present reading in hours, without touching the frame.
double clock_lst_reading(const MountFrame& frame);
// The same to the millisecond, not cut to the whole second (0 to 24 hours):
// for tracking, where whole seconds would move the target in jumps.
double clock_lst_exact(const MountFrame& frame);
// Sidereal seconds per boot-clock second after a set: SIDEREAL_RATE plus
// lst_trim_active (a trim of x seconds per hour is x / 3600, so the clock
// gains x seconds more in each hour of run time), never below 0.
double lst_clock_rate(const MountFrame& frame);
// The clock as a calendar record: today's UTC date with the clock's time of
// day, milliseconds 0 (what the alignment keeps in lst_clock_at_first_align).
SYSTEMTIME clock_systemtime(const MountFrame& frame);
// Forgets any set (program start, tests).
void reset_lst_clock();

// The 1000 ms periodic timer of the alignment: its callback does nothing,
// so it is kept as a flag.
void start_align_timer();
void stop_align_timer();
bool align_timer_running();

// The clock's whole state, so that an alignment that is given up can put
// the clock back exactly as it was.
struct LstClockState {
    bool set;
    double set_seconds;
    double set_boot;
    bool timer;
};
LstClockState save_lst_clock();
void restore_lst_clock(const LstClockState& s);
