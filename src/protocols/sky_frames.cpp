#include "protocols/sky_frames.h"

#include <cmath>
#include <erfa.h>
#include <erfam.h>

#include "sky/angles.h"

namespace {
// TT runs ahead of UTC by 32.184 s plus the leap seconds (37 since 2017).
constexpr double TT_MINUS_UTC_DAYS = 69.184 / 86400.0;
}  // namespace

double julian_date_from_unix(double unix_seconds) { return 2440587.5 + unix_seconds / 86400.0; }

DateFrame date_frame(double jd_utc) {
    DateFrame f;
    f.jd_utc = jd_utc;
    SkySettings s = sky_settings();
    f.road = sky_frame(jd_utc, s);
    s.apparent = true;
    f.date = sky_frame(jd_utc, s);
    return f;
}

void j2000_to_date(const DateFrame& f, double ra_hours, double dec_deg, double& ra_out, double& dec_out) {
    j2000_to_apparent(f.date, ra_hours, dec_deg, ra_out, dec_out);
}

void date_to_j2000(const DateFrame& f, double ra_hours, double dec_deg, double& ra_out, double& dec_out) {
    apparent_to_j2000(f.date, ra_hours, dec_deg, ra_out, dec_out);
}

double east_longitude_deg(double lst_hours, double jd_utc) {
    double whole = std::floor(jd_utc);
    double frac = jd_utc - whole;
    double gast = eraGst06a(whole, frac, whole, frac + TT_MINUS_UTC_DAYS);  // radians
    double lon = lst_hours * 15.0 - gast * ERFA_DR2D;
    return fold(lon, 360, -180, Upper::IN);
}
