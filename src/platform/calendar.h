// Calendar time: the platform's calendar-time record and the conversions
// between it and seconds since 1970.
#pragma once

#include <cstdint>

// The platform's calendar-time record: year, month, day of week, day, hour,
// minute, second, millisecond.
struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// 100-nanosecond intervals since 1 January 1601 (UTC).
using FILETIME = uint64_t;

// A calendar record from its fields (the day of week left 0).
inline SYSTEMTIME make_systemtime(int year, int month, int day, int hour, int minute, int second, int milli) {
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    t.wSecond = static_cast<uint16_t>(second);
    t.wMilliseconds = static_cast<uint16_t>(milli);
    return t;
}

SYSTEMTIME systemtime_from_unix(double unix_seconds);
FILETIME filetime_from_systemtime(const SYSTEMTIME& t);
