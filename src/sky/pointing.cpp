#include "sky/pointing.h"

Horizontal sky_to_mount(double ra_hours, double dec_deg, double lst_hours, double latitude_deg) {
    return radec_to_altaz(ra_hours, dec_deg, lst_hours, latitude_deg);
}

Equatorial mount_to_sky(double alt_deg, double az_deg, double lst_hours, double latitude_deg) {
    return altaz_to_radec(alt_deg, az_deg, lst_hours, latitude_deg);
}
