// The watch on where the telescope points: while it points within the
// Sun's circle (whatever moved it) the panel shows SUN, and a screen
// without the panel beeps every SUN_WARNING_BEEP_S instead.
#pragma once

#include "state/mount_state.h"

struct SunWatch {
    double next_look = -1;   // monotonic seconds
    double last_beep = -1e9;
    bool near = false;
    bool drawn_near = false;
    unsigned long drawn_clears = 0;  // the screen the cell was drawn on
    bool drawn = false;
};

// What one look at time now (seconds) does, given whether the telescope
// points within the circle and whether the panel is up: draw the cell
// (changed, or the panel is a new one), beep. Pure.
struct SunWatchStep {
    bool draw = false;
    bool beep = false;
};
SunWatchStep sun_watch_step(SunWatch& w, bool near, bool panel, unsigned long clears, double now);

// The wait work's part: a look at most every second while aligned. Returns
// the milliseconds until the next look, below 0 while there is nothing to
// watch (not aligned).
// Reads: is_aligned, the counters and scales, as sun_now.
int sun_watch_work(SunWatch& w, const Calibration& cal, const Axes& axes, const MountFrame& frame, double now);
