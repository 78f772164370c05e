/*
 * Converts seconds since 1970 to calendar records, and records to 100-nanosecond counts since
 * 1601, with no time zone applied. Both directions count years from 1 March, which puts the leap
 * day last, and work in 400-year eras of 146097 days, so no month table is needed.
 */
#include "platform/calendar.h"

#include <cmath>

namespace {
// Days since 1970-01-01 for a civil date (proleptic Gregorian).
long long days_from_civil(int y, unsigned m, unsigned d) {
    // January and February belong to the year before: 1970-01-01 becomes day 306 of year 1969 and
    // comes out as 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}
}  // namespace

SYSTEMTIME systemtime_from_unix(double unix_seconds) {
    double whole = std::floor(unix_seconds);
    auto secs = static_cast<long long>(whole);
    int ms = static_cast<int>((unix_seconds - whole) * 1000.0);
    // Division truncates toward zero, so negative seconds are shifted to round down: -1 gives day
    // -1 with 86399 seconds left, 23:59:59 on 1969-12-31.
    long long days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    long long rem = secs - days * 86400;
    // civil_from_days
    long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(y + (m <= 2));
    t.wMonth = static_cast<uint16_t>(m);
    t.wDay = static_cast<uint16_t>(d);
    // Adding 7 keeps the remainder positive for days before 1970.
    t.wDayOfWeek = static_cast<uint16_t>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    t.wHour = static_cast<uint16_t>(rem / 3600);
    t.wMinute = static_cast<uint16_t>((rem / 60) % 60);
    t.wSecond = static_cast<uint16_t>(rem % 60);
    t.wMilliseconds = static_cast<uint16_t>(ms);
    return t;
}

// The day of week is not read, so a record from make_systemtime will do.
FILETIME filetime_from_systemtime(const SYSTEMTIME& t) {
    long long days = days_from_civil(t.wYear, t.wMonth, t.wDay);
    long long secs = days * 86400 + t.wHour * 3600LL + t.wMinute * 60LL + t.wSecond;
    // 1601-01-01 is 11644473600 seconds before 1970-01-01.
    return static_cast<FILETIME>((secs + 11644473600LL) * 10000000LL + t.wMilliseconds * 10000LL);
}
