#include "align/goto_slew.h"

#include <cmath>

#include "align/body_goto.h"
#include "align/model_points.h"
#include "align/slew_plan.h"
#include "align/tracking.h"
#include "drive/backlash.h"
#include "drive/counters.h"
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
#include "sky/site.h"
#include "sky/sun_guard.h"
#include "sky/time_scales.h"

namespace {
int g_slew_depth = 0;

enum class Stop { NONE, KEY, LINK };

SlewOutcome stopped_by(Stop why) {
    return {why == Stop::KEY ? SlewResult::STOPPED_BY_KEY : SlewResult::STOPPED_BY_LINK};
}

// The steps of a move still to send, per axis (the counters already hold
// the target).
struct StepsLeft {
    double alt = 0, az = 0;
};

// The pulse phase: watches for a stop and keeps the network link informed.
struct PulseWatch {
    const Calibration& cal;
    const Axes& axes;
    const MountFrame& frame;
    const Night& night;
    const StepsLeft& left;
    double alt_sign, az_sign;
    long pulses = 0;
    double last_key_check;

    // Called before each pulse.
    Stop before_pulse() {
        if (take_stop_request()) return Stop::LINK;
        // The keyboard only now and then: a look costs more than a pulse
        // offline, and it takes whatever key is waiting.
        double now = clock_monotonic_seconds();
        if (now - last_key_check >= SLEW_KEY_CHECK_SECONDS || now < last_key_check) {
            last_key_check = now;
            if (poll_escape()) return Stop::KEY;
        }
        if (pulses++ % SLEW_PUBLISH_PULSES == 0)
            publish_slew_position(cal, frame, night, axes.alt_steps - alt_sign * left.alt,
                                  axes.az_steps - az_sign * left.az);
        return Stop::NONE;
    }
};

double sign_of(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Starts one axis on its planned move: on a reversal the direction code and
// the backlash take-up, then the counter set to the target. left gets the
// steps to send (kept as the plan has them when the axis stays); the result
// is the sense of the move, 0 when none.
double start_axis(const Calibration& cal, Axes& axes, const MountFrame& frame, const AxisPlan& p,
                  void (*set_counter)(Axes&, double), double& left) {
    left = p.steps;
    if (!p.moves) return 0;
    if (p.reverses) {
        send_code(axes, p.direction_code);
        take_up_backlash(cal, axes, frame);
    }
    set_counter(axes, p.counter_after);
    left = std::fabs(p.steps);
    return sign_of(p.steps);
}

bool usable_scale(double dps) { return std::isfinite(dps) && dps > 0; }

// A slew to these mount angles can be planned: usable scales, counters and
// angles.
bool usable_for_slew(const Calibration& cal, const Axes& axes, double alt_deg, double az_deg) {
    return usable_scale(cal.DSA) && usable_scale(cal.DSAL) && std::isfinite(axes.alt_steps) &&
           std::isfinite(axes.az_steps) && std::isfinite(alt_deg) && std::isfinite(az_deg);
}

// Where a goto starts: the counters, the directions, the scales and the
// cord-wrap guard as they stand.
SlewStart start_from_counters(const Calibration& cal, const Axes& axes, const MountFrame& frame) {
    SlewStart at{axes.alt_steps, axes.az_steps, axes.alt_dir_flag != 0, axes.az_dir_flag != 0,
                 cal.DSAL,      cal.DSA,      cal.az_steps_per_rev};
    const CordRange cord = cord_range(cal, axes, frame);
    at.cord_guard = cord.active;
    at.az_unfolded = unfolded_az_steps(axes);
    at.cord_low = cord.low;
    at.cord_high = cord.high;
    return at;
}

// Ends a slew part way: the counters go back by the steps not sent, so that
// they again say where the telescope is.
void stop_slew(const Calibration& cal, Axes& axes, const MountFrame& frame, const Night& night, Stop why,
               const StepsLeft& left, bool in_coarse, double alt_sign, double az_sign) {
    set_alt_steps(axes, axes.alt_steps - alt_sign * left.alt);
    if (az_sign != 0) {
        set_az_steps(axes, axes.az_steps - az_sign * left.az);
        wrap_az_steps(cal, axes);
    }
    publish_position(cal, axes, frame, night);
    if (in_coarse) send_code(axes, FINE);  // leave the controller in single steps, as a finished slew does
    (void)why;
}

// The pulses of a planned move, coarse then fine, the counters holding the
// target and the steps left counting down; in_coarse tells whether the
// controller is in coarse size. Returns why it stopped part way.
Stop send_pulses(const Calibration& cal, Axes& axes, const MountFrame& frame, const Night& night, const SlewPlan& plan,
                 StepsLeft& left, double alt_sign, double az_sign, bool& in_coarse) {
    PulseWatch watch{cal, axes, frame, night, left, alt_sign, az_sign, 0, clock_monotonic_seconds()};
    Stop why = Stop::NONE;
    if (plan.coarse) {
        send_code(axes, COARSE);
        in_coarse = true;
        long alt_left = plan.alt.coarse_pulses, az_left = plan.az.coarse_pulses;
        while (alt_left > 0 || az_left > 0) {
            if (alt_left > 0) {
                if ((why = watch.before_pulse()) != Stop::NONE) return why;
                send_code(axes, ALT_PULSE);
                left.alt -= COARSE_STEPS;
                --alt_left;
            }
            if (az_left > 0) {
                if ((why = watch.before_pulse()) != Stop::NONE) return why;
                send_code(axes, AZ_PULSE);
                left.az -= COARSE_STEPS;
                --az_left;
            }
        }
        send_code(axes, FINE);
        in_coarse = false;
    } else if (plan.alt.fine_pulses > 0 || plan.az.fine_pulses > 0) {
        // The counters count one step per pulse: a controller left in coarse
        // size by a pan would otherwise move 256.
        send_code(axes, FINE);
    }
    for (long i = 0; i < plan.alt.fine_pulses; ++i) {
        if ((why = watch.before_pulse()) != Stop::NONE) return why;
        send_code(axes, ALT_PULSE);
        left.alt -= 1;
    }
    for (long i = 0; i < plan.az.fine_pulses; ++i) {
        if ((why = watch.before_pulse()) != Stop::NONE) return why;
        send_code(axes, AZ_PULSE);
        left.az -= 1;
    }
    return why;
}

// Makes a planned move: the take-up, then coarse and fine pulses, with the
// counters holding the target from the start and the steps left counting
// down. True when a stop ended it part way (the counters then set
// back by the steps not sent).
Stop run_plan(const Calibration& cal, Axes& axes, const MountFrame& frame, const Night& night, const SlewPlan& plan) {
    SlewScope slew(cal, axes, frame, night);
    const double az_before = axes.az_steps;
    StepsLeft left;
    const double az_sign = start_axis(cal, axes, frame, plan.az, set_az_steps, left.az);
    if (plan.az.moves) add_az_folded_steps(axes, std::trunc(az_before + plan.az.steps) - axes.az_steps);
    double alt_sign = 0;
    bool in_coarse = false;
    try {
        alt_sign = start_axis(cal, axes, frame, plan.alt, set_alt_steps, left.alt);
        const Stop why = send_pulses(cal, axes, frame, night, plan, left, alt_sign, az_sign, in_coarse);
        if (why != Stop::NONE) stop_slew(cal, axes, frame, night, why, left, in_coarse, alt_sign, az_sign);
        return why;
    } catch (const InputEnded&) {
        // The program is told to end (a signal, a closed terminal): the
        // pulse under way was finished, and the counters are set back by
        // the steps not sent, as for a stop, so that they say where the
        // telescope is for a park on the way out.
        stop_slew(cal, axes, frame, night, Stop::NONE, left, in_coarse, alt_sign, az_sign);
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

void end_slew(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night) {
    if (g_slew_depth <= 0 || --g_slew_depth > 0) return;
    publish_position(cal, axes, frame, night);
    set_slewing(false);
}

std::optional<SlewPlan> plan_from_counters(const Calibration& cal, const Axes& axes, const MountFrame& frame,
                                           double alt_deg, double az_deg) {
    if (!usable_for_slew(cal, axes, alt_deg, az_deg)) return std::nullopt;
    const SlewPlan plan = plan_slew(alt_deg, az_deg, start_from_counters(cal, axes, frame));
    if (plan.refused) return std::nullopt;
    return plan;
}

SlewOutcome check_goto(const Calibration& cal, const Axes& axes, MountFrame& frame, const Target& target,
                       bool need_alignment) {
    if (need_alignment && !frame.is_aligned) return {SlewResult::NOT_ALIGNED};
    Horizontal h;
    if (target.on_sky()) {
        read_clock(frame);
        h = sky_to_mount(target.ra_hours, target.dec_deg, frame.lst_hours, frame.latitude_deg);
    } else {
        h.alt_deg = target.alt_deg;
        h.az_deg = target.az_deg;
    }
    SlewOutcome o{SlewResult::DONE, h.alt_deg, h.az_deg};
    if (h.alt_deg < 0)
        o.result = SlewResult::BELOW_HORIZON;
    else if (!target.sun_confirmed && near_sun(sun_now(frame), h.alt_deg, h.az_deg))
        o.result = SlewResult::NEAR_SUN;
    else if (!usable_for_slew(cal, axes, h.alt_deg, h.az_deg))
        o.result = SlewResult::UNUSABLE;
    return o;
}

SlewOutcome goto_target(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const Target& named) {
    const TrackingPause pause(cal, axes, frame);  // the slew ends on the target; tracking goes on from there
    // A body's place for this pass.
    const double jd = clock_julian_date();
    const Target target = target_at(named, current_sky_frame(), observer_site(frame, jd, clock_lst_exact(frame)), jd);
    // The panel shows the target while the telescope slews to it.
    night.ra_hours = target.ra_hours;
    night.dec_deg = target.dec_deg;
    // A slew without an alignment goes where the counters say (the slew
    // menu warned of it).
    SlewOutcome o = check_goto(cal, axes, frame, target, false);
    if (o.result == SlewResult::BELOW_HORIZON) {
        // The panel shows where the telescope still points.
        read_clock(frame);
        if (frame.is_aligned) {
            const Equatorial e = counters_place(cal, axes, frame, frame.lst_hours);
            night.ra_hours = e.ra_hours;
            night.dec_deg = e.dec_deg;
        }
        return o;
    }
    if (o.result != SlewResult::DONE) return o;

    // Both moves are worked out before anything is sent, so that a move no
    // mount could make is refused without motion.
    const SlewPlan plan = plan_slew(o.alt_deg, o.az_deg, start_from_counters(cal, axes, frame));
    o.alt_deg = plan.target_alt_deg;
    o.az_deg = plan.target_az_deg;
    if (plan.refused) {
        o.result = SlewResult::UNUSABLE;
        return o;
    }

    // Pans may go inside the Sun's circle after the confirmed goto to the
    // Sun, until a goto elsewhere.
    set_sun_filter_confirmed(target.sun_confirmed);
    const Stop why = run_plan(cal, axes, frame, night, plan);
    if (why != Stop::NONE) {
        tracking_set(cal, axes, frame, night, true);  // where the slew stopped
        o.result = stopped_by(why).result;
        return o;
    }
    model_note_target(night.shown_object, target.ra_hours, target.dec_deg);
    if (const std::optional<Body> b = target_body(target))
        tracking_follow_body(cal, axes, frame, night, static_cast<int>(*b));
    else
        tracking_follow(cal, axes, frame, night, target.ra_hours, target.dec_deg);
    return o;
}

SlewOutcome slew_to_target(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const Target& target) {
    SlewScope slew(cal, axes, frame, night);
    SlewOutcome o{SlewResult::DONE};
    for (int i = 0; i < SLEW_PASSES; ++i) {
        o = goto_target(cal, axes, frame, night, target);
        // A refusal is told once: it ends the request.
        if (o.result != SlewResult::DONE) break;
    }
    return o;
}

void tell_slew_outcome(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night,
                       const SlewOutcome& o) {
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
    draw_screen(cal, axes, frame, night);
    show_main_menu(frame, night);
}

void sync_counters_to(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const Target& target,
                      bool whole_steps) {
    settle_queued_motion(cal, axes, frame);  // tracking's codes reach the counters first
    read_clock(frame);
    night.ra_hours = target.ra_hours;
    night.dec_deg = target.dec_deg;
    const double old_alt = axes.alt_steps, old_az = axes.az_steps;
    const double old_unfolded = unfolded_az_steps(axes);
    const Horizontal h = sky_to_mount(target.ra_hours, target.dec_deg, frame.lst_hours, frame.latitude_deg);
    double alt_steps = h.alt_deg / cal.DSAL, az_steps = h.az_deg / cal.DSA;
    if (whole_steps) {
        alt_steps = std::trunc(alt_steps);
        az_steps = std::trunc(az_steps);
    }
    set_counters(axes, alt_steps, az_steps);
    // The model's points keep their place, and so does the cord-wrap
    // guard's anchor; the nudges are in the counters now.
    model_counters_set(cal, axes, old_alt, old_az);
    cord_counters_set(axes, old_unfolded);
    forget_nudges();
}

bool slew_counters_to(const Calibration& cal, Axes& axes, const MountFrame& frame, const Night& night, double alt_deg,
                      double az_deg) {
    const TrackingPause pause(cal, axes, frame);
    if (!usable_for_slew(cal, axes, alt_deg, az_deg)) return false;
    const SlewStart at{axes.alt_steps, axes.az_steps, axes.alt_dir_flag != 0, axes.az_dir_flag != 0,
                       cal.DSAL,      cal.DSA,      cal.az_steps_per_rev};
    const SlewPlan plan = plan_slew(alt_deg, az_deg, at);
    if (plan.refused) return false;
    const Stop why = run_plan(cal, axes, frame, night, plan);
    if (why != Stop::NONE) tell_slew_outcome(cal, axes, frame, night, stopped_by(why));
    return why == Stop::NONE;
}
