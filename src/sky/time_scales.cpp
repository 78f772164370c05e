#include "sky/time_scales.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>

#include "platform/clock.h"
#include "sky/angles.h"

namespace {
constexpr double UNIX_EPOCH_JD = 2440587.5;      // 1970-01-01 0h UTC
constexpr double FILETIME_EPOCH_JD = 2305813.5;  // 1601-01-01 0h UTC
constexpr double DAY_S = 86400;

// A UTC Julian date in the two parts ERFA wants for UTC: the day's start
// (midnight) and the fraction of the day.
void split_utc(double jd_utc, double& d1, double& d2) {
    d1 = std::floor(jd_utc - 0.5) + 0.5;
    d2 = jd_utc - d1;
}

// TT - UTC in days at the start (0h UTC, a Julian date ending in .5) of a
// day, by ERFA's table; its status. The day's start goes in whole, so ERFA's
// stretching of a leap second's day to 86401 s does not enter.
int day_tt_minus_utc(double day_start, double& days) {
    double tai1, tai2, tt1, tt2;
    const int status = eraUtctai(day_start, 0, &tai1, &tai2);
    if (status < 0) return status;
    eraTaitt(tai1, tai2, &tt1, &tt2);
    days = (tt1 - day_start) + tt2;
    return status;
}

// The last TT - UTC ERFA's table holds: the one it gives any day past its
// end (with status +1), here a day of the year 9999.
double table_end_tt_minus_utc() {
    static const double days = [] {
        double d0, d1, v = 0;
        eraCal2jd(9999, 1, 1, &d0, &d1);
        day_tt_minus_utc(d0 + d1, v);
        return v;
    }();
    return days;
}
}  // namespace

double unix_seconds_of(const SYSTEMTIME& t) {
    // FILETIME counts 100 ns from 1601-01-01, 11644473600 s before 1970.
    return static_cast<double>(filetime_from_systemtime(t)) / 1e7 - 11644473600.0;
}

double julian_date_from_unix(double unix_seconds) { return UNIX_EPOCH_JD + unix_seconds / DAY_S; }

double julian_date_of(const SYSTEMTIME& t) { return julian_date_from_unix(unix_seconds_of(t)); }

double clock_julian_date() {
    // Straight from the FILETIME count (100 ns units, 864e9 a day).
    return FILETIME_EPOCH_JD + static_cast<double>(filetime_from_systemtime(clock_utc_now())) / 864e9;
}

TtDate tt_of_utc(double jd_utc) {
    TtDate t;
    double u1, u2;
    split_utc(jd_utc, u1, u2);
    double days = 0;
    // ERFA's calendar reads a day number that is not a number as garbage.
    const int status = std::isfinite(jd_utc) ? day_tt_minus_utc(u1, days) : -1;
    if (status < 0) {
        days = table_end_tt_minus_utc();
        t.table = LeapTable::unplaced;
    } else {
        t.table = status > 0 ? LeapTable::dubious : LeapTable::listed;
    }
    t.jd1 = u1;
    t.jd2 = u2 + days;
    t.tt_minus_utc_s = days * DAY_S;
    return t;
}

double greenwich_apparent_sidereal_hours(double jd_utc) {
    double u1, u2;
    split_utc(jd_utc, u1, u2);  // UT1 as UTC
    const TtDate tt = tt_of_utc(jd_utc);
    return eraGst06a(u1, u2, tt.jd1, tt.jd2) * (12 / ERFA_DPI);  // 0..2pi radians
}

double longitude_from_lst(double lst_hours, double jd_utc) {
    return fold((lst_hours - greenwich_apparent_sidereal_hours(jd_utc)) * 15, 360, -180, Upper::IN);
}

double lst_from_longitude(double longitude_deg, double jd_utc) {
    const double h = greenwich_apparent_sidereal_hours(jd_utc) + longitude_deg / 15;
    return h - 24 * std::floor(h / 24);
}
