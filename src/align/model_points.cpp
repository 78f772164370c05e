#include "align/model_points.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "align/align_search.h"
#include "calib/scope_site.h"
#include "platform/clock.h"
#include "align/tracking.h"
#include "drive/counters.h"
#include "drive/motion_queue.h"
#include "state/mount_state.h"
#include "console/text_format.h"
#include "sky/angles.h"
#include "sky/live_position.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/time_scales.h"

namespace {
// What outlives a night's model: the mount's own terms kept from an
// earlier one, and how far the model's accepted scales have moved the
// calibration's (a factor per axis, 1: not at all).
struct MountMemory {
    bool terms_known = false;
    MountTermsRecord terms;
    double alt_factor = 1, az_factor = 1;
};

struct Model {
    std::vector<ModelStarPoint> points;
    double alignment_latitude = 0;  // the two-star fit's, to go back to
    ModelFit fit;                   // the last fit, for the screen
    ModelFit installed;             // the fit of the model in use
    ModelJudgement judgement;       // of the last fit
    ModelTarget target;
    bool have_sync = false;
    ModelStarPoint sync;
    std::vector<ModelStarPoint> recentred;  // the flying align's, newest last
    MountMemory mount;
};
// The flying align's recentred targets kept to check a scale change on.
constexpr size_t MOST_RECENTRED = 4;
Model g;

// A new night's model: everything but what the mount keeps.
void begin_model() {
    const MountMemory keep = g.mount;
    g = Model{};
    g.mount = keep;
}

bool only_alignment_points() {
    return g.points.size() == 2 && g.points[0].alignment && g.points[1].alignment;
}

// A point's azimuth counted from the present counter: its reading less the
// folds taken off since, the gear's motion between the two at any scale.
// The count of all folds says nothing of where the present counter's zero
// lies: it holds folds at earlier scales too (a fold before the
// calibration is no whole turn of the scale now).
double az_steps_now(const Axes& axes, const ModelStarPoint& p) {
    return p.az_steps + (p.az_folded - axes.az_folded_steps);
}

// A point's counted azimuth for the fit: its reading, moved by what the
// folds since differ from whole turns (a fold at an earlier scale, before
// the calibration or a refinement, was no turn of the present one). Within
// a turn it is the gear's motion to the present counter at any scale; the
// whole turns are its reading's, so that a fitted azimuth scale works on
// the counter as the road reads it.
double counted_az_for_fit(const Calibration& cal, const Axes& axes, const ModelStarPoint& p) {
    return cal.DSA * p.az_steps + std::remainder(cal.DSA * (p.az_folded - axes.az_folded_steps), 360.0);
}

std::vector<ModelPoint> model_points(const Calibration& cal, const Axes& axes) {
    std::vector<ModelPoint> out;
    for (const ModelStarPoint& p : g.points)
        out.push_back({p.ra_app, p.dec_app, p.lst, cal.DSAL * p.alt_steps, counted_az_for_fit(cal, axes, p)});
    return out;
}

// The two-star search on the first two points, the zero points from the
// second; false when no sidereal time and latitude fit them (s keeps the
// frame's latitude).
bool two_star_start(const MountFrame& frame, const std::vector<ModelPoint>& pts, const Refraction& refraction,
                    ModelStart& s) {
    const ModelPoint &a = pts[0], &b = pts[1];
    AlignFit fit{};
    fit.ra1 = a.ra_hours;
    fit.dec1 = a.dec_deg;
    fit.ra2 = b.ra_hours;
    fit.dec2 = b.dec_deg;
    fit.elapsed_hours = fold(b.lst_hours - a.lst_hours, 24, 0, Upper::OUT);
    fit.measured_az_deg = wrap_once(std::remainder(b.counted_az - a.counted_az, 360.0), 360, -NO_BOUND, 180);
    fit.measured_alt_deg = b.counted_alt - a.counted_alt;
    fit.refraction = refraction;
    fit.best_error = NO_FIT_ERROR;
    s = ModelStart{};
    s.latitude_deg = frame.latitude_deg;
    if (!fit_alignment(fit)) return false;
    s.lst_offset_hours = std::remainder(fit.best_lst - a.lst_hours, 24.0);
    s.latitude_deg = fit.best_lat;
    const Horizontal h = radec_to_altaz(b.ra_hours, b.dec_deg, b.lst_hours + s.lst_offset_hours, s.latitude_deg);
    s.alt_zero = observed_altitude(refraction, h.alt_deg) - b.counted_alt;
    s.az_zero = std::remainder(h.az_deg - b.counted_az, 360.0);
    return true;
}

// Where the least-squares fit starts, the mount's kept terms held.
ModelStart start_values(const MountFrame& frame, const std::vector<ModelPoint>& pts, const Refraction& refraction) {
    ModelStart s;
    two_star_start(frame, pts, refraction, s);
    if (g.mount.terms_known) {
        s.held_cone = g.mount.terms.cone_deg;
        s.held_nonperp = g.mount.terms.nonperp_deg;
    }
    return s;
}

void install_fit(MountFrame& frame, const ModelFit& f) {
    g.installed = f;
    InstalledModel m;
    m.active = true;
    m.lst_offset_hours = f.lst_offset_hours;
    m.terms = f.terms;
    install_model(m);
    frame.latitude_deg = f.latitude_deg;
}

// Of the first n of pts (the points, in their order), those the model in
// use was fitted with: a point a refused fit left out is not among them.
std::vector<ModelPoint> points_in_use(const std::vector<ModelPoint>& pts, size_t n) {
    std::vector<ModelPoint> used;
    for (size_t i = 0; i < n && i < g.points.size(); ++i)
        if (g.points[i].in_model) used.push_back(pts[i]);
    return used;
}

// The judgement of a fit over pts: its bounds, each point left out in
// turn, and whether the newest point (the last, when just_added) stands
// far beyond the rest.
ModelJudgement judge(const std::vector<ModelPoint>& pts, const ModelFit& f, const ModelStart& start,
                     const Refraction& refraction, bool just_added) {
    ModelJudgement j;
    j.fault = model_fault(f, g.alignment_latitude);
    const LeftOut left_out = leave_one_out(pts, start, refraction);
    j.left_out_arcmin = left_out.predicted_arcmin;
    j.most_likely_wrong = most_likely_wrong(left_out);
    if (just_added && pts.size() >= 3) {
        // The new point is weighed against the points of the model in use:
        // one a refused fit left out (marked not used) says nothing of
        // where the sky is, and would make a good star look far off.
        const size_t last = pts.size() - 1;
        std::vector<ModelPoint> judged = points_in_use(pts, last);
        const size_t others = judged.size();
        double off = left_out.predicted_arcmin[last], others_rms = left_out.others_rms_arcmin[last];
        if (others < last && others >= 2) {
            judged.push_back(pts[last]);
            const LeftOut against_used = leave_one_out(judged, start, refraction);
            off = against_used.predicted_arcmin.back();
            others_rms = against_used.others_rms_arcmin.back();
        }
        if (others >= 2 && likely_another_star(off, others_rms, others)) {
            j.likely_other_star = static_cast<int>(last);
            j.other_star_off_arcmin = off;
        }
    }
    return j;
}

// The residuals of the alignment's two stars on the two-star road.
ModelFit two_star_figures(const MountFrame& frame, const std::vector<ModelPoint>& pts, const Refraction& refraction) {
    ModelFit f;
    f.ok = true;
    f.latitude_deg = frame.latitude_deg;
    double sum = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const double r = model_residual_arcmin(pts[i], 0, frame.latitude_deg, MountTerms{}, refraction);
        f.residual_arcmin.push_back(r);
        sum += r * r;
        if (f.worst < 0 || r > f.residual_arcmin[static_cast<size_t>(f.worst)]) f.worst = static_cast<int>(i);
    }
    f.rms_arcmin = std::sqrt(sum / static_cast<double>(pts.size()));
    return f;
}

// Fits the points and installs the model; with the alignment's two stars
// alone (and no mount terms kept), the two-star road as the alignment left
// it. A fit beyond the bounds is judged and shown but not installed: the
// model in use stays, and the points it was not fitted with are marked;
// when some point of the model in use was dropped since (fallback), the
// points it was fitted with are fitted again instead, if they pass. False
// when the points fix no model (the model stays as it was).
bool refit(const Calibration& cal, const Axes& axes, MountFrame& frame, bool just_added = false, bool fallback = false) {
    const Refraction refraction = current_sky_frame().refraction;
    const std::vector<ModelPoint> pts = model_points(cal, axes);
    if (pts.size() < 2) return false;
    if (only_alignment_points() && !g.mount.terms_known) {
        install_model(InstalledModel{});
        frame.latitude_deg = g.alignment_latitude;
        g.fit = two_star_figures(frame, pts, refraction);
        g.installed = g.fit;
        g.judgement = ModelJudgement{};
        for (ModelStarPoint& p : g.points) p.in_model = true;
        return true;
    }
    const ModelStart start = start_values(frame, pts, refraction);
    ModelFit f = fit_model(pts, start, refraction);
    if (!f.ok) return false;
    g.judgement = judge(pts, f, start, refraction, just_added);
    if (g.judgement.most_likely_wrong >= 0) f.worst = g.judgement.most_likely_wrong;
    g.fit = f;
    if (g.judgement.fault == ModelFault::none) {
        install_fit(frame, f);
        for (ModelStarPoint& p : g.points) p.in_model = true;
        return true;
    }
    if (just_added) g.points.back().in_model = false;
    if (fallback) {
        // The model in use held a point dropped since: the points it was
        // fitted with, if they still make a model within the bounds.
        const std::vector<ModelPoint> used = points_in_use(pts, pts.size());
        if (used.size() >= 2) {
            const ModelFit u = fit_model(used, start_values(frame, used, refraction), refraction);
            if (u.ok && model_fault(u, g.alignment_latitude) == ModelFault::none) install_fit(frame, u);
        }
    }
    return true;
}

// After a refit the telescope stays where it is: tracking follows the
// point it now points at under the new model.
void after_refit(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night) {
    if (tracking_is_on()) tracking_set(cal, axes, frame, night, true);
    read_clock(frame);
    if (frame.is_aligned) {
        const Equatorial e = counters_place(cal, axes, frame, frame.lst_hours);
        night.ra_hours = e.ra_hours;
        night.dec_deg = e.dec_deg;
    }
    publish_position(cal, axes, frame, night);
}

std::string target_name(const CatalogObject& o, double ra_hours, double dec_deg) {
    if (!o.catalog.empty() && o.ra_hours == ra_hours && o.dec_deg == dec_deg) {
        char b[48];
        std::snprintf(b, sizeof b, "%s%d", o.catalog.c_str(), o.number);
        return b;
    }
    return "";
}
}  // namespace

void model_begin_alignment(const MountFrame& frame, const std::string& first_name, double ra1_app, double dec1_app,
                           double first_lst, const std::string& second_name, double ra2_app, double dec2_app,
                           double second_lst) {
    install_model(InstalledModel{});
    begin_model();
    ModelStarPoint a, b;
    a.name = first_name;
    a.alignment = true;
    a.ra_app = ra1_app;
    a.dec_app = dec1_app;
    a.lst = first_lst;
    b.name = second_name;
    b.alignment = true;
    b.ra_app = ra2_app;
    b.dec_app = dec2_app;
    b.lst = second_lst;
    g.points = {a, b};
    g.alignment_latitude = frame.latitude_deg;
}

void model_alignment_counters(const Calibration& cal, const Axes& axes, const MountFrame& frame, double moved_alt_steps,
                              double moved_az_steps, double folded_at_first) {
    if (g.points.size() != 2) return;
    // The fit's sidereal times to the clock's: the clock was set to the
    // whole second at the second star.
    const double shift = std::remainder(clock_lst_exact(frame) - g.points[1].lst, 24.0);
    for (ModelStarPoint& p : g.points) p.lst += shift;
    g.points[1].alt_steps = axes.alt_steps;
    g.points[1].az_steps = axes.az_steps;
    g.points[0].alt_steps = axes.alt_steps - moved_alt_steps;
    g.points[0].az_steps = axes.az_steps - moved_az_steps;
    g.points[0].az_folded = folded_at_first;
    g.points[1].az_folded = axes.az_folded_steps;
    g.fit = two_star_figures(frame, model_points(cal, axes), current_sky_frame().refraction);
    g.installed = g.fit;
}

const std::vector<ModelStarPoint>& model_star_points() { return g.points; }

const ModelJudgement& model_judgement() { return g.judgement; }

bool model_in_use() { return installed_model().active; }

const ModelFit& last_model_fit() { return g.fit; }

ModelStarPoint centred_point(const Calibration& cal, Axes& axes, const MountFrame& frame, const std::string& name,
                             double ra_hours, double dec_deg) {
    settle_queued_motion(cal, axes, frame);  // tracking's steps reach the counters first
    ModelStarPoint p;
    p.name = name;
    j2000_to_apparent(current_sky_frame(), ra_hours, dec_deg, p.ra_app, p.dec_app);
    p.lst = clock_lst_exact(frame);
    p.alt_steps = axes.alt_steps;
    p.az_steps = axes.az_steps;
    p.az_folded = axes.az_folded_steps;
    return p;
}

bool add_model_point(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const ModelStarPoint& p) {
    if (g.points.size() < 2 || static_cast<int>(g.points.size()) >= MODEL_MOST_POINTS) return false;
    g.points.push_back(p);
    g.points.back().in_model = true;
    if (!refit(cal, axes, frame, true)) {
        g.points.pop_back();
        return false;
    }
    after_refit(cal, axes, frame, night);
    return true;
}

bool drop_model_point(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, size_t i) {
    if (g.points.size() <= 2 || i >= g.points.size()) return false;
    const ModelStarPoint dropped = g.points[i];
    g.points.erase(g.points.begin() + static_cast<long>(i));
    if (!refit(cal, axes, frame, false, dropped.in_model)) {
        g.points.insert(g.points.begin() + static_cast<long>(i), dropped);
        refit(cal, axes, frame);
        return false;
    }
    after_refit(cal, axes, frame, night);
    return true;
}

bool model_scales_in_use() {
    return model_in_use() && (g.installed.used[TERM_AZ_SCALE] || g.installed.used[TERM_ALT_SCALE]) &&
           (g.installed.terms.az_scale != 0 || g.installed.terms.alt_scale != 0);
}

bool accept_model_scales(Calibration& cal) {
    if (!model_scales_in_use()) return false;
    const double az = g.mount.az_factor * (1 + g.installed.terms.az_scale);
    const double alt = g.mount.alt_factor * (1 + g.installed.terms.alt_scale);
    if (std::fabs(az - 1) > MODEL_MOST_SCALE || std::fabs(alt - 1) > MODEL_MOST_SCALE) return false;
    g.mount.az_factor = az;
    g.mount.alt_factor = alt;
    cal.DSA *= 1 + g.installed.terms.az_scale;
    cal.DSAL *= 1 + g.installed.terms.alt_scale;
    cal.az_steps_per_rev = steps_per_rev_for(cal.DSA);
    g.installed.terms.az_scale = 0;
    g.installed.terms.alt_scale = 0;
    if (g.fit.terms.az_scale != 0 || g.fit.terms.alt_scale != 0) {
        g.fit.terms.az_scale = 0;
        g.fit.terms.alt_scale = 0;
    }
    InstalledModel m = installed_model();
    m.terms.az_scale = 0;
    m.terms.alt_scale = 0;
    install_model(m);
    return true;
}

bool model_scales_for_saving(const Calibration& cal, double& dsal, double& dsa) {
    dsal = cal.DSAL;
    dsa = cal.DSA;
    bool held = false;
    if (std::fabs(g.mount.alt_factor - 1) > MODEL_MOST_SCALE) {
        dsal = cal.DSAL / g.mount.alt_factor;
        held = true;
    }
    if (std::fabs(g.mount.az_factor - 1) > MODEL_MOST_SCALE) {
        dsa = cal.DSA / g.mount.az_factor;
        held = true;
    }
    return held;
}

void model_note_recentred(const ModelStarPoint& p) {
    g.recentred.push_back(p);
    if (g.recentred.size() > MOST_RECENTRED) g.recentred.erase(g.recentred.begin());
}

double model_recentred_rms(const Calibration& cal, const Axes& axes, const MountFrame& frame, double alt_factor,
                           double az_factor) {
    if (g.points.size() < 2) return NAN;
    // One target says nothing the slew to it has not said already.
    if (g.recentred.size() < 2) return INFINITY;
    const Refraction refraction = current_sky_frame().refraction;
    const double dsal = cal.DSAL * alt_factor, dsa = cal.DSA * az_factor;
    // The azimuth counter folds at a turn of the scale of its time: each
    // point counts the motion without folds, so that another scale does not
    // take a fold for a turn of its own.
    auto at_scales = [&](const ModelStarPoint& p) {
        return ModelPoint{p.ra_app, p.dec_app, p.lst, dsal * p.alt_steps, dsa * az_steps_now(axes, p)};
    };
    const std::vector<ModelPoint> stars{at_scales(g.points[0]), at_scales(g.points[1])};
    ModelStart s;
    if (!two_star_start(frame, stars, refraction, s)) return INFINITY;
    MountTerms t;
    t.alt_zero = s.alt_zero;
    t.az_zero = s.az_zero;
    double sum = 0;
    for (const ModelStarPoint& p : g.recentred) {
        const double r = model_residual_arcmin(at_scales(p), s.lst_offset_hours, s.latitude_deg, t, refraction);
        sum += r * r;
    }
    return std::sqrt(sum / static_cast<double>(g.recentred.size()));
}

bool model_refit_for_scales(const Calibration& cal, const Axes& axes, MountFrame& frame) {
    const Refraction refraction = current_sky_frame().refraction;
    const std::vector<ModelPoint> pts = model_points(cal, axes);
    if (pts.size() < 2) return false;
    if (!only_alignment_points()) return refit(cal, axes, frame);
    ModelStart s;
    if (!two_star_start(frame, pts, refraction, s)) return false;
    // The clock moves by the fitted offset, and the stars' readings with
    // it, so that they keep saying when each was centred.
    set_clock_to_lst_exact(clock_lst_exact(frame) + s.lst_offset_hours);
    for (ModelStarPoint& p : g.points) p.lst += s.lst_offset_hours;
    if (g.have_sync) g.sync.lst += s.lst_offset_hours;
    for (ModelStarPoint& p : g.recentred) p.lst += s.lst_offset_hours;
    frame.latitude_deg = g.alignment_latitude = s.latitude_deg;
    g.fit = two_star_figures(frame, model_points(cal, axes), refraction);
    g.installed = g.fit;
    // The mount's kept terms apply at the new scales too.
    if (g.mount.terms_known) refit(cal, axes, frame);
    return true;
}

void model_counters_set(const Calibration& cal, Axes& axes, double old_alt_steps, double old_az_steps) {
    const double d_alt = axes.alt_steps - old_alt_steps;
    double d_az = axes.az_steps - old_az_steps;
    if (cal.az_steps_per_rev > 0) d_az = std::remainder(d_az, static_cast<double>(cal.az_steps_per_rev));
    for (ModelStarPoint& p : g.points) {
        p.alt_steps += d_alt;
        p.az_steps += d_az;
    }
    if (g.have_sync) {
        g.sync.alt_steps += d_alt;
        g.sync.az_steps += d_az;
    }
    for (ModelStarPoint& p : g.recentred) {
        p.alt_steps += d_alt;
        p.az_steps += d_az;
    }
    // The counters were set, not turned: the motion without folds moves
    // with the points.
    add_az_folded_steps(axes, old_az_steps + d_az - axes.az_steps);
}

void model_note_target(const CatalogObject& shown, double ra_hours, double dec_deg) {
    g.target.known = true;
    g.target.ra = ra_hours;
    g.target.dec = dec_deg;
    g.target.name = target_name(shown, ra_hours, dec_deg);
}

const ModelTarget& model_target() { return g.target; }

void model_name_target(const std::string& name) { g.target.name = name; }

void model_note_sync(const Calibration& cal, Axes& axes, const MountFrame& frame, double ra_hours, double dec_deg) {
    if (g.points.size() < 2) return;
    g.sync = centred_point(cal, axes, frame, "synced point", ra_hours, dec_deg);
    g.have_sync = true;
}

bool model_synced_point(ModelStarPoint& p) {
    if (!g.have_sync) return false;
    p = g.sync;
    return true;
}

void model_forget_sync() { g.have_sync = false; }

std::vector<std::pair<std::string, std::string>> model_park_terms(const Axes& axes) {
    std::vector<std::pair<std::string, std::string>> out;
    if (g.points.size() < 2) return out;
    out.emplace_back("ALIGNMENT_LATITUDE", format_text("%.17g", g.alignment_latitude));
    for (const ModelStarPoint& p : g.points) {
        // The name last: it is the one field that is text.
        // The counter as the present folds have it: a new start counts
        // folds from the parked counter on.
        const double az = az_steps_now(axes, p);
        // 1: an alignment star; 0: a point of the model in use; 2: a point
        // a refused fit holds.
        out.emplace_back("POINT", format_text("%d,%.17g,%.17g,%.17g,%.17g,%.17g,%s", p.alignment ? 1 : p.in_model ? 0 : 2, p.ra_app,
                                              p.dec_app, p.lst, p.alt_steps, az, p.name.c_str()));
    }
    return out;
}

void model_resume(const Calibration& cal, const Axes& axes, MountFrame& frame,
                  const std::vector<std::pair<std::string, std::string>>& terms) {
    install_model(InstalledModel{});
    begin_model();
    double latitude = NAN;
    std::vector<ModelStarPoint> points;
    for (const auto& [key, value] : terms) {
        if (key == "ALIGNMENT_LATITUDE") {
            char* end = nullptr;
            latitude = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != 0) latitude = NAN;
        } else if (key == "POINT") {
            ModelStarPoint p;
            char alignment = 0;
            int used = 0;
            if (std::sscanf(value.c_str(), "%c,%lf,%lf,%lf,%lf,%lf,%n", &alignment, &p.ra_app, &p.dec_app, &p.lst,
                            &p.alt_steps, &p.az_steps, &used) < 6 || used == 0 ||
                (alignment != '0' && alignment != '1' && alignment != '2'))
                return;
            p.alignment = alignment == '1';
            p.in_model = alignment != '2';
            p.name = value.substr(static_cast<size_t>(used));
            // No mount counts a billion steps, and the clock's readings of
            // one night lie within a few days of hours.
            if (!(p.ra_app >= 0 && p.ra_app < 24) || !(std::fabs(p.dec_app) <= 90) || !(std::fabs(p.lst) < 100) ||
                !(std::fabs(p.alt_steps) <= 1e9) || !(std::fabs(p.az_steps) <= 1e9))
                return;
            points.push_back(p);
        }
    }
    if (points.size() < 2 || points.size() > static_cast<size_t>(MODEL_MOST_POINTS) || !(std::fabs(latitude) <= 90))
        return;
    const double park_latitude = frame.latitude_deg;
    g.points = points;
    g.alignment_latitude = latitude;
    // The first two must be stars an alignment can fit.
    ModelStart start;
    if (!two_star_start(frame, model_points(cal, axes), current_sky_frame().refraction, start) ||
        !refit(cal, axes, frame, false, true)) {
        begin_model();
        install_model(InstalledModel{});
        frame.latitude_deg = park_latitude;
    }
}

void end_model_for_new_scales() {
    begin_model();
    g.mount.alt_factor = g.mount.az_factor = 1;
    install_model(InstalledModel{});
}

void reset_pointing_model() {
    g = Model{};
    install_model(InstalledModel{});
}

void model_keep_mount_terms(const MountTermsRecord& t) {
    g.mount.terms_known = true;
    g.mount.terms = t;
}

void model_forget_mount_terms() {
    g.mount.terms_known = false;
    g.mount.terms = MountTermsRecord{};
}

std::string forget_mount_terms(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night) {
    model_forget_mount_terms();
    if (g.points.size() >= 2 && refit(cal, axes, frame)) after_refit(cal, axes, frame, night);
    return clear_mount_terms(cal.scope_name);
}

double model_alignment_latitude() { return g.alignment_latitude; }

const MountTermsRecord* kept_mount_terms() { return g.mount.terms_known ? &g.mount.terms : nullptr; }

bool model_apply_kept_terms(const Calibration& cal, const Axes& axes, MountFrame& frame) {
    if (!g.mount.terms_known || !only_alignment_points()) return false;
    const Refraction refraction = current_sky_frame().refraction;
    const std::vector<ModelPoint> pts = model_points(cal, axes);
    const ModelFit f = fit_model(pts, start_values(frame, pts, refraction), refraction);
    if (!f.ok || model_fault(f, g.alignment_latitude) != ModelFault::none) return false;
    g.fit = f;
    g.judgement = ModelJudgement{};
    install_fit(frame, f);
    return true;
}

// The fewest points whose model tells the mount's own terms from the
// night's frame.
constexpr size_t MOUNT_TERMS_LEAST_POINTS = 5;

bool model_mount_terms_to_keep(const Calibration& cal, const Axes& axes, MountTermsRecord& t) {
    if (!model_in_use() || g.points.size() < MOUNT_TERMS_LEAST_POINTS) return false;
    for (const ModelStarPoint& p : g.points)
        if (!p.in_model) return false;
    if (g.judgement.fault != ModelFault::none) return false;
    // The terms fitted with the scales held at the calibration's, as every
    // later night drives the axes: with fewer unknowns the points fix the
    // cone where the model, its scales free, may let the scales take it up.
    // Kept only when the points fix both better than the prior does.
    const Refraction refraction = current_sky_frame().refraction;
    const std::vector<ModelPoint> pts = model_points(cal, axes);
    ModelStart start;
    start.lst_offset_hours = g.installed.lst_offset_hours;
    start.latitude_deg = g.installed.latitude_deg;
    start.az_zero = g.installed.terms.az_zero;
    start.alt_zero = g.installed.terms.alt_zero;
    const ModelFit f = fit_mount_terms(pts, start, 0, 0, refraction);
    if (!f.ok || model_fault(f, g.alignment_latitude) != ModelFault::none) return false;
    if (!f.used[TERM_CONE] || !f.used[TERM_NONPERP]) return false;
    t.cone_deg = f.terms.cone;
    t.nonperp_deg = f.terms.nonperp;
    t.date = iso_utc(unix_seconds_of(clock_utc_now())).substr(0, 10);
    return true;
}

std::string remember_mount_terms(const Calibration& cal, const Axes& axes) {
    MountTermsRecord t;
    if (!model_mount_terms_to_keep(cal, axes, t)) return {};
    model_keep_mount_terms(t);
    return save_mount_terms(cal.scope_name, t);
}
