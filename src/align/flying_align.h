// Runs a slew request (three goto passes) and, after a long slew, offers
// the recentring that refines both degrees-per-step factors. Each factor
// compares the steps from the start to where the target stands when the
// user presses F1 (the sky moves on during the seconds of the pan) with the
// steps the slew and the user moved.
#pragma once

#include <functional>
#include <optional>

#include "align/goto_slew.h"
#include "align/pointing_model.h"
#include "state/target.h"
#include "state/mount_state.h"

// What the flying align came to: the slew, and the point the user added
// to the pointing model after it (the recentred target offered).
struct FlyingAlignOutcome {
    SlewOutcome slew;
    std::optional<AddedModelPoint> model_point;
};

// Reads: as goto_target and start_pan.
// Writes: as goto_target (three passes); after a recentring DSAL, DSA
// (each times its damped factor), az_steps_per_rev, alt_steps and
// az_steps (the target in whole steps), and as read_clock; ra_hours and
// dec_deg are the target's again after the pan.
// slewed, when given, is told what the slew came to as soon as it ends
// (where it commanded the telescope), before any offer is made: the
// night's log keeps a goto that reached its target then.
FlyingAlignOutcome flying_align(Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const Target& target,
                                const std::function<void(const SlewOutcome&)>& slewed = {});
