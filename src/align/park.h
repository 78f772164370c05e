// Park and resume: at the quit question the aligned telescope can be parked
// (its counters, which way each axis last moved, the alignment and the time
// saved in the scope's section of VX54.INI), and the next start on that
// scope offers to go on from there, aligned, as long as the telescope has
// not been moved. The sidereal clock is kept as its offset from the PC's UTC
// clock (through Greenwich's apparent sidereal time), so the resumed
// pointing is as good as the PC's clock: a second off is 15 arcseconds.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "calib/scope_site.h"
#include "state/mount_state.h"


// How old a park may be when it is resumed.
constexpr double PARK_MOST_DAYS = 30;
// How far (relative) the calibration may have moved since the park, as the
// flying align refines it, for the park's own values to be taken back.
constexpr double PARK_CAL_TOLERANCE = 0.02;

enum class ParkAge { usable, before_park, too_old };
ParkAge park_age(double park_unix, double now_unix);

// Whether the quit question offers a park: aligned, with a scope name.
bool park_possible(const Calibration& cal, const MountFrame& frame);
// The park of the present state at the PC's clock now.
// Reads: alt_steps, az_steps, alt_dir_flag, az_dir_flag, latitude_deg,
// lst_trim_active, DSA, DSAL, the sidereal clock.
ParkRecord park_record_now(const Calibration& cal, const Axes& axes, const MountFrame& frame);
// Saves the park (what tracking queued sent first) and stops tracking.
// False when the file could not be written (the user was told why): then
// nothing has changed, tracking included.
bool park_telescope(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night);

// At start-up, with a park saved for the scope: clears the park, then asks
// whether the telescope has stayed where it was parked; on yes, with the
// PC's clock no earlier than the park and at most 30 days after it,
// restores the alignment and turns tracking on. A damaged park is told and
// cleared. A park that cannot be cleared is told and not offered, so that
// no park is ever resumed twice.
// Writes (when resumed): alt_steps, az_steps, alt_dir_flag, az_dir_flag
// (and the controller told the directions), latitude_deg, lst_trim_active,
// DSA, DSAL, az_steps_per_rev, is_aligned = 1, the sidereal clock, the sky
// position from the counters, tracking.
void offer_resume(Calibration& cal, Axes& axes, MountFrame& frame, Night& night);

// As park_telescope, asking nothing and showing nothing, for a program
// that is ending without a confirmed quit (its terminal may be gone).
// False with the reason in problem when the file could not be written.
bool park_telescope_quietly(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night,
                            std::string& problem);
