#include "align/flying_align.h"

#include <cmath>
#include <cstdlib>

#include "align/goto_slew.h"
#include "align/pointing_model.h"
#include "align/tracking.h"
#include "drive/motion_queue.h"
#include "drive/pan.h"
#include "platform/sound.h"
#include "shell/keyboard.h"
#include "shell/mount_state.h"
#include "shell/text_out.h"
#include "sky/live_position.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"

namespace {
constexpr int SLEW_CALLS = 3;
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

// An azimuth distance in steps, folded into half a revolution.
double fold_az_distance(double d) {
    const int half = ms.az_steps_per_rev / 2;
    if (d > half) d = std::fabs(d - ms.az_steps_per_rev);
    return d;
}

// Half of the measured scale error. An axis that neither the slew nor the
// user moved in total gives no ratio, and is left as it is.
double damped_factor(double slew, double total) {
    if (total == 0) return 1;
    return (slew / total - 1) * DAMPING + 1;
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
// the pan); total_steps: what the slew and the user moved together.
AxisFactor axis_factor(double slew_steps, double expected_steps, double total_steps, double deg_per_step) {
    AxisFactor a;
    a.measured = damped_factor(expected_steps, total_steps);
    if (!(deg_per_step * slew_steps >= LEAST_AXIS_SLEW_DEG)) {
        a.too_short = total_steps != slew_steps;
        return a;
    }
    if (!(a.measured >= FACTOR_LOW && a.measured <= FACTOR_HIGH)) {
        a.too_large = true;
        return a;
    }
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
}  // namespace

void flying_align() {
    const double start_alt = ms.alt_steps, start_az = ms.az_steps;
    {
        SlewScope slew;
        for (int i = 0; i < SLEW_CALLS; ++i) {
            goto_target();
            // A refusal is told once: it ends the request.
            if (slew_was_stopped() || slew_was_refused()) break;
        }
    }
    if (slew_was_stopped() || slew_was_refused()) return;

    const double slew_alt = std::fabs(ms.alt_steps - start_alt);
    const double slew_az = fold_az_distance(std::fabs(ms.az_steps - start_az));
    if (!(ms.DSA * slew_az + ms.DSAL * slew_alt >= LEAST_SLEW_DEG)) return;
    if (!(ms.dec_deg >= -DEC_LIMIT && ms.dec_deg <= DEC_LIMIT)) return;
    const double final_alt = ms.DSAL * ms.alt_steps;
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

    read_clock();
    const double pan_start = ms.lst_hours;
    const double target_ra = ms.ra_hours, target_dec = ms.dec_deg;
    // Tracking may go on while the user centres; its steps follow the sky,
    // which the comparison below with where the target stands now allows for.
    start_pan();
    settle_queued_motion();
    ms.ra_hours = target_ra;
    ms.dec_deg = target_dec;
    read_clock();
    const double took = ms.lst_hours - pan_start;
    if (took > PAN_LONGEST_HOURS || took < PAN_SHORTEST_HOURS) return;

    // With a model of more than two points the recentred target is offered
    // as a point of it instead.
    if (model_in_use()) {
        offer_model_point();
        return;
    }

    const double total_alt = std::fabs(ms.alt_steps - start_alt);
    const double total_az = fold_az_distance(std::fabs(ms.az_steps - start_az));
    // Where the target stands now, at the present scales: the motion of
    // the sky during the pan (seconds of it, arcminutes) is no scale error.
    const double alt_now = ms.alt_steps, az_now = ms.az_steps;
    radec_to_altaz();
    const double expected_alt = std::fabs(ms.alt_deg / ms.DSAL - start_alt);
    const double expected_az = fold_az_distance(std::fabs(ms.az_deg / ms.DSA - start_az));
    ms.alt_steps = alt_now;
    ms.az_steps = az_now;
    const AxisFactor alt = axis_factor(slew_alt, expected_alt, total_alt, ms.DSAL);
    // An azimuth slew counts on the sky at the altitude it started from:
    // near the zenith a start centred to a fraction of an arcminute leaves
    // the azimuth counter uncertain by many steps, which a short slew would
    // read as a scale error.
    const double start_alt_deg = std::fmin(90.0, std::fabs(ms.DSAL * start_alt));
    const AxisFactor az = axis_factor(slew_az, expected_az, total_az, ms.DSA * std::cos(start_alt_deg * DEG_TO_RAD));
    const bool kept = alt.too_short || alt.too_large || az.too_short || az.too_large;
    if (!kept && std::fabs(alt.factor - 1) < LEAST_CHANGE && std::fabs(az.factor - 1) < LEAST_CHANGE) return;

    clear_screen();
    if (!alt.too_short && !alt.too_large) cprint("Factored alt cal (DSAL) by: %5.3f", alt.factor);
    if (!az.too_short && !az.too_large) cprint("Factored  az cal (DSA)  by: %5.3f", az.factor);
    tell_kept(alt, "altitude", "DSAL");
    tell_kept(az, "azimuth", "DSA");
    ms.DSAL *= alt.factor;
    ms.DSA *= az.factor;
    ms.az_steps_per_rev = steps_per_rev_for(ms.DSA);
    // The counters follow the centred target, unless what was centred was
    // most likely another object: then they keep the counted steps.
    if (!alt.too_large && !az.too_large) {
        const double old_alt = ms.alt_steps, old_az = ms.az_steps;
        read_clock();
        radec_to_altaz();
        ms.alt_steps = std::trunc(ms.alt_deg / ms.DSAL);
        ms.az_steps = std::trunc(ms.az_deg / ms.DSA);
        model_counters_set(old_alt, old_az);
    }
    publish_position();
    cprint("Hit Ret...");
    wait_return();
}
