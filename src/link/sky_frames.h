// Coordinates of the date for the network link. Planetarium programs that
// speak LX200 send and expect right ascension and declination of the date
// (precessed and nutated), while the program's star table, catalogs and
// pointing are J2000; these convert between the two, and find the site's
// longitude from the aligned sidereal clock.
#pragma once

// The rotation from J2000 to the true equator and equinox of a date.
struct DateFrame {
    double jd_utc = 0;
    double rnpb[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// The Julian date (UTC) of a count of seconds since 1970-01-01 UTC.
double julian_date_from_unix(double unix_seconds);
DateFrame date_frame(double jd_utc);

// Hours and degrees in; RA out in 0 to 24 hours.
void j2000_to_date(const DateFrame& f, double ra_hours, double dec_deg, double& ra_out, double& dec_out);
void date_to_j2000(const DateFrame& f, double ra_hours, double dec_deg, double& ra_out, double& dec_out);

// East longitude in degrees (-180 to 180) at which the local sidereal time
// is lst_hours at the given UTC date: the sidereal time less Greenwich's.
double east_longitude_deg(double lst_hours, double jd_utc);
