// The limits of the mount's motion, in force while it is aligned (only then
// do the counters give the altitude and the azimuth): the altitude between
// the lowest the mount can take and the zenith, and the azimuth within a
// turn each way of where the night's first alignment started (the cord-wrap
// guard: the altitude motor's cable winds round the azimuth axis as the
// telescope turns). The settings come from VX54.INI at start.
#pragma once

#include "state/mount_state.h"

constexpr double ZENITH_ALT_DEG = 90;
// [Settings] LOWEST_ALT_DEG: the lowest altitude the mount can take.
constexpr double LOWEST_ALT_DEFAULT_DEG = 0;
constexpr double LOWEST_ALT_MIN_DEG = -30, LOWEST_ALT_MAX_DEG = 80;
// A value outside the limits above, or not a number, is not taken: false.
bool set_lowest_alt(double deg);
double lowest_alt();
// [Settings] CORD_WRAP_GUARD: 1 (the default) keeps the azimuth within a
// turn each way of the first alignment's start, 0 lets it wind.
void set_cord_wrap_guard(bool on);
bool cord_wrap_guard();

enum class Limit { none, zenith, lowest, cord, sun };

// Aligned, with both scales usable.
// Reads: is_aligned, DSA, DSAL.
bool limits_in_force(const Calibration& cal, const MountFrame& frame);

// The limit a move of the altitude by steps (+ up) would pass, going on
// past it (a move back from beyond a limit passes none); none while the
// limits are not in force. The nudges' uncounted steps count too.
// Reads: alt_steps, DSAL, as limits_in_force.
Limit alt_move_limit(const Calibration& cal, const Axes& axes, const MountFrame& frame, double steps);
// The same for the azimuth (+ clockwise) and the cord-wrap guard.
// Reads: as cord_range.
Limit az_move_limit(const Calibration& cal, const Axes& axes, const MountFrame& frame, double steps);
// The Sun's circle (sky/sun_guard) for a move of either axis by steps: a
// move that ends within it, nearer the Sun than it started, while the
// guard is in force and no solar filter was confirmed at the direct goto
// "sun". The pans, the nudges and the arrow buttons look at it after the
// limits above; tracking does not (the Sun turns with the sky).
Limit sun_move_limit(const Calibration& cal, const Axes& axes, const MountFrame& frame, double alt_steps,
                     double az_steps);
// The confirmed goto to the Sun sets it, any other goto clears it: while
// set, pans may move inside the Sun's circle.
void set_sun_filter_confirmed(bool confirmed);

// The azimuth counted without folds, as the gear turned: az_steps +
// az_folded_steps.
double unfolded_az_steps(const Axes& axes);
// Where the cord-wrap guard keeps the unfolded azimuth: a turn
// (az_steps_per_rev) each way of the anchor. Active while the guard is on
// and the limits are in force; the anchor is taken where the azimuth
// stands when none is known yet (a night resumed from a park).
// Reads: az_steps, az_folded_steps, az_steps_per_rev, as limits_in_force.
struct CordRange {
    bool active = false;
    double low = 0, high = 0;  // unfolded steps
};
CordRange cord_range(const Calibration& cal, const Axes& axes, const MountFrame& frame);

// The night's first alignment starts at this unfolded azimuth: the anchor,
// unless one is known already.
void cord_anchor_at(double unfolded_steps);
// The azimuth counter was set, not turned (the alignment, a sync): a known
// anchor moves with it, so that it stays where the telescope stood.
// unfolded_before: unfolded_az_steps() before the counter was set.
void cord_counters_set(const Axes& axes, double unfolded_before);
// An azimuth scale calibration turns the telescope a full turn of its own
// and sets the counter anew: the next alignment starts the count again.
void forget_cord_anchor();

// A nudge is not counted: its altitude steps are kept here so that the
// limits know where the tube points. forget_nudges: the counters were set
// on the sky (an alignment, a sync), the nudges are in them now.
void nudged_alt(double steps);
void forget_nudges();

// The settings at their defaults, no anchor, no nudges (tests).
void reset_mount_limits();
