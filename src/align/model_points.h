// The points of the pointing model (the two-star alignment's stars first)
// and the fit that installs the model on the road (sky/mount_model.h).
// The dialogues that add and drop points are in align/pointing_model.h.
//
// The points keep the step counters as they were when each was centred;
// whatever sets the counters anew (a sync from the link, the flying align's
// recentring on two points) moves them all by the same steps, so they keep
// saying where the telescope was.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "calib/mount_terms.h"
#include "sky/mount_model.h"
#include "state/mount_state.h"

// The most points the model holds (its screen has a row for each).
constexpr int MODEL_MOST_POINTS = 12;

struct ModelStarPoint {
    std::string name;
    bool alignment = false;          // one of the two-star alignment's stars
    double ra_app = 0, dec_app = 0;  // the apparent place when centred
    double lst = 0;                  // the sidereal clock then (hours)
    double alt_steps = 0, az_steps = 0;
    double az_folded = 0;  // az_folded_steps then: the folds since are told apart from motion
    bool in_model = true;  // the model in use was fitted with it (false: a fit with it was refused)
};

// After a two-star fit: the model is the two stars and nothing is
// installed (the road is the two-star road). Called before the second
// star's counters are set; first_lst and second_lst are the fit's sidereal
// times at the stars.
// Reads: latitude_deg (the fit's). Writes: the installed model (none).
void model_begin_alignment(const MountFrame& frame, const std::string& first_name, double ra1_app, double dec1_app,
                           double first_lst, const std::string& second_name, double ra2_app, double dec2_app,
                           double second_lst);
// The counters as the alignment set them on the second star, and the
// motion between the stars (steps).
// Reads: alt_steps, az_steps, az_folded_steps, the sidereal clock.
// folded_at_first: az_folded_steps at the first star, so that the
// azimuth counter's folds between the stars are not taken for motion.
void model_alignment_counters(const Calibration& cal, const Axes& axes, const MountFrame& frame, double moved_alt_steps,
                              double moved_az_steps, double folded_at_first);

const std::vector<ModelStarPoint>& model_star_points();
// True when the road applies a fitted model (more than the alignment's two
// stars, or the two with the mount's kept terms).
bool model_in_use();
// The fit the points last gave (residuals, terms), installed or refused.
const ModelFit& last_model_fit();

// What the last fit of all the points said of them. A refused fit (a
// bound passed, see sky/mount_model.h) is not installed: the model in use
// stays the one before, and the points it was not fitted with are marked
// (in_model false) until a fit with them passes.
struct ModelJudgement {
    ModelFault fault = ModelFault::none;
    std::vector<double> left_out_arcmin;  // each point predicted from the others
    int most_likely_wrong = -1;           // by those: the point to drop first (of three, the newest)
    int likely_other_star = -1;           // the point just added, when it stands far beyond the rest
    double other_star_off_arcmin = 0;     // and how far from where the points in use put it
};
const ModelJudgement& model_judgement();

// The point the counters give now for a J2000 target centred in the
// eyepiece. Reads: alt_steps, az_steps, az_folded_steps, the sidereal clock.
ModelStarPoint centred_point(const Calibration& cal, Axes& axes, const MountFrame& frame, const std::string& name,
                             double ra_hours, double dec_deg);
// Adds a point and fits again; false when the points then fix no model
// (the point is not kept). Writes: latitude_deg, the installed model.
bool add_model_point(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const ModelStarPoint& p);
// Drops point i (0 first) and fits again; false when at most two are left
// or the rest fix no model (the point is kept).
bool drop_model_point(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, size_t i);
// The fitted scales become DSA and DSAL, the model's scales 1: the
// pointing stays as it is. Refused (false) when a scale would then stand
// more than MODEL_MOST_SCALE from the calibration's (what the scale
// calibrations or the file gave, before any scale the model brought in).
// Writes: DSA, DSAL, az_steps_per_rev.
bool model_scales_in_use();
bool accept_model_scales(Calibration& cal);
// The scales to store at Exit/Save: DSAL and DSA as they are, but an axis
// whose scale the model moved by more than MODEL_MOST_SCALE (in all, over
// every A) is stored without the model's part. True when one was held back.
bool model_scales_for_saving(const Calibration& cal, double& dsal, double& dsa);

// The flying align's recentred target (a point as centred_point gives
// it), kept with the last few to check a change of the scales on.
void model_note_recentred(const ModelStarPoint& p);
// How well the alignment's two stars, fitted again at the scales times
// these factors, point at the recentred targets kept: the RMS of their
// residuals in arcminutes; infinite with fewer than two targets or no fit,
// not a number when the alignment's stars are not known.
// Reads: DSAL, DSA, az_steps_per_rev.
double model_recentred_rms(const Calibration& cal, const Axes& axes, const MountFrame& frame, double alt_factor,
                           double az_factor);
// The scales changed (the flying align's refinement): the alignment's
// sidereal time and latitude, found at the old scales, are found again
// from its two stars at the new ones (a model of more points is fitted
// again), so that the road and the scales agree. False when the stars fix
// nothing: all stays as it was.
// Reads: DSAL, DSA. Writes: latitude_deg, the sidereal clock, the installed
// model.
bool model_refit_for_scales(const Calibration& cal, const Axes& axes, MountFrame& frame);
// The counters were set anew: every point moves by the same steps.
// Reads: alt_steps, az_steps (the new counters), az_steps_per_rev.
void model_counters_set(const Calibration& cal, Axes& axes, double old_alt_steps, double old_az_steps);

// The last goto's target (J2000), offered when a star is added.
struct ModelTarget {
    bool known = false;
    std::string name;  // the catalog object's, or empty
    double ra = 0, dec = 0;
};
// A catalog object's name goes with it when it is the object the catalog
// panel shows at that place.
void model_note_target(const CatalogObject& shown, double ra_hours, double dec_deg);
const ModelTarget& model_target();
// Names the last goto's target (a reference star the dialogue went to).
void model_name_target(const std::string& name);
// A sync from the link, kept to be offered as a point.
// Reads: alt_steps, az_steps, the sidereal clock.
void model_note_sync(const Calibration& cal, Axes& axes, const MountFrame& frame, double ra_hours, double dec_deg);
bool model_synced_point(ModelStarPoint& p);
void model_forget_sync();

// The points go with a park, as (key, value) text: the alignment's
// latitude and each point (its counters, its sidereal clock reading and
// its apparent place), so that a resumed night has the model and the
// alignment's stars it had. The counters and the clock are restored with
// the park, so the points keep saying where the telescope was.
std::vector<std::pair<std::string, std::string>> model_park_terms(const Axes& axes);
// Takes the points back and fits them again; terms it cannot read leave
// the night with the two-star road and no points.
// Writes: latitude_deg (a model's), the installed model.
void model_resume(const Calibration& cal, const Axes& axes, MountFrame& frame,
                  const std::vector<std::pair<std::string, std::string>>& terms);

// The mount's own terms kept from an earlier night (calib/mount_terms.h):
// while kept, every two-star alignment fits its sidereal time, latitude and
// zero points with them applied, and a model holds them where its points
// do not fit them. Set at start from VX54.INI.
void model_keep_mount_terms(const MountTermsRecord& t);
void model_forget_mount_terms();
// The model screen's F: the terms forgotten here and in VX54.INI, and the
// night's model fitted again without them. "" when done, else why
// VX54.INI still holds them.
// Writes: latitude_deg, the installed model.
std::string forget_mount_terms(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night);
// The two-star alignment's latitude, which a model may not move far.
double model_alignment_latitude();
// The terms kept, or none.
const MountTermsRecord* kept_mount_terms();
// With the mount's kept terms, after the alignment's counters are set: the
// alignment's two stars fitted again with the terms applied, and that
// model installed. False (nothing changed) with no terms kept or no fit.
// Writes: latitude_deg, the installed model.
bool model_apply_kept_terms(const Calibration& cal, const Axes& axes, MountFrame& frame);
// Whether the model in use is one whose cone and out-of-square are the
// mount's own to keep: 5 points or more, fitted with all of them, not
// refused, both terms fitted. t then holds them, dated today (UTC).
bool model_mount_terms_to_keep(const Calibration& cal, const Axes& axes, MountTermsRecord& t);
// Keeps them in VX54.INI when the model in use gives them (at quit, at a
// park, at Exit/Save), and holds them for the next alignments. "" when
// done or nothing to keep; else why they were not saved.
std::string remember_mount_terms(const Calibration& cal, const Axes& axes);

// A scale calibration ends the model and its points; the calibration's
// scales are the new ones (the model's part in them is forgotten). The
// mount's kept terms stay.
void end_model_for_new_scales();
// Forgets the model, its points and the mount's kept terms (tests).
void reset_pointing_model();
