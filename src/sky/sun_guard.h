// The Sun's guard: no goto, slew-menu target or link goto ends within
// SUN_GUARD_DEG of the Sun, and a pan or a nudge stops at that circle,
// while the Sun is high enough for the circle to reach above the horizon.
// The circle is drawn round the Sun's place on the mount (its apparent
// place through the same road as any target: refraction and the pointing
// model included), so that it is where the telescope would point.
#pragma once

#include "sky/bodies.h"

struct MountFrame;
struct SkyFrame;

// Degrees from the Sun's centre that no goto may end within.
constexpr double SUN_GUARD_DEG = 15;
// The guard is in force while the Sun's centre stands above this altitude:
// below it no point above the horizon lies within the circle.
constexpr double SUN_GUARD_LOWEST_SUN_ALT_DEG = -SUN_GUARD_DEG;
// Seconds between the beeps that warn, on screens without the panel, that
// the telescope points within the circle.
constexpr double SUN_WARNING_BEEP_S = 10;

struct SunOnMount {
    bool guarding = false;  // aligned, a usable date, the Sun high enough
    double alt_deg = 0, az_deg = 0;
};
// Where the Sun stands on the mount for the frame's moment, a sidereal time,
// a latitude and a site.
SunOnMount sun_on_mount(const SkyFrame& f, double lst_hours, double latitude_deg, const Site& site);
// The same for now, by the clock and the mount's record (nothing guards
// without an alignment: the counters do not know the sky then).
// Reads: is_aligned, latitude_deg, the site fields, the sidereal clock.
SunOnMount sun_now(const MountFrame& m);

// Degrees between two places of the mount's frame (altitude, azimuth).
double mount_apart_deg(double alt1, double az1, double alt2, double az2);
// Within the circle (and the guard in force).
bool near_sun(const SunOnMount& sun, double alt_deg, double az_deg);
