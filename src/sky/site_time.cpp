#include "sky/site_time.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>

namespace {
constexpr double UNIX_EPOCH_JD = 2440587.5;

// A UTC Julian date in the two parts ERFA wants for UTC: the day's start
// (midnight) and the fraction of the day.
void split_utc(double jd_utc, double& d1, double& d2) {
    d1 = std::floor(jd_utc - 0.5) + 0.5;
    d2 = jd_utc - d1;
}
}  // namespace

double greenwich_apparent_sidereal_hours(double jd_utc) {
    double u1, u2;
    split_utc(jd_utc, u1, u2);
    double tai1, tai2, tt1, tt2;
    if (eraUtctai(u1, u2, &tai1, &tai2) < 0) {
        // A date ERFA cannot place: TT as TAI + 32.184 s with the leap
        // seconds of 2017 (37 s), good for the years around it.
        tai1 = u1;
        tai2 = u2 + 37.0 / 86400;
    }
    eraTaitt(tai1, tai2, &tt1, &tt2);
    const double gst = eraGst06a(u1, u2, tt1, tt2);  // radians, 0..2pi
    return gst * (12 / ERFA_DPI);
}

double longitude_from_lst(double lst_hours, double jd_utc) {
    const double d = std::remainder(lst_hours - greenwich_apparent_sidereal_hours(jd_utc), 24.0);
    return d * 15;
}

double lst_from_longitude(double longitude_deg, double jd_utc) {
    const double h = greenwich_apparent_sidereal_hours(jd_utc) + longitude_deg / 15;
    return h - 24 * std::floor(h / 24);
}

double unix_seconds_of(const SYSTEMTIME& t) {
    // FILETIME counts 100 ns from 1601-01-01, 11644473600 s before 1970.
    return static_cast<double>(filetime_from_systemtime(t)) / 1e7 - 11644473600.0;
}

double julian_date_of(const SYSTEMTIME& t) { return UNIX_EPOCH_JD + unix_seconds_of(t) / 86400; }
