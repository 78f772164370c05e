// Degrees per step of each axis, measured by a counted run through a known
// angle (a full turn in azimuth, horizon to zenith in altitude).
#pragma once

#include "state/mount_state.h"

void calibrate_az_scale(Calibration& cal, Axes& axes, MountFrame& frame, Night& night);
void calibrate_alt_scale(Calibration& cal, Axes& axes, MountFrame& frame, Night& night);
