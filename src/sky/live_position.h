// Tells the network link where the telescope points: fills the link's
// mailbox from the counters and the sidereal clock. Called on the main
// thread wherever the counters change (pan, slew, sync, alignment) and at
// the main menu's idle.
#pragma once

#include "state/mount_state.h"

// Publishes the present counters.
// Reads: frame.is_aligned, latitude_deg, DSA, DSAL, alt_steps, az_steps and the
// sidereal clock.
void publish_position(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night);
// Publishes a position part way through a slew: the counters less the
// pulses still to send (steps).
void publish_slew_position(const Calibration& cal, const MountFrame& frame, const Night& night, double alt_steps,
                           double az_steps);
