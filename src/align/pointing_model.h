// The dialogues of the pointing model: adding a star by centring it, and
// the model's screen of residuals and terms where a point can be dropped.
// The points and the fit are in align/model_points.h.
#pragma once

#include <optional>
#include <string>

#include "align/model_points.h"
#include "state/mount_state.h"

// A point a dialogue added, for the night's log: what was centred (its
// J2000 place when known) and where the mount stood (degrees).
struct AddedModelPoint {
    std::string name;
    std::optional<double> ra_hours, dec_deg;
    double alt_deg = 0, az_deg = 0;
};

// The dialogue of the aligned main menu's key a: choose the star (the last
// goto's target, a reference star the telescope goes to first, the point
// synced from the link), centre it with counted steps, and see the model.
// Reads and writes: as the centring pan and the goto; latitude_deg (the
// model's), DSA, DSAL and az_steps_per_rev when the scales are accepted.
// Gives the point added, if one was.
std::optional<AddedModelPoint> add_model_star(Calibration& cal, Axes& axes, MountFrame& frame, Night& night);

// The model's screen: a row per point, the RMS and the terms; a point can
// be dropped, the scales accepted.
void model_screen(Calibration& cal, Axes& axes, MountFrame& frame, Night& night);

// The flying align's recentred target offered as a point (three points or
// more). The telescope is on the target (J2000 hours, degrees).
// Gives the point added, if one was.
std::optional<AddedModelPoint> offer_model_point(Calibration& cal, Axes& axes, MountFrame& frame, Night& night,
                                                 double ra, double dec);

// At start: the scope's kept mount terms read from VX54.INI and held for
// the alignments. Damaged ones (not numbers, beyond the model's bounds) are
// named, with a wait for Return, and not used.
void take_kept_mount_terms(const Calibration& cal);
// After a save of the mount's terms: why they were not kept, with a wait
// for Return; nothing for "".
void tell_mount_terms_not_kept(const std::string& problem);
// The alignment's end screen's line for the kept terms it started from.
std::string kept_terms_line(const MountTermsRecord& t);
