// Time sources: monotonic seconds (stop while the machine sleeps), boot
// seconds (monotonic too, but count a suspend), and the UTC calendar time.
#pragma once

#include "platform/calendar.h"

class Clock {
public:
    virtual ~Clock() = default;
    // For time limits and poll intervals: a suspend is no time waited.
    virtual double monotonic_seconds() = 0;
    // For time that passes in the sky (the sidereal clock): a laptop that
    // sleeps ten minutes finds the stars ten minutes on.
    virtual double boot_seconds() = 0;
    virtual SYSTEMTIME utc_now() = 0;
};

// The clock in use: set_clock installs one (nullptr: the machine's real
// clocks); these read it, as its methods of the same names do.
void set_clock(Clock* c);
double clock_monotonic_seconds();
double clock_boot_seconds();
SYSTEMTIME clock_utc_now();

// The machine's real clocks.
class RealClock : public Clock {
public:
    double monotonic_seconds() override;
    double boot_seconds() override;
    SYSTEMTIME utc_now() override;
};

// A clock the caller moves by hand (tests and simulations).
class ManualClock : public Clock {
public:
    double mono = 1000.0;
    double boot = 1000.0;
    double utc_seconds = 0;  // seconds since 1970-01-01 UTC
    double monotonic_seconds() override { return mono; }
    double boot_seconds() override { return boot; }
    SYSTEMTIME utc_now() override;
    void advance(double seconds) {
        mono += seconds;
        boot += seconds;
        utc_seconds += seconds;
    }
    // The machine sleeps for this long: boot and calendar time move on,
    // monotonic time does not.
    void suspend(double seconds) {
        boot += seconds;
        utc_seconds += seconds;
    }
};

// The machine's own monotonic clock in seconds, whatever clock is in use:
// time limits that must hold even under a test clock nobody advances.
double steady_seconds();
