// The one spherical transform between horizon and equatorial coordinates,
// and the routines built on it.
#pragma once

void horizon_equator_transform();
void radec_to_altaz();
void position_to_radec();
void wrap_az_steps();

// Short decimal angle factors, used as they are (not derived from pi): the
// program's results, such as the zenith reading 40.0000018 at latitude 40,
// follow from them.
constexpr double DEG_TO_RAD = 0.017453292;
constexpr double RAD_TO_DEG = 57.29578;
constexpr double FULL_TURN_RAD = 6.283185308;

// The same transform as a pure function, for code that must not touch the
// shared record (the network link's thread). Inputs in degrees; outputs
// (first, second) in degrees.
void transform_pure(double a_deg, double b_deg, double lat_deg, double& out1, double& out2);
