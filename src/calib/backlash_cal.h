// Backlash of each drive tuned by eye while the axis swings back and forth.
#pragma once

#include "state/mount_state.h"

void calibrate_az_backlash(Calibration& cal, Axes& axes, const MountFrame& frame);
void calibrate_alt_backlash(Calibration& cal, Axes& axes, const MountFrame& frame);
void print_backlash_help();
// Reads a key without waiting: lower-case i raises the value by one, d
// lowers it unless it is 0; draws the value. True when the key was Return.
bool backlash_key_step(int& value);
