// Degrees per step of each axis, measured by a counted run through a known
// angle (a full turn in azimuth, horizon to zenith in altitude).
#pragma once

void calibrate_az_scale();
void calibrate_alt_scale();
