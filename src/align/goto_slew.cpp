#include "align/goto_slew.h"

#include <cmath>

#include "align/body_goto.h"
#include "align/model_points.h"
#include "align/slew_plan.h"
#include "align/tracking.h"
#include "drive/backlash.h"
#include "drive/motion_queue.h"
#include "drive/mount_limits.h"
#include "drive/port_link.h"
#include "state/position_feed.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/sound.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "screen/screen.h"
#include "sky/live_position.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/sun_guard.h"
#include "sky/time_scales.h"

namespace {
int g_slew_depth = 0;
SlewOutcome g_last_pass;  // what the last goto pass came to

enum class Stop { NONE, KEY, LINK };

SlewOutcome stopped_by(Stop why) {
    return {why == Stop::KEY ? SlewResult::STOPPED_BY_KEY : SlewResult::STOPPED_BY_LINK};
}

// The pulse phase: watches for a stop and keeps the network link informed.
struct PulseWatch {
    double alt_sign, az_sign;
    long pulses = 0;
    double last_key_check;

    // Called before each pulse.
    Stop before_pulse() {
        if (take_stop_request()) return Stop::LINK;
        // The keyboard only now and then: a look costs more than a pulse
        // offline, and it takes whatever key is waiting.
        double now = system_clock().monotonic_seconds();
        if (now - last_key_check >= SLEW_KEY_CHECK_SECONDS || now < last_key_check) {
            last_key_check = now;
            if (poll_escape()) return Stop::KEY;
        }
        if (pulses++ % SLEW_PUBLISH_PULSES == 0)
            publish_slew_position(ms.alt_steps - alt_sign * ms.alt_move, ms.az_steps - az_sign * ms.az_move);
        return Stop::NONE;
    }
};

double sign_of(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Starts one axis on its planned move: on a reversal the direction code and
// the backlash take-up, then the counter set to the target. left gets the
// steps to send (kept as the plan has them when the axis stays); the result
// is the sense of the move, 0 when none.
double start_axis(const AxisPlan& p, double& counter, double& left) {
    left = p.steps;
    if (!p.moves) return 0;
    if (p.reverses) {
        send_code(p.direction_code);
        take_up_backlash();
    }
    counter = p.counter_after;
    left = std::fabs(p.steps);
    return sign_of(p.steps);
}

bool usable_scale(double dps) { return std::isfinite(dps) && dps > 0; }

// A slew to these mount angles can be planned: usable scales, counters and
// angles.
bool usable_for_slew(double alt_deg, double az_deg) {
    return usable_scale(ms.DSA) && usable_scale(ms.DSAL) && std::isfinite(ms.alt_steps) &&
           std::isfinite(ms.az_steps) && std::isfinite(alt_deg) && std::isfinite(az_deg);
}

// Where a goto starts: the counters, the directions, the scales and the
// cord-wrap guard as they stand.
SlewStart start_from_counters() {
    SlewStart at{ms.alt_steps, ms.az_steps, ms.alt_dir_flag != 0, ms.az_dir_flag != 0,
                 ms.DSAL,      ms.DSA,      ms.az_steps_per_rev};
    const CordRange cord = cord_range();
    at.cord_guard = cord.active;
    at.az_unfolded = unfolded_az_steps();
    at.cord_low = cord.low;
    at.cord_high = cord.high;
    return at;
}

// Ends a slew part way: the counters go back by the steps not sent, so that
// they again say where the telescope is.
void stop_slew(Stop why, bool in_coarse, double alt_sign, double az_sign) {
    ms.alt_steps -= alt_sign * ms.alt_move;
    if (az_sign != 0) {
        ms.az_steps -= az_sign * ms.az_move;
        wrap_az_steps();
    }
    ms.alt_move = 0;
    ms.az_move = 0;
    publish_position();
    if (in_coarse) send_code(FINE);  // leave the controller in single steps, as a finished slew does
    (void)why;
}

// The pulses of a planned move, coarse then fine, the counters holding the
// target and alt_move and az_move counting down; in_coarse tells whether
// the controller is in coarse size. Returns why it stopped part way.
Stop send_pulses(const SlewPlan& plan, double alt_sign, double az_sign, bool& in_coarse) {
    PulseWatch watch{alt_sign, az_sign, 0, system_clock().monotonic_seconds()};
    Stop why = Stop::NONE;
    if (plan.coarse) {
        send_code(COARSE);
        in_coarse = true;
        long alt_left = plan.alt.coarse_pulses, az_left = plan.az.coarse_pulses;
        while (alt_left > 0 || az_left > 0) {
            if (alt_left > 0) {
                if ((why = watch.before_pulse()) != Stop::NONE) return why;
                send_code(ALT_PULSE);
                ms.alt_move -= COARSE_STEPS;
                --alt_left;
            }
            if (az_left > 0) {
                if ((why = watch.before_pulse()) != Stop::NONE) return why;
                send_code(AZ_PULSE);
                ms.az_move -= COARSE_STEPS;
                --az_left;
            }
        }
        send_code(FINE);
        in_coarse = false;
    } else if (plan.alt.fine_pulses > 0 || plan.az.fine_pulses > 0) {
        // The counters count one step per pulse: a controller left in coarse
        // size by a pan would otherwise move 256.
        send_code(FINE);
    }
    for (long i = 0; i < plan.alt.fine_pulses; ++i) {
        if ((why = watch.before_pulse()) != Stop::NONE) return why;
        send_code(ALT_PULSE);
        ms.alt_move -= 1;
    }
    for (long i = 0; i < plan.az.fine_pulses; ++i) {
        if ((why = watch.before_pulse()) != Stop::NONE) return why;
        send_code(AZ_PULSE);
        ms.az_move -= 1;
    }
    return why;
}

// Makes a planned move: the take-up, then coarse and fine pulses, with the
// counters holding the target from the start and alt_move and az_move
// counting down. True when a stop ended it part way (the counters then set
// back by the steps not sent).
Stop run_plan(const SlewPlan& plan) {
    SlewScope slew;
    const double az_before = ms.az_steps;
    const double az_sign = start_axis(plan.az, ms.az_steps, ms.az_move);
    if (plan.az.moves) ms.az_folded_steps += std::trunc(az_before + plan.az.steps) - ms.az_steps;
    double alt_sign = 0;
    bool in_coarse = false;
    try {
        alt_sign = start_axis(plan.alt, ms.alt_steps, ms.alt_move);
        const Stop why = send_pulses(plan, alt_sign, az_sign, in_coarse);
        if (why != Stop::NONE) stop_slew(why, in_coarse, alt_sign, az_sign);
        return why;
    } catch (const InputEnded&) {
        // The program is told to end (a signal, a closed terminal): the
        // pulse under way was finished, and the counters are set back by
        // the steps not sent, as for a stop, so that they say where the
        // telescope is for a park on the way out.
        stop_slew(Stop::NONE, in_coarse, alt_sign, az_sign);
        throw;
    }
}
}  // namespace

void begin_slew() {
    if (g_slew_depth++ > 0) return;
    flush_screen();  // "SLEWING TELESCOPE" is on the screen while the telescope moves
    take_stop_request();  // a stop sent while nothing moved means nothing now
    set_slewing(true);
}

void end_slew() {
    if (g_slew_depth <= 0 || --g_slew_depth > 0) return;
    publish_position();
    set_slewing(false);
}

std::optional<SlewPlan> plan_from_counters(double alt_deg, double az_deg) {
    if (!usable_for_slew(alt_deg, az_deg)) return std::nullopt;
    const SlewPlan plan = plan_slew(alt_deg, az_deg, start_from_counters());
    if (plan.refused) return std::nullopt;
    return plan;
}

SlewOutcome check_goto(const Target& target, bool need_alignment) {
    if (need_alignment && !ms.is_aligned) return {SlewResult::NOT_ALIGNED};
    Horizontal h;
    if (target.on_sky()) {
        read_clock();
        h = sky_to_mount(target.ra_hours, target.dec_deg, ms.lst_hours, ms.latitude_deg);
    } else {
        h.alt_deg = target.alt_deg;
        h.az_deg = target.az_deg;
    }
    SlewOutcome o{SlewResult::DONE, h.alt_deg, h.az_deg};
    if (h.alt_deg < 0)
        o.result = SlewResult::BELOW_HORIZON;
    else if (!target.sun_confirmed && near_sun(sun_now(ms), h.alt_deg, h.az_deg))
        o.result = SlewResult::NEAR_SUN;
    else if (!usable_for_slew(h.alt_deg, h.az_deg))
        o.result = SlewResult::UNUSABLE;
    return o;
}

SlewOutcome goto_target(const Target& named) {
    const TrackingPause pause;  // the slew ends on the target; tracking goes on from there
    // A body's place for this pass.
    const Target target = target_at(named, current_sky_frame(), observer_site(ms, clock_julian_date(), clock_lst_exact()));
    // The panel shows the target while the telescope slews to it.
    ms.ra_hours = target.ra_hours;
    ms.dec_deg = target.dec_deg;
    // A slew without an alignment goes where the counters say (the slew
    // menu warned of it).
    SlewOutcome& o = g_last_pass;
    o = check_goto(target, false);
    if (o.result == SlewResult::BELOW_HORIZON) {
        // The panel shows where the telescope still points.
        read_clock();
        if (ms.is_aligned) {
            const Equatorial e = counters_place(ms, ms.lst_hours);
            ms.ra_hours = e.ra_hours;
            ms.dec_deg = e.dec_deg;
        }
        return o;
    }
    if (o.result != SlewResult::DONE) return o;

    // Both moves are worked out before anything is sent, so that a move no
    // mount could make is refused without motion.
    const SlewPlan plan = plan_slew(o.alt_deg, o.az_deg, start_from_counters());
    o.alt_deg = plan.target_alt_deg;
    o.az_deg = plan.target_az_deg;
    if (plan.refused) {
        o.result = SlewResult::UNUSABLE;
        return o;
    }

    // Pans may go inside the Sun's circle after the confirmed goto to the
    // Sun, until a goto elsewhere.
    ms.sun_filter_confirmed = target.sun_confirmed ? 1 : 0;
    const Stop why = run_plan(plan);
    if (why != Stop::NONE) {
        tracking_set(true);  // where the slew stopped
        o.result = stopped_by(why).result;
        return o;
    }
    model_note_target(target.ra_hours, target.dec_deg);
    if (const std::optional<Body> b = target_body(target))
        tracking_follow_body(static_cast<int>(*b));
    else
        tracking_follow(target.ra_hours, target.dec_deg);
    return o;
}

SlewOutcome last_goto_pass() { return g_last_pass; }

SlewOutcome slew_to_target(const Target& target) {
    SlewScope slew;
    SlewOutcome o{SlewResult::DONE};
    for (int i = 0; i < SLEW_PASSES; ++i) {
        o = goto_target(target);
        // A refusal is told once: it ends the request.
        if (o.result != SlewResult::DONE) break;
    }
    return o;
}

void tell_slew_outcome(const SlewOutcome& o) {
    switch (o.result) {
        case SlewResult::DONE:
        case SlewResult::NOT_ALIGNED:
            return;
        case SlewResult::STOPPED_BY_KEY:
        case SlewResult::STOPPED_BY_LINK:
            beep_440();
            clear_screen();
            move_cursor(12, 34);
            cprint("SLEW STOPPED");
            // The person who pressed Esc is at the keyboard and reads the
            // message; a stop from a planetarium program must not leave a
            // prompt nobody answers.
            if (o.result == SlewResult::STOPPED_BY_KEY) {
                cprint(" - Hit ret.");
                wait_return();
            }
            return;
        case SlewResult::BELOW_HORIZON:
            beep_440();
            clear_screen();
            cprint("Target below horizon - Hit ret.");
            wait_return();
            break;
        case SlewResult::NEAR_SUN:
            beep_440();
            clear_screen();
            cprint("No goto: that is within 15 degrees of the Sun, which blinds at the eyepiece.\n"
                   "Only the direct goto sun, with a solar filter, goes there - Hit ret.");
            wait_return();
            break;
        case SlewResult::UNUSABLE:
            beep_440();
            clear_screen();
            cprint("No slew: the axis calibration (degrees per step) or the step counters are\nnot usable. "
                   "Calibrate both axes and align again - Hit ret.");
            wait_return();
            break;
    }
    draw_screen();
    show_main_menu();
}

void sync_counters_to(const Target& target, bool whole_steps) {
    settle_queued_motion();  // tracking's codes reach the counters first
    read_clock();
    ms.ra_hours = target.ra_hours;
    ms.dec_deg = target.dec_deg;
    const double old_alt = ms.alt_steps, old_az = ms.az_steps;
    const double old_unfolded = unfolded_az_steps();
    const Horizontal h = sky_to_mount(target.ra_hours, target.dec_deg, ms.lst_hours, ms.latitude_deg);
    ms.alt_steps = h.alt_deg / ms.DSAL;
    ms.az_steps = h.az_deg / ms.DSA;
    if (whole_steps) {
        ms.alt_steps = std::trunc(ms.alt_steps);
        ms.az_steps = std::trunc(ms.az_steps);
    }
    // The model's points keep their place, and so does the cord-wrap
    // guard's anchor; the nudges are in the counters now.
    model_counters_set(old_alt, old_az);
    cord_counters_set(old_unfolded);
    forget_nudges();
}

bool slew_counters_to(double alt_deg, double az_deg) {
    const TrackingPause pause;
    if (!usable_for_slew(alt_deg, az_deg)) return false;
    const SlewStart at{ms.alt_steps, ms.az_steps, ms.alt_dir_flag != 0, ms.az_dir_flag != 0,
                       ms.DSAL,      ms.DSA,      ms.az_steps_per_rev};
    const SlewPlan plan = plan_slew(alt_deg, az_deg, at);
    if (plan.refused) return false;
    const Stop why = run_plan(plan);
    if (why != Stop::NONE) tell_slew_outcome(stopped_by(why));
    return why == Stop::NONE;
}
