// The sidereal clock. The program never changes the system clock: it keeps
// a clock of its own that reads the UTC time of day until the first set, and
// afterwards the value set plus the monotonic time since, run at the
// sidereal rate plus the active trim.
#pragma once

// Solar seconds to sidereal seconds.
constexpr double SIDEREAL_RATE = 1.00273790935;

void read_clock();                 // lst_hours from the clock, to the second
void set_clock_to_lst(double hours);
void restore_clock_on_exit();
// The clock's present reading in hours, without touching MountState.
double clock_lst_reading();
// Forgets any set (program start, tests).
void reset_lst_clock();

// The 1000 ms periodic timer of the alignment: its callback does nothing,
// so it is kept as a flag.
void start_align_timer();
void stop_align_timer();
bool align_timer_running();
