/*
 * Turns J2000 directions into those of a date and back with ERFA's precession-nutation matrix, and
 * derives a longitude from sidereal time. A DateFrame from date_frame can serve many directions;
 * both conversions go through rotate, one with the matrix, the other with its transpose.
 */
#include "link/sky_frames.h"

#include <cmath>
#include <erfa.h>
#include <erfam.h>

#include "sky/angles.h"

namespace {
// TT runs ahead of UTC by 32.184 s plus the leap seconds (37 since 2017);
// a few seconds' error here move precession by microarcseconds.
constexpr double TT_MINUS_UTC_DAYS = 69.184 / 86400.0;
constexpr double HOURS_TO_RAD = ERFA_D2PI / 24.0;

void rotate(const DateFrame& f, bool inverse, double ra_hours, double dec_deg, double& ra_out, double& dec_out) {
    double p[3], q[3], r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = f.rnpb[i][j];
    eraS2c(ra_hours * HOURS_TO_RAD, dec_deg * ERFA_DD2R, p);
    if (inverse)
        eraTrxp(r, p, q);
    else
        eraRxp(r, p, q);
    double a, d;
    eraC2s(q, &a, &d);
    ra_out = eraAnp(a) / HOURS_TO_RAD;
    // The division can round an angle just under a full turn up to 24.0, which must read as 0.
    if (ra_out >= 24) ra_out -= 24;
    dec_out = d * ERFA_DR2D;
}
}  // namespace

double julian_date_from_unix(double unix_seconds) { return 2440587.5 + unix_seconds / 86400.0; }

DateFrame date_frame(double jd_utc) {
    DateFrame f;
    f.jd_utc = jd_utc;
    double whole = std::floor(jd_utc);
    eraPnm06a(whole, jd_utc - whole + TT_MINUS_UTC_DAYS, f.rnpb);
    return f;
}

void j2000_to_date(const DateFrame& f, double ra_hours, double dec_deg, double& ra_out, double& dec_out) {
    rotate(f, false, ra_hours, dec_deg, ra_out, dec_out);
}

void date_to_j2000(const DateFrame& f, double ra_hours, double dec_deg, double& ra_out, double& dec_out) {
    rotate(f, true, ra_hours, dec_deg, ra_out, dec_out);
}

double east_longitude_deg(double lst_hours, double jd_utc) {
    double whole = std::floor(jd_utc);
    double frac = jd_utc - whole;
    // UTC stands in for UT1, which it follows within 0.9 s: at most about 0.004 degree of
    // longitude.
    double gmst = eraGmst06(whole, frac, whole, frac + TT_MINUS_UTC_DAYS);  // radians
    double lon = lst_hours * 15.0 - gmst * ERFA_DR2D;
    // 15 degrees of local sidereal time less 200 of Greenwich's gives -185, folded to 175 east.
    return fold(lon, 360, -180, Upper::IN);
}
