/*
 * Plain setters for the axes' counters and flags, plus the azimuth fold. The setters neither fold
 * nor adjust az_folded_steps, so a caller that sets the azimuth accounts for that itself.
 */
#include "drive/counters.h"

#include "sky/angles.h"

void wrap_az_steps(const Calibration& cal, Axes& axes) {
    // The count per turn is never negative (0 while uncalibrated: no fold).
    const double n = cal.az_steps_per_rev;
    // What the fold takes off goes to az_folded_steps, so their sum is unchanged: with 1000 steps
    // a turn, 1010 becomes 10 plus 1000 folded.
    const double before = axes.az_steps;
    axes.az_steps = wrap_once(axes.az_steps, n, 0, n);
    axes.az_folded_steps += before - axes.az_steps;
}

void set_alt_steps(Axes& axes, double steps) { axes.alt_steps = steps; }
void set_az_steps(Axes& axes, double steps) { axes.az_steps = steps; }

void set_counters(Axes& axes, double alt_steps, double az_steps) {
    axes.alt_steps = alt_steps;
    axes.az_steps = az_steps;
}

void shift_counters(Axes& axes, double d_alt, double d_az) {
    axes.alt_steps += d_alt;
    axes.az_steps += d_az;
}

void add_az_folded_steps(Axes& axes, double steps) { axes.az_folded_steps += steps; }

void set_direction_flags(Axes& axes, uint8_t alt_dir, uint8_t az_dir) {
    axes.alt_dir_flag = alt_dir;
    axes.az_dir_flag = az_dir;
}

void set_pan_size(Axes& axes, int size) { axes.pan_size = size; }
