// Coordinates of the date for the network link. Planetarium programs that
// speak LX200 send and expect right ascension and declination of the date
// (the apparent place, counted from the true equinox), while the program's
// star table, catalogs and panel are J2000; these convert between the two
// through the pointing road's own apparent place.
#pragma once

#include "sky/pointing.h"

// The sky of a date as the link needs it.
struct DateFrame {
    double jd_utc = 0;
    SkyFrame date;  // J2000 to the date: the apparent place, whatever the road's settings
    SkyFrame road;  // the pointing road as set: the mount's angles to J2000 and back
};

// The frames of a date with the road's settings as they stand.
DateFrame date_frame(double jd_utc);

// Hours and degrees in; RA out in 0 to 24 hours.
void j2000_to_date(const DateFrame& f, double ra_hours, double dec_deg, double& ra_out, double& dec_out);
void date_to_j2000(const DateFrame& f, double ra_hours, double dec_deg, double& ra_out, double& dec_out);
