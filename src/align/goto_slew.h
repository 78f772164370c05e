// The goto slew: from the counted position to the target in ra_hours and
// dec_deg, with backlash take-up, coarse and fine pulses.
#pragma once

// Reads: ra_hours, dec_deg, latitude_deg, the sidereal clock; DSA, DSAL,
// alt_steps, az_steps, alt_dir_flag, az_dir_flag, az_steps_per_rev,
// alt_backlash, az_backlash, pan_size.
// Writes: lst_hours, and hour_angle_hours, alt_deg, az_deg (the target's
// horizon position, deg) as radec_to_altaz; goto_alt_deg (at most 90),
// goto_az_deg (0..360); alt_steps, az_steps (the target, whole steps, azimuth
// folded; set back by the steps not sent when stopped); alt_move, az_move
// (steps left to send, 0 when done); alt_dir_flag, az_dir_flag and
// last_drive_code through the take-up. A target below the horizon sets
// ra_hours, dec_deg back from the counters (counters_to_radec).
void goto_target();

// The same engine from the counters to the mount's own angles (degrees),
// without the sky: the counters follow every step, a stop sets them back by
// the steps not sent. Tracking waits meanwhile and is not started after.
// False when nothing was moved for an unusable calibration or counter, or
// when the slew was stopped.
// Reads and writes as goto_target, but for the sky fields.
bool slew_counters_to(double alt_deg, double az_deg);

// A slew can be stopped between pulses: by the Esc key (which the console
// delivers as F1) or by a stop from the network link. The counters are then
// set back by the steps not sent, "SLEW STOPPED" is shown, and this flag
// stays set until the next goto_target.
bool slew_was_stopped();
// True when the last goto_target refused the slew (a target below the
// horizon, an unusable calibration) after telling the user; until the next
// goto_target.
bool slew_was_refused();

// One slew request may be several goto_target calls. Between begin_slew and
// end_slew the network link is told the telescope is slewing; a stop asked
// for before the request began is forgotten. Nested pairs count as one.
void begin_slew();
void end_slew();

// Holds a slew open for the life of a block, however the block is left
// (an ended input unwinds through a slew too).
struct SlewScope {
    SlewScope() { begin_slew(); }
    ~SlewScope() { end_slew(); }
    SlewScope(const SlewScope&) = delete;
    SlewScope& operator=(const SlewScope&) = delete;
};

// Pulses between two publications of the position during a slew.
constexpr int SLEW_PUBLISH_PULSES = 16;
// Least time between two looks at the keyboard during a slew (a look takes
// any key waiting; only Esc stops).
constexpr double SLEW_KEY_CHECK_SECONDS = 0.05;
