// The rate trim of the sidereal clock, in seconds per hour.
#pragma once

#include "state/mount_state.h"

// The largest trim the menu takes, either way.
constexpr double LST_TRIM_LIMIT_SECONDS_PER_HOUR = 20;

void lst_rate_correction(Calibration& cal);
