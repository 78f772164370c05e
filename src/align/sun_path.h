// A slew's way past the Sun. Both axes move at once (the coarse pulses of
// the two take turns, then the altitude's fine pulses, then the
// azimuth's), so the way is no great circle: it is followed here as the
// goto engine drives it.
#pragma once

#include "align/slew_plan.h"
#include "sky/sun_guard.h"
#include "state/mount_state.h"
#include "state/target.h"

// Whether the way of the plan from the mount angles it starts at comes
// within the Sun's circle anywhere (the end included); a way that starts
// inside counts only where it comes back in.
bool path_near_sun(const SlewPlan& plan, double start_alt_deg, double start_az_deg, double DSAL, double DSA,
                   const SunOnMount& sun);

// Before a slew to the target: when its way passes the Sun's circle, asks
// whether to go on (y goes, any other key cancels). True to slew. Nothing
// is asked for the Sun confirmed at the direct goto, nor for a slew the
// goto will refuse anyway (it says why).
// Reads: as check_goto, and the counters' directions and the cord-wrap guard.
bool sun_path_agreed(const Calibration& cal, const Axes& axes, MountFrame& frame, const Target& target);
