// The goto slew: from the counted position to a target, with backlash
// take-up, coarse and fine pulses.
#pragma once

#include <optional>

#include "align/slew_plan.h"
#include "state/target.h"
#include "state/mount_state.h"

// What a slew came to. The engine never draws: its caller tells the user
// (tell_slew_outcome).
enum class SlewResult {
    DONE,             // on the target
    STOPPED_BY_KEY,   // Esc during the slew
    STOPPED_BY_LINK,  // a stop from the network link
    BELOW_HORIZON,    // refused, nothing moved
    UNUSABLE,         // refused: no usable calibration or counters
    NOT_ALIGNED,      // refused: the goto needs an alignment
    NEAR_SUN,         // refused, nothing moved: it would end within the Sun's circle
};
struct SlewOutcome {
    SlewResult result = SlewResult::DONE;
    double alt_deg = 0;  // where the target stands on the mount (deg; at most 90, azimuth 0..360)
    double az_deg = 0;
    bool done() const { return result == SlewResult::DONE; }
};

// The one judgement of a goto: refused below the horizon, within
// SUN_GUARD_DEG of the Sun (sky/sun_guard: aligned, the Sun high enough;
// not for the Sun confirmed at the direct goto), without a usable
// calibration or counters, and (need_alignment) without an alignment; else
// DONE with the target's place on the mount now.
// Reads: is_aligned, latitude_deg, DSA, DSAL, alt_steps, az_steps, the
// sidereal clock (into lst_hours).
SlewOutcome check_goto(const Calibration& cal, const Axes& axes, MountFrame& frame, const Target& target,
                       bool need_alignment);

// One pass of the goto engine to the target: the target's place now, the
// backlash take-up on a reversal, coarse and fine pulses; tracking
// follows the target after. The panel's ra_hours and dec_deg hold the
// target (after a refusal below the horizon, where the counters point).
// With the cord-wrap guard in force the azimuth may go the other way round
// (align/slew_plan).
// Reads: latitude_deg, the sidereal clock; DSA, DSAL, alt_steps, az_steps,
// az_folded_steps, the direction flags, az_steps_per_rev, the backlash,
// pan_size; the cord-wrap guard (drive/mount_limits).
// Writes: lst_hours; alt_steps, az_steps (the target, whole steps, azimuth
// folded; set back by the steps not sent when stopped); az_folded_steps;
// the direction flags and last_drive_code through the take-up.
SlewOutcome goto_target(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const Target& target);
// A slew request: SLEW_PASSES passes in one slew (each pass takes up what
// the sky moved during the last), ended by the first that does not reach
// the target.
SlewOutcome slew_to_target(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const Target& target);
constexpr int SLEW_PASSES = 3;
// Tells the user what a slew that did not reach its target came to, as
// the main menu's slews do: "SLEW STOPPED" (waiting for Return after Esc),
// or the refusal and the main menu drawn again. Nothing for DONE.
void tell_slew_outcome(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night,
                       const SlewOutcome& o);

// The one sync: sets the counters to where the target stands now (the
// quotients as they are, or whole steps), after tracking's queued codes
// reached them; the model's points keep their place, and so does the
// cord-wrap guard's anchor; the nudges are in the counters from then on.
// Reads: latitude_deg, DSA, DSAL, the sidereal clock.
// Writes: lst_hours, ra_hours, dec_deg (the target), alt_steps, az_steps.
void sync_counters_to(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const Target& target,
                      bool whole_steps);

// The plan of a goto from the counters as they stand to these mount
// angles (the cord-wrap guard in force), without moving anything; nothing
// for unusable scales, counters or angles, or a move no mount could make.
std::optional<SlewPlan> plan_from_counters(const Calibration& cal, const Axes& axes, const MountFrame& frame,
                                           double alt_deg, double az_deg);

// The same engine from the counters to the mount's own angles (degrees),
// without the sky: the counters follow every step, a stop sets them back by
// the steps not sent. Tracking waits meanwhile and is not started after.
// The alignment's slew between its stars: no cord-wrap guard (the counters
// are the alignment's own then).
// False when nothing was moved for an unusable calibration or counter, or
// when the slew was stopped ("SLEW STOPPED" told).
// Reads and writes as goto_target, but for the sky fields.
bool slew_counters_to(const Calibration& cal, Axes& axes, const MountFrame& frame, const Night& night, double alt_deg,
                      double az_deg);

// A slew can be stopped between pulses: by the Esc key (which the console
// delivers as F1) or by a stop from the network link. The counters are then
// set back by the steps not sent.

// One slew request may be several goto_target calls. Between begin_slew and
// end_slew the network link is told the telescope is slewing; a stop asked
// for before the request began is forgotten. Nested pairs count as one.
void begin_slew();
void end_slew(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night);

// Holds a slew open for the life of a block, however the block is left
// (an ended input unwinds through a slew too).
// The end publishes the position from the mount's values.
struct SlewScope {
    SlewScope(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night)
        : cal(cal), axes(axes), frame(frame), night(night) {
        begin_slew();
    }
    ~SlewScope() { end_slew(cal, axes, frame, night); }
    SlewScope(const SlewScope&) = delete;
    SlewScope& operator=(const SlewScope&) = delete;

private:
    const Calibration& cal;
    const Axes& axes;
    const MountFrame& frame;
    const Night& night;
};

// Pulses between two publications of the position during a slew.
constexpr int SLEW_PUBLISH_PULSES = 16;
// Least time between two looks at the keyboard during a slew (a look takes
// any key waiting; only Esc stops).
constexpr double SLEW_KEY_CHECK_SECONDS = 0.05;
