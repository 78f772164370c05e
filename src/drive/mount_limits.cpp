/*
 * Judges a proposed move against the altitude limits, the cord-wrap range and the Sun's circle,
 * and names the limit it would pass; it sends nothing. The settings, the cord anchor and the
 * uncounted nudge steps live in one shared g. Callers must report nudges and counter changes here,
 * or the later judgements start from the wrong place.
 */
#include "drive/mount_limits.h"

#include <cmath>

#include "sky/sun_guard.h"
#include "state/mount_state.h"

namespace {
struct Limits {
    double lowest_alt = LOWEST_ALT_DEFAULT_DEG;
    bool cord_guard = true;
    bool anchor_known = false;
    double anchor = 0;     // unfolded azimuth steps
    double nudge_alt = 0;  // altitude steps the nudges moved, uncounted
    bool sun_filter_confirmed = false;  // pans may go inside the Sun's circle
};
Limits g;

// Rounding in the products must not refuse a move that ends on a limit.
constexpr double SLACK_DEG = 1e-9;

bool usable(double dps) { return std::isfinite(dps) && dps > 0; }
}  // namespace

bool set_lowest_alt(double deg) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(deg >= LOWEST_ALT_MIN_DEG && deg <= LOWEST_ALT_MAX_DEG)) return false;
    g.lowest_alt = deg;
    return true;
}

double lowest_alt() { return g.lowest_alt; }

void set_cord_wrap_guard(bool on) { g.cord_guard = on; }

bool cord_wrap_guard() { return g.cord_guard; }

bool limits_in_force(const Calibration& cal, const MountFrame& frame) {
    return frame.is_aligned && usable(cal.DSA) && usable(cal.DSAL);
}

Limit alt_move_limit(const Calibration& cal, const Axes& axes, const MountFrame& frame, double steps) {
    if (!limits_in_force(cal, frame)) return Limit::none;
    // With DSAL 0.01, 8990 counted steps, 8 nudged and a move of 8 end at 90.06 degrees, past the
    // zenith; without the nudges it would be 89.98 and pass.
    const double end_deg = cal.DSAL * (axes.alt_steps + g.nudge_alt + steps);
    if (steps > 0 && end_deg > ZENITH_ALT_DEG + SLACK_DEG) return Limit::zenith;
    if (steps < 0 && end_deg < g.lowest_alt - SLACK_DEG) return Limit::lowest;
    return Limit::none;
}

Limit az_move_limit(const Calibration& cal, const Axes& axes, const MountFrame& frame, double steps) {
    const CordRange r = cord_range(cal, axes, frame);
    if (!r.active) return Limit::none;
    // With 10000 steps a turn and the anchor at 2000, the range is -8000 to 12000. From 11900 a
    // move of +256 is refused, while -256 passes.
    const double end = unfolded_az_steps(axes) + steps;
    if ((steps > 0 && end > r.high) || (steps < 0 && end < r.low)) return Limit::cord;
    return Limit::none;
}

Limit sun_move_limit(const Calibration& cal, const Axes& axes, const MountFrame& frame, double alt_steps,
                     double az_steps) {
    if (!limits_in_force(cal, frame) || g.sun_filter_confirmed || (alt_steps == 0 && az_steps == 0))
        return Limit::none;
    const SunOnMount sun = sun_now(frame);
    if (!sun.guarding) return Limit::none;
    const double alt0 = cal.DSAL * (axes.alt_steps + g.nudge_alt), az0 = cal.DSA * axes.az_steps;
    const double alt1 = alt0 + cal.DSAL * alt_steps, az1 = az0 + cal.DSA * az_steps;
    const double before = mount_apart_deg(sun.alt_deg, sun.az_deg, alt0, az0);
    const double after = mount_apart_deg(sun.alt_deg, sun.az_deg, alt1, az1);
    // Both tests are needed: the second lets a telescope already inside the circle move out of it.
    return after < SUN_GUARD_DEG && after < before ? Limit::sun : Limit::none;
}

void set_sun_filter_confirmed(bool confirmed) { g.sun_filter_confirmed = confirmed; }

double unfolded_az_steps(const Axes& axes) { return axes.az_steps + axes.az_folded_steps; }

CordRange cord_range(const Calibration& cal, const Axes& axes, const MountFrame& frame) {
    CordRange r;
    if (!g.cord_guard || !limits_in_force(cal, frame) || cal.az_steps_per_rev <= 0 ||
        !std::isfinite(unfolded_az_steps(axes)))
        return r;
    // Asking for the range may itself set the anchor; once one is known this call changes nothing.
    cord_anchor_at(unfolded_az_steps(axes));
    r.active = true;
    r.low = g.anchor - cal.az_steps_per_rev;
    r.high = g.anchor + cal.az_steps_per_rev;
    return r;
}

void cord_anchor_at(double unfolded_steps) {
    // The first anchor stands until forget_cord_anchor or reset_mount_limits, so later alignments
    // do not grant a fresh turn each way.
    if (g.anchor_known || !std::isfinite(unfolded_steps)) return;
    g.anchor_known = true;
    g.anchor = unfolded_steps;
}

void cord_counters_set(const Axes& axes, double unfolded_before) {
    // If a sync takes the unfolded azimuth from 500 to 800, an anchor at 100 moves to 400 and the
    // telescope is still 400 steps from it.
    const double shift = unfolded_az_steps(axes) - unfolded_before;
    if (g.anchor_known && std::isfinite(shift)) g.anchor += shift;
}

void forget_cord_anchor() { g.anchor_known = false; }

void nudged_alt(double steps) { g.nudge_alt += steps; }

void forget_nudges() { g.nudge_alt = 0; }

void reset_mount_limits() { g = Limits{}; }
