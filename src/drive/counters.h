// The step counters, the azimuth's folds, the direction flags and the pan
// size as the program sets them besides the codes it sends: a sync, the
// alignment, a park's resume, a goto's pulses and its set-back. The axes
// are written here and in the rest of drive/; everyone else reads them.
#pragma once

#include <cstdint>

#include "state/mount_state.h"

// Folds the azimuth counter into 0..az_steps_per_rev, both ends kept, by at
// most one turn each way; the folded turns go into az_folded_steps.
void wrap_az_steps(const Calibration& cal, Axes& axes);

void set_alt_steps(Axes& axes, double steps);
void set_az_steps(Axes& axes, double steps);
void set_counters(Axes& axes, double alt_steps, double az_steps);
// Both counters moved by these steps (a slew measured from a shifted start).
void shift_counters(Axes& axes, double d_alt, double d_az);
// Steps the azimuth counter lost or gained without the gear turning them
// (set, not moved): added to az_folded_steps.
void add_az_folded_steps(Axes& axes, double steps);
// The ways the gears rest (1 up / clockwise, 0 down / counter-clockwise).
void set_direction_flags(Axes& axes, uint8_t alt_dir, uint8_t az_dir);
// The controller's step size as set by a code sent (1 fine, 2 coarse).
void set_pan_size(Axes& axes, int size);
