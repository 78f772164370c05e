// The one spherical transform between horizon and equatorial coordinates,
// and the routines built on it.
#pragma once

#include "state/mount_state.h"

// Short decimal angle factors, used as they are (not derived from pi): the
// program's results, such as the zenith reading 40.0000018 at latitude 40,
// follow from them.
constexpr double DEG_TO_RAD = 0.017453292;
constexpr double RAD_TO_DEG = 57.29578;
constexpr double FULL_TURN_RAD = 6.283185308;

// The transform itself, touching nothing shared (the network link's thread
// uses it). Inputs and outputs in degrees: from (hour angle, declination)
// it gives (altitude -90..90, azimuth 0..360); from (azimuth, altitude) it
// gives (declination, hour angle 0..360).
void transform_pure(double a_deg, double b_deg, double lat_deg, double& out1, double& out2);

// The transform between the sky of the date and the horizon, at a
// sidereal time and a latitude: the spherical step of the road
// (sky/pointing.h), which adds the apparent place, refraction and the
// pointing model around it.
struct Horizontal {
    double alt_deg;           // -90..90
    double az_deg;            // 0..360
    double hour_angle_hours;  // lst - ra, plus 24 when negative (not folded from above)
};
Horizontal radec_to_altaz(double ra_hours, double dec_deg, double lst_hours, double latitude_deg);

struct Equatorial {
    double ra_hours;          // 0..24, both ends possible; NaN stays NaN
    double dec_deg;           // -90..90
    double hour_angle_deg;    // 0..360
    double hour_angle_hours;  // hour_angle_deg / 15
};
Equatorial altaz_to_radec(double alt_deg, double az_deg, double lst_hours, double latitude_deg);
