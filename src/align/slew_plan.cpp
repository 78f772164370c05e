#include "align/slew_plan.h"

#include <cmath>

#include "drive/port_link.h"
#include "sky/angles.h"

namespace {
constexpr double AZ_DEAD_BAND_DEG = 0.01;
constexpr double ALT_DEAD_BAND_STEPS = 8;
// No real mount needs more steps than this for one move; a larger count
// means a broken calibration, and the pulse loops would never end.
constexpr double MOST_STEPS = 2147483647.0;

// A small move against the axis's last direction is not worth the take-up.
bool inside_dead_band(double move, double band, bool forward) {
    return (move > -band && move < 0 && forward) || (move > 0 && move < band && !forward);
}

// How far an end of the azimuth (unfolded steps) lies beyond the cord-wrap
// range; 0 within it.
double beyond_cord(double end, const SlewStart& at) {
    if (end > at.cord_high) return end - at.cord_high;
    if (end < at.cord_low) return at.cord_low - end;
    return 0;
}

// The azimuth move (degrees, not 0) the guard allows: the short way, or
// the other way round when that ends within the range, or nearer it.
double within_cord(double az_move, const SlewStart& at) {
    const double short_beyond = beyond_cord(at.az_unfolded + az_move / at.DSA, at);
    if (short_beyond == 0) return az_move;
    const double other = az_move > 0 ? az_move - 360 : az_move + 360;
    return beyond_cord(at.az_unfolded + other / at.DSA, at) < short_beyond ? other : az_move;
}

// The axis's direction code and whether it reverses, from the sense of the
// move (in the unit it was worked out in).
void direction(AxisPlan& p, double move, bool forward, int up_code, int down_code) {
    p.direction_code = move < 0 ? down_code : up_code;
    p.reverses = (move < 0 && forward) || (move > 0 && !forward);
}

// Pulses for a move of m steps (m >= 0, not always whole): coarse pulses
// while more than 255 steps are left, then single steps while any is left.
void pulses(AxisPlan& p, bool coarse) {
    double m = std::fabs(p.steps);
    p.coarse_pulses = 0;
    if (coarse && m > COARSE_STEPS - 1) {
        p.coarse_pulses = static_cast<long>(std::ceil((m - (COARSE_STEPS - 1)) / COARSE_STEPS));
        m -= COARSE_STEPS * static_cast<double>(p.coarse_pulses);
    }
    p.fine_pulses = m > 0 ? static_cast<long>(std::ceil(m)) : 0;
}
}  // namespace

SlewPlan plan_slew(double target_alt_deg, double target_az_deg, const SlewStart& at) {
    SlewPlan plan{};
    plan.target_alt_deg = target_alt_deg > 90 ? 90 : target_alt_deg;
    plan.target_az_deg = wrap_loop(target_az_deg, 360, 0, 360);

    // Azimuth, worked out in degrees: the short way round.
    double az_move = wrap_once(plan.target_az_deg - at.DSA * at.az_steps, 360, -180, 180);
    if (inside_dead_band(az_move, AZ_DEAD_BAND_DEG, at.az_cw)) az_move = 0;
    if (at.cord_guard && az_move != 0) az_move = within_cord(az_move, at);
    // Altitude, worked out in steps.
    double alt_move = std::trunc(plan.target_alt_deg / at.DSAL) - at.alt_steps;
    if (std::fabs(az_move / at.DSA) > MOST_STEPS || std::fabs(alt_move) > MOST_STEPS) {
        plan.refused = true;
        return plan;
    }
    if (inside_dead_band(alt_move, ALT_DEAD_BAND_STEPS, at.alt_up)) alt_move = 0;

    plan.az.moves = az_move != 0;
    plan.az.steps = az_move;
    plan.az.counter_after = at.az_steps;
    if (plan.az.moves) {
        direction(plan.az, az_move, at.az_cw, AZ_CW, AZ_CCW);
        plan.az.steps = std::trunc(az_move / at.DSA);
        const double n = at.az_steps_per_rev;
        plan.az.counter_after = wrap_once(std::trunc(at.az_steps + plan.az.steps), n, 0, n);
    }
    plan.alt.moves = alt_move != 0;
    plan.alt.steps = alt_move;
    plan.alt.counter_after = at.alt_steps;
    if (plan.alt.moves) {
        direction(plan.alt, alt_move, at.alt_up, ALT_UP, ALT_DOWN);
        plan.alt.counter_after = std::trunc(at.alt_steps + alt_move);
    }

    plan.coarse = std::fabs(plan.alt.steps) >= COARSE_STEPS || std::fabs(plan.az.steps) >= COARSE_STEPS;
    pulses(plan.alt, plan.coarse);
    pulses(plan.az, plan.coarse);
    return plan;
}
