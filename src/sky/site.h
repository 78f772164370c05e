// Where the observer stands, for the bodies' parallax and the Sun's guard.
#pragma once

#include "sky/bodies.h"

struct MountFrame;

// The user's own site (SITE_LATITUDE, SITE_LONGITUDE), else the mount
// frame's while aligned (the latitude, and the longitude from the sidereal
// clock and the PC's UTC clock), else the site of the last alignment kept
// in VX54.INI, else none (geocentric places).
// Reads: user_site_*, is_aligned, latitude_deg, site_known, site_*.
Site observer_site(const MountFrame& m, double jd_utc, double lst_hours);
