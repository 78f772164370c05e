/*
 * Builds the two sky frames of a date and converts positions through its date frame, not its road.
 */
#include "protocols/sky_frames.h"

DateFrame date_frame(double jd_utc) {
    DateFrame f;
    f.jd_utc = jd_utc;
    SkySettings s = sky_settings();
    f.road = sky_frame(jd_utc, s);
    // Changed only after road is built, so road keeps the setting as it stands.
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
