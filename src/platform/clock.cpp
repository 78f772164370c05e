#include "platform/clock.h"

#include <chrono>

namespace {
RealClock g_real;
Clock* g_clock = &g_real;
}  // namespace

Clock& system_clock() { return *g_clock; }
void set_clock(Clock* c) { g_clock = c ? c : &g_real; }

double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double RealClock::monotonic_seconds() { return steady_seconds(); }

SYSTEMTIME RealClock::utc_now() {
    using namespace std::chrono;
    return systemtime_from_unix(duration<double>(system_clock::now().time_since_epoch()).count());
}

SYSTEMTIME ManualClock::utc_now() { return systemtime_from_unix(utc_seconds); }
