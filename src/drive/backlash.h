// Direction changes: a reversal of an axis takes up its backlash with
// uncounted pulses in the new direction.
#pragma once

#include <vector>

#include "drive/motion_queue.h"
#include "state/mount_state.h"

// The take-up for the direction code last sent (last_drive_code), when it
// reverses its axis: the axis's backlash as uncounted pulses (one coarse
// pulse first when it is over 256), the direction flag set, then the pan
// size sent again. Nothing when the code does not reverse its axis.
// Reads: last_drive_code, the direction flags, alt_backlash, az_backlash,
// pan_size. Writes: the axis's direction flag, last_drive_code (kept).
void take_up_backlash(const Calibration& cal, Axes& axes, const MountFrame& frame);
// The same codes as a list, for a direction code dir, without sending them
// (tracking sends them a few at a time).
std::vector<QueuedCode> take_up_codes(const Calibration& cal, const Axes& axes, int dir);
// Sends code count times.  Writes: last_drive_code as send_code.
void send_code_repeat(Axes& axes, int code, int count);
