// Time sources: monotonic seconds, and the UTC calendar time.
#pragma once

#include "platform/calendar.h"

class Clock {
public:
    virtual ~Clock() = default;
    virtual double monotonic_seconds() = 0;
    virtual SYSTEMTIME utc_now() = 0;
};

Clock& system_clock();  // the clock in use
void set_clock(Clock* c);

// The machine's real clocks.
class RealClock : public Clock {
public:
    double monotonic_seconds() override;
    SYSTEMTIME utc_now() override;
};

// A clock the caller moves by hand (tests and simulations).
class ManualClock : public Clock {
public:
    double mono = 1000.0;
    double utc_seconds = 0;  // seconds since 1970-01-01 UTC
    double monotonic_seconds() override { return mono; }
    SYSTEMTIME utc_now() override;
    void advance(double seconds) {
        mono += seconds;
        utc_seconds += seconds;
    }
};

// The machine's own monotonic clock in seconds, whatever clock is in use:
// time limits that must hold even under a test clock nobody advances.
double steady_seconds();
