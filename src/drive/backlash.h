// Direction changes: a reversal of an axis takes up its backlash with
// uncounted pulses in the new direction.
#pragma once

// After a direction code: when it reverses the axis, the backlash is taken
// up with uncounted pulses and the controller put back to its pan size.
// Reads: last_drive_code (the direction just sent), alt_dir_flag,
// az_dir_flag, alt_backlash, az_backlash (steps), pan_size.
// Writes, on a reversal: the axis's flag (1 up / clockwise, 0 down /
// counter-clockwise); last_drive_code (the pulses' codes, then the
// direction again).
void take_up_backlash();
// Sends code count times.  Writes: last_drive_code as send_code.
void send_code_repeat(int code, int count);
