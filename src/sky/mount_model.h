// The pointing model: the mount's own errors, fitted by least squares to
// stars centred after the alignment. It sits on the road between where the
// telescope must point (the observed altitude and azimuth in the mount's
// frame, which the alignment's sidereal time and latitude give) and the
// angles the counters count (DSAL * alt_steps, DSA * az_steps).
//
// The mount as modelled: the counted angles, times a scale factor per axis,
// plus a zero point, are the angles the axes truly stand at; the altitude
// axis may lean out of square with the azimuth axis (non-perpendicularity)
// and the tube may not be square to the altitude axis (cone error). A
// tilted azimuth axis needs no term: the sidereal time and latitude of the
// mount's own frame take it up, as with two stars.
//
// Everything here is pure except the installed model (a copy that the road
// applies, guarded for the network link's thread).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sky/refraction.h"

// The terms beyond the sidereal time and latitude. Angles in degrees;
// scales relative (0: the calibration as it is; the axis turns by
// counted * (1 + scale)).
struct MountTerms {
    double az_zero = 0;
    double alt_zero = 0;
    double cone = 0;
    double nonperp = 0;
    double az_scale = 0;
    double alt_scale = 0;
};

// The model the road applies. Inactive (two points): the road is exactly
// the two-star road, nothing computed on the way.
struct InstalledModel {
    bool active = false;
    double lst_offset_hours = 0;  // added to the sidereal clock's reading
    MountTerms terms;
};

// Where the tube points (observed altitude -90..90, azimuth 0..360 in the
// mount's frame) for counted angles, and the counted angles (azimuth
// 0..360 / (1 + az_scale)) that point it at a place. Beyond the altitude the
// tube can reach (the cone keeps it off the zenith) the altitude axis goes
// to its end.
void tube_direction(const MountTerms& t, double counted_alt, double counted_az, double& alt, double& az);
void counted_angles(const MountTerms& t, double alt, double az, double& counted_alt, double& counted_az);

// The installed model. The main thread sets it; the road (on any thread)
// reads it.
void install_model(const InstalledModel& m);
InstalledModel installed_model();

// One centred star: its apparent place of the date (hours, degrees), the
// sidereal clock's reading when it was centred (hours), and the counted
// angles then (degrees).
struct ModelPoint {
    double ra_hours = 0, dec_deg = 0;
    double lst_hours = 0;
    double counted_alt = 0, counted_az = 0;
};

// The terms the fit may add, in the order the points allow them.
enum ModelTerm { TERM_CONE, TERM_NONPERP, TERM_AZ_SCALE, TERM_ALT_SCALE, TERM_COUNT };
const char* model_term_name(ModelTerm t);
// How many of the optional terms n points allow, so that at least one
// observation (two per point) stays spare beyond the sidereal time,
// latitude and the two zero points: 3 points the cone, 4 non-perpendicularity,
// 5 and more both scales.
int terms_allowed(int points);

// Where the fit starts: the sidereal time offset and latitude of a
// two-star fit, the zero points as two stars leave them. The cone and the
// axes' out-of-square stand at held values (the mount's own, kept from an
// earlier night; 0 when none) wherever the fit does not fit them.
struct ModelStart {
    double lst_offset_hours = 0;
    double latitude_deg = 0;
    double az_zero = 0, alt_zero = 0;
    double held_cone = 0, held_nonperp = 0;
};

struct ModelFit {
    bool ok = false;
    double lst_offset_hours = 0;
    double latitude_deg = 0;
    MountTerms terms;
    std::array<bool, TERM_COUNT> used{};          // fitted
    std::array<bool, TERM_COUNT> undetermined{};  // allowed, but the points fix it less than the prior: near its held value
    // Each term's standard error for a unit error of each observation, the prior with them (the
    // scales' as the turn they make over 180 degrees of azimuth and 90 of
    // altitude); 0 for a term not fitted.
    std::array<double, TERM_COUNT> amplification{};
    std::vector<double> residual_arcmin;          // per point, on the sky
    double rms_arcmin = 0;
    int worst = -1;                               // the point with the largest residual
};

// A fit beyond these is no model of a mount: the points hold a star that
// was not the one named (or one centred far off). Such a fit is not
// installed.
constexpr double MODEL_MOST_RMS_ARCMIN = 10;
// The frame may move from the alignment's by this much (the latitude, and
// the sidereal time as an angle on the sky): the points refine the frame,
// they do not find another one.
constexpr double MODEL_MOST_FRAME_SHIFT_DEG = 1;
// No mount that points at all is off square by more than this.
constexpr double MODEL_MOST_CONE_DEG = 1, MODEL_MOST_NONPERP_DEG = 1;
// A scale is the calibration's within this (a calibration run is good to
// far better); beyond, a calibration is wrong or a point is.
constexpr double MODEL_MOST_SCALE = 0.02;

// Why a fit is refused, the first bound it passes.
enum class ModelFault { none, rms, latitude, lst, cone, nonperp, az_scale, alt_scale };
// alignment_latitude_deg: the two-star fit's; the fit's sidereal time
// offset is counted from the alignment's clock.
ModelFault model_fault(const ModelFit& f, double alignment_latitude_deg);

// Each point as the fit of all the others predicts it (arcminutes on the
// sky), and how well those others fit among themselves (their RMS): a
// point centred on another star stands out here, where in a fit that
// includes it its error is shared with the good points. Not a number where
// the others fix no model.
struct LeftOut {
    std::vector<double> predicted_arcmin;
    std::vector<double> others_rms_arcmin;
};
LeftOut leave_one_out(const std::vector<ModelPoint>& points, const ModelStart& start, const Refraction& refraction);
// The point most likely wrong: the one without which the others agree
// best (their RMS; below MODEL_AGREEMENT_FLOOR_ARCMIN, far less than
// centring by eye leaves, all agree alike: the few points then fit
// exactly), and of those alike the one they predict worst.
// Not the largest residual of a fit that includes it: a bad point pulls
// that fit to itself, and a good point high up, which the others reach
// only from afar, can then miss more. Of three points, the newest (the
// last): any two of them fit exactly, and the one the other two predict
// worst may be either alignment star. -1 with fewer than three points.
constexpr double MODEL_AGREEMENT_FLOOR_ARCMIN = 0.1;
int most_likely_wrong(const LeftOut& left_out);

// A point that stands far beyond the others is likely another star: its
// residual from the fit of the others over this many arcminutes and over
// this many times their own RMS. Fewer than LIKELY_OTHER_STAR_FEW_OTHERS
// others (the alignment's two stars, or those and one more) leave the
// out-of-square unmodelled, and two the cone too: a good star high up
// stands a few arcminutes from what they predict on a sound mount (3 to 6'
// at 70 to 78 degrees for a 0.1 degree cone and 0.05 out of square), and
// their RMS, with one spare observation or none, says nothing of it. From
// so few the bar is LIKELY_OTHER_STAR_FROM_FEW_ARCMIN, still far below
// the degree or more to the nearest star of like brightness.
constexpr double LIKELY_OTHER_STAR_ARCMIN = 3, LIKELY_OTHER_STAR_TIMES_RMS = 3;
constexpr int LIKELY_OTHER_STAR_FEW_OTHERS = 4;
constexpr double LIKELY_OTHER_STAR_FROM_FEW_ARCMIN = 10;
bool likely_another_star(double predicted_arcmin, double others_rms_arcmin, size_t others);

// With three or four points a term is left at its held value when the
// points would carry an error of theirs into it more than this many times
// over (its standard error for a unit error of each observation).
constexpr double MODEL_MOST_AMPLIFICATION = 15;
// With five and more, what the fit knows of the terms before the points
// (a prior): a
// centring error of each star (arcminutes, one axis), and how far a term
// may stand from where it is held (the mount's kept terms, or 0; the
// scales from the calibration's): a cone or out-of-square of a few tenths
// of a degree is a common mount's, and a scale calibration is good to a
// tenth of a percent. A term the points fix loosely is then neither
// dropped whole (which leaves its error unmodelled) nor taken whole (which
// carries the centring error into it many times over): it moves from its
// start as far as the points bear out. A term they fix less than the
// prior alone does is marked undetermined.
constexpr double MODEL_CENTRING_ARCMIN = 0.3;
constexpr double MODEL_PRIOR_CONE_DEG = 0.2, MODEL_PRIOR_NONPERP_DEG = 0.2;
constexpr double MODEL_PRIOR_SCALE = 0.001;

// The least-squares fit over all points, starting from start. Terms beyond
// what the points allow stand at their held values. An allowed term the
// points do not fix is marked undetermined (used false): with three or
// four points one beyond MODEL_MOST_AMPLIFICATION stands at its held
// value; with five and more, weighed against the prior, one the points fix
// less than the prior does stands near it. Fewer than two points: not ok.
ModelFit fit_model(const std::vector<ModelPoint>& points, const ModelStart& start, const Refraction& refraction);

// The mount's own terms from the points: the sidereal time, latitude, zero
// points, cone and out-of-square fitted (with the prior, from their held
// values in start), the scales held at the ones given. Fewer unknowns than
// the model's own fit, so five points fix the cone where the model, with
// the scales free too, may let them take it up. used[] says which the
// points fix better than the prior alone; not ok with fewer than five
// points.
ModelFit fit_mount_terms(const std::vector<ModelPoint>& points, const ModelStart& start, double az_scale,
                         double alt_scale, const Refraction& refraction);

// The residual of one point under a model (arcminutes on the sky).
double model_residual_arcmin(const ModelPoint& p, double lst_offset_hours, double latitude_deg, const MountTerms& t,
                             const Refraction& refraction);
