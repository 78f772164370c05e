// One of each of the mount's values, fresh, for a bench or a test that
// sets up the console, clock and port itself (Harness has its own).
#pragma once

#include "state/mount_state.h"

struct MountValues {
    Calibration cal;
    Axes axes;
    MountFrame frame;
    Night night;
};
