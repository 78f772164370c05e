// The road between the sky of the catalogs (J2000 right ascension and
// declination) and the mount's own angles (altitude and azimuth as the
// counters count them), at a sidereal time and the mount's latitude. Every
// goto, the tracking, the live position and the link go through it, so a
// correction added to the road reaches them all at once.
#pragma once

#include "sky/transform.h"

// Where the mount must point for a catalog position.
Horizontal sky_to_mount(double ra_hours, double dec_deg, double lst_hours, double latitude_deg);
// The catalog position the mount's angles point at.
Equatorial mount_to_sky(double alt_deg, double az_deg, double lst_hours, double latitude_deg);
