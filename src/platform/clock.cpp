#include "platform/clock.h"

#include <time.h>

#include <chrono>

namespace {
RealClock g_real;
Clock* g_clock = &g_real;
}  // namespace

void set_clock(Clock* c) { g_clock = c ? c : &g_real; }
double clock_monotonic_seconds() { return g_clock->monotonic_seconds(); }
double clock_boot_seconds() { return g_clock->boot_seconds(); }
SYSTEMTIME clock_utc_now() { return g_clock->utc_now(); }

double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double RealClock::monotonic_seconds() { return steady_seconds(); }

double RealClock::boot_seconds() {
    timespec ts;
    // CLOCK_BOOTTIME is there on every Linux the program runs on; should it
    // ever fail, the monotonic clock is the nearest thing.
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return steady_seconds();
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

SYSTEMTIME RealClock::utc_now() {
    using namespace std::chrono;
    return systemtime_from_unix(duration<double>(system_clock::now().time_since_epoch()).count());
}

SYSTEMTIME ManualClock::utc_now() { return systemtime_from_unix(utc_seconds); }
