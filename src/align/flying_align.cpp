#include "align/flying_align.h"

#include <cmath>
#include <cstdlib>

#include "align/goto_slew.h"
#include "align/pointing_model.h"
#include "align/tracking.h"
#include "drive/motion_queue.h"
#include "drive/pan.h"
#include "platform/sound.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "console/text_out.h"
#include "sky/live_position.h"
#include "sky/lst_clock.h"
#include "sky/bodies.h"
#include "sky/pointing.h"

namespace {
constexpr double LEAST_SLEW_DEG = 60;
constexpr double DEC_LIMIT = 50;
constexpr double ALT_LOW = 20, ALT_HIGH = 50;
constexpr double PAN_SHORTEST_HOURS = 0.002, PAN_LONGEST_HOURS = 0.008000001;
constexpr double DAMPING = 0.5;
constexpr double LEAST_CHANGE = 0.001;
// An axis slewed less than this gives no scale worth measuring: a small
// centring error over a short distance would make an absurd factor.
constexpr double LEAST_AXIS_SLEW_DEG = 10;
// A scale error found by the recentring is a few percent at most; a factor
// beyond these limits means something else was centred.
constexpr double FACTOR_LOW = 0.9, FACTOR_HIGH = 1.1;
// The pointing a two-star alignment gives is good to a few arcminutes in
// its worst places (refraction near the horizon, a tilted axis, centring):
// a correction smaller than this is no measure of the scale.
constexpr double LEAST_CORRECTION_DEG = 5.0 / 60;
// The scales a slew measures must bring the recentred targets this much
// nearer (their RMS error, as a fraction of what it was) to be taken.
constexpr double CHECK_GAIN = 0.5;

// An azimuth distance in steps, folded into half a revolution.
double fold_az_distance(const Calibration& cal, double d) {
    const int half = cal.az_steps_per_rev / 2;
    if (d > half) d = std::fabs(d - cal.az_steps_per_rev);
    return d;
}

// Half of the measured scale error. An axis that neither the slew nor the
// user moved in total gives no ratio, and is left as it is.
double damped_factor(double slew, double total) {
    if (total == 0) return 1;
    return (slew / total - 1) * DAMPING + 1;
}

// The start is taken as the last target's place only when tracking has
// followed it and the counters stand this close to it (degrees on the
// sky): farther off, the user has gone elsewhere since.
constexpr double LAST_TARGET_NEAR_DEG = 0.5;

// Where the measurement starts, in steps: the model's place, at this
// moment, of the last target the user kept centred, so that the model's
// own error there is not read as a scale error of this slew; or the
// counters when there is no such target near them.
struct StartPlace {
    double alt, az;
};
StartPlace start_place(const Calibration& cal, const Axes& axes, MountFrame& frame, const Night& night) {
    StartPlace p{axes.alt_steps, axes.az_steps};
    // Without tracking the telescope stays where the user last centred the
    // target, at a time not known: only the counters say where that is.
    if (!night.last_target_known || !tracking_is_on() || !(cal.DSA > 0) || !(cal.DSAL > 0)) return p;
    read_clock(frame);
    const Horizontal h = sky_to_mount(night.last_target_ra, night.last_target_dec, frame.lst_hours, frame.latitude_deg);
    const double d_alt = h.alt_deg - cal.DSAL * axes.alt_steps;
    const double d_az = std::remainder(h.az_deg - cal.DSA * axes.az_steps, 360.0);
    const double on_sky_az = d_az * std::cos(std::fmin(90.0, std::fabs(h.alt_deg)) * DEG_TO_RAD);
    if (std::hypot(d_alt, on_sky_az) > LAST_TARGET_NEAR_DEG) return p;
    return {axes.alt_steps + d_alt / cal.DSAL, axes.az_steps + d_az / cal.DSA};
}

// What the recentring makes of one axis's scale.
struct AxisFactor {
    double factor = 1;      // applied to the axis (1: left as it was)
    bool too_short = false;  // the user moved an axis the slew hardly moved
    bool too_large = false;  // the correction cannot be a scale error
    double measured = 1;
};

// slew_steps: what the slew moved; expected_steps: from the start to where
// the target stands when the user has centred it (the sky moves on during
// the pan); total_steps: what the slew, the user and tracking moved
// together; user_moved: whether the user's own presses moved the axis
// (tracking's steps meanwhile are none of theirs).
AxisFactor axis_factor(double slew_steps, double expected_steps, double total_steps, double deg_per_step,
                       bool user_moved) {
    AxisFactor a;
    a.measured = damped_factor(expected_steps, total_steps);
    if (!(deg_per_step * slew_steps >= LEAST_AXIS_SLEW_DEG)) {
        a.too_short = user_moved;
        return a;
    }
    if (!(a.measured >= FACTOR_LOW && a.measured <= FACTOR_HIGH)) {
        a.too_large = true;
        return a;
    }
    // A correction within what the alignment itself leaves says nothing
    // of the scale, nor does a factor within the least change of 1.
    if (std::fabs(expected_steps - total_steps) * deg_per_step < LEAST_CORRECTION_DEG) return a;
    if (std::fabs(a.measured - 1) < LEAST_CHANGE) return a;
    a.factor = a.measured;
    return a;
}

// The line for an axis whose scale was left as it was, or nothing.
void tell_kept(const AxisFactor& a, const char* axis, const char* field) {
    if (a.too_short)
        cprint("\nThe %s slew was too short to measure its scale: %s was left as it was.\n", axis, field);
    if (a.too_large)
        cprint("\nThe %s correction (%5.3f) is too large to be a scale error - most likely a\ndifferent object "
               "was centred. %s was left as it was.\n",
               axis, a.measured, field);
}

void fly(Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const Target& target,
         const std::function<void(const SlewOutcome&)>& slewed_now, FlyingAlignOutcome& out) {
    const double start_alt = axes.alt_steps, start_az = axes.az_steps;
    const StartPlace from = start_place(cal, axes, frame, night);
    const SlewOutcome slewed = out.slew = slew_to_target(cal, axes, frame, night, target);
    if (slewed_now) slewed_now(slewed);
    if (!slewed.done()) {
        tell_slew_outcome(cal, axes, frame, night, slewed);
        return;
    }
    // The Moon and the Sun move against the stars (the Moon by its own width
    // an hour): neither measures the scales, nor is a place to measure from.
    if (target.kind == Target::Kind::BODY && (target.body == static_cast<int>(Body::moon) ||
                                              target.body == static_cast<int>(Body::sun))) {
        night.last_target_known = 0;
        return;
    }
    night.last_target_known = 1;
    night.last_target_ra = target.ra_hours;
    night.last_target_dec = target.dec_deg;

    const double slew_alt = std::fabs(axes.alt_steps - start_alt);
    const double slew_az = fold_az_distance(cal, std::fabs(axes.az_steps - start_az));
    if (!(cal.DSA * slew_az + cal.DSAL * slew_alt >= LEAST_SLEW_DEG)) return;
    if (!(target.dec_deg >= -DEC_LIMIT && target.dec_deg <= DEC_LIMIT)) return;
    const double final_alt = cal.DSAL * axes.alt_steps;
    if (!(final_alt >= ALT_LOW && final_alt <= ALT_HIGH)) return;

    clear_screen();
    move_cursor(8, 1);
    cprint("FLYING ALIGN AVAILABLE...\n");
    beep_440();
    beep_440();
    beep_440();
    cprint("\nREQUIRES that last target was well centered during observation.  If not hit F1.\nIf you DO NOT see the "
           "target in eyepiece or finder, and ARE NOT SURE you can\nfind it in 30 seconds, DO NOT use Flying-Align, "
           "just hit F1.\n\nTHEN ONLY IF ALIGNMENT NEEDS IMPROVING, QUICKLY CENTER YOUR TARGET OBJECT AND\nHIT "
           "F1.\n\n\n");

    read_clock(frame);
    const double pan_start = frame.lst_hours;
    const double target_ra = target.ra_hours, target_dec = target.dec_deg;
    // Tracking may go on while the user centres; its steps follow the sky,
    // which the comparison below with where the target stands now allows for.
    const double slewed_alt = axes.alt_steps, slewed_az = axes.az_steps;
    double tracked_alt0, tracked_az0;
    tracking_steps_sent(tracked_alt0, tracked_az0);
    start_pan(cal, axes, frame, night, PanLimits::mount);
    settle_queued_motion(cal, axes, frame);
    double tracked_alt, tracked_az;
    tracking_steps_sent(tracked_alt, tracked_az);
    // What the user's presses moved, tracking's steps taken out.
    const double user_alt = axes.alt_steps - slewed_alt - (tracked_alt - tracked_alt0);
    double user_az = axes.az_steps - slewed_az - (tracked_az - tracked_az0);
    if (cal.az_steps_per_rev > 0) user_az = std::remainder(user_az, static_cast<double>(cal.az_steps_per_rev));
    night.ra_hours = target_ra;
    night.dec_deg = target_dec;
    read_clock(frame);
    const double took = frame.lst_hours - pan_start;
    if (took > PAN_LONGEST_HOURS || took < PAN_SHORTEST_HOURS) return;

    // With a model of more than two points the recentred target is offered
    // as a point of it instead.
    if (model_star_points().size() > 2) {
        out.model_point = offer_model_point(cal, axes, frame, night, target_ra, target_dec);
        return;
    }
    const ModelStarPoint recentred = centred_point(cal, axes, frame, "", target_ra, target_dec);

    // The steps that took the telescope from the last target, centred, to
    // this one, centred, against the steps the model counts between the two
    // places: where the last target stood at the start and where this one
    // stands now (the sky's motion during the pan is no scale error).
    const double total_alt = std::fabs(axes.alt_steps - start_alt);
    const double total_az = fold_az_distance(cal, std::fabs(axes.az_steps - start_az));
    const Horizontal now = sky_to_mount(target_ra, target_dec, frame.lst_hours, frame.latitude_deg);
    const double expected_alt = std::fabs(now.alt_deg / cal.DSAL - from.alt);
    const double expected_az = fold_az_distance(cal, std::fabs(now.az_deg / cal.DSA - from.az));
    const AxisFactor alt = axis_factor(slew_alt, expected_alt, total_alt, cal.DSAL, std::fabs(user_alt) >= 0.5);
    // An azimuth slew counts on the sky at the altitude it started from:
    // near the zenith a start centred to a fraction of an arcminute leaves
    // the azimuth counter uncertain by many steps, which a short slew would
    // read as a scale error.
    const double start_alt_deg = std::fmin(90.0, std::fabs(cal.DSAL * start_alt));
    const AxisFactor az = axis_factor(slew_az, expected_az, total_az, cal.DSA * std::cos(start_alt_deg * DEG_TO_RAD),
                                      std::fabs(user_az) >= 0.5);
    const bool kept = alt.too_short || alt.too_large || az.too_short || az.too_large;
    // Another object centred says nothing of the scales, now or later.
    if (!alt.too_large && !az.too_large) model_note_recentred(recentred);
    // With both factors 1 nothing changes: setting the counters from the
    // model's place of the target would only add the model's own error.
    bool changed = alt.factor != 1 || az.factor != 1;
    // The factors come from one slew, whose error is also the alignment's
    // own misfit; they are taken only when the scales this slew measures
    // (before the damping), with the alignment fitted again at them, also
    // explain most of the error at the targets recentred so far. Without
    // the alignment's stars (a park saved without them) there is nothing
    // to check on.
    if (changed) {
        const auto undamped = [](double f) { return (f - 1) / DAMPING + 1; };
        const double now = model_recentred_rms(cal, axes, frame, 1, 1);
        const double then = model_recentred_rms(cal, axes, frame, undamped(alt.factor), undamped(az.factor));
        if (!std::isnan(now) && !(then < CHECK_GAIN * now)) changed = false;
    }
    if (!changed) {
        if (!kept) return;
        clear_screen();
        tell_kept(alt, "altitude", "DSAL");
        tell_kept(az, "azimuth", "DSA");
        cprint("Hit Ret...");
        wait_return();
        return;
    }

    clear_screen();
    if (!alt.too_short && !alt.too_large) cprint("Factored alt cal (DSAL) by: %5.3f", alt.factor);
    if (!az.too_short && !az.too_large) cprint("Factored  az cal (DSA)  by: %5.3f", az.factor);
    tell_kept(alt, "altitude", "DSAL");
    tell_kept(az, "azimuth", "DSA");
    cal.DSAL *= alt.factor;
    cal.DSA *= az.factor;
    cal.az_steps_per_rev = steps_per_rev_for(cal.DSA);
    // The alignment was fitted at the old scales, which it took up in its
    // sidereal time and latitude: at the new ones it is fitted again, or
    // the next slews would read its misfit as a further scale error.
    model_refit_for_scales(cal, axes, frame);
    // The counters follow the centred target, unless what was centred was
    // most likely another object: then they keep the counted steps, and
    // tracking follows what they point at under the new fit.
    if (!alt.too_large && !az.too_large) {
        sync_counters_to(cal, axes, frame, night, target, true);
    } else if (tracking_is_on()) {
        tracking_set(cal, axes, frame, night, true);
    }
    publish_position(cal, axes, frame, night);
    cprint("Hit Ret...");
    wait_return();
}
}  // namespace

FlyingAlignOutcome flying_align(Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const Target& target,
                                const std::function<void(const SlewOutcome&)>& slewed) {
    FlyingAlignOutcome out;
    fly(cal, axes, frame, night, target, slewed, out);
    return out;
}
