// The calibrations menu: the four drive calibrations, the clock rate trim,
// and Exit/Save.
#pragma once

#include "state/mount_state.h"

void calibrations_menu(Calibration& cal, Axes& axes, MountFrame& frame, Night& night);

// Longest scope name a user may type: with ".CAL" it fills the 32-byte name.
constexpr unsigned MAX_SCOPE_NAME = 27;
// Characters a scope name may not hold (the file lives in the working folder).
constexpr const char* SCOPE_NAME_REFUSED = "/";
