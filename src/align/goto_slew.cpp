#include "align/goto_slew.h"

#include <cmath>

#include "drive/backlash.h"
#include "drive/port_link.h"
#include "link/position_feed.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "shell/keyboard.h"
#include "shell/mount_state.h"
#include "shell/screen.h"
#include "sky/lst_clock.h"
#include "sky/transform.h"

namespace {
constexpr double AZ_DEAD_BAND_DEG = 0.01;
constexpr double ALT_DEAD_BAND_STEPS = 8;
constexpr double COARSE_STEPS = 256;
// No real mount needs more steps than this for one move; a larger count
// means a broken calibration, and the pulse loops would never end.
constexpr double MOST_STEPS = 2147483647.0;

bool g_stopped = false;
int g_slew_depth = 0;

enum class Stop { NONE, KEY, LINK };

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

bool usable_scale(double dps) { return std::isfinite(dps) && dps > 0; }

void refuse_unusable() {
    beep_440();
    clear_screen();
    cprint("No slew: the axis calibration (degrees per step) or the step counters are not usable.\nCalibrate both "
           "axes and align again - Hit ret.");
    wait_return();
    draw_screen();
    show_main_menu();
}

void refuse_below_horizon() {
    beep_440();
    clear_screen();
    cprint("Target below horizon - Hit ret.");
    wait_return();
    counters_to_radec();
    draw_screen();
    show_main_menu();
}

// Ends a slew part way: the counters go back by the steps not sent, so that
// they again say where the telescope is.
void stop_slew(Stop why, bool in_coarse, double alt_sign, double az_sign) {
    if (in_coarse) send_code(FINE);  // leave the controller in single steps, as a finished slew does
    ms.alt_steps -= alt_sign * ms.alt_move;
    if (az_sign != 0) {
        ms.az_steps -= az_sign * ms.az_move;
        wrap_az_steps();
    }
    ms.alt_move = 0;
    ms.az_move = 0;
    g_stopped = true;
    publish_position();
    beep_440();
    clear_screen();
    move_cursor(12, 34);
    cprint("SLEW STOPPED");
    // The person who pressed Esc is at the keyboard and reads the message;
    // a stop from a planetarium program must not leave a prompt nobody
    // answers.
    if (why == Stop::KEY) {
        cprint(" - Hit ret.");
        wait_return();
    }
}
}  // namespace

bool slew_was_stopped() { return g_stopped; }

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

void goto_target() {
    g_stopped = false;
    read_clock();
    radec_to_altaz();
    ms.goto_alt_deg = ms.alt_deg;
    ms.goto_az_deg = ms.az_deg;
    if (ms.alt_deg < 0) {
        refuse_below_horizon();
        return;
    }
    if (!usable_scale(ms.DSA) || !usable_scale(ms.DSAL) || !std::isfinite(ms.alt_steps) ||
        !std::isfinite(ms.az_steps) || !std::isfinite(ms.alt_deg) || !std::isfinite(ms.az_deg)) {
        refuse_unusable();
        return;
    }
    if (ms.alt_deg > 90) ms.goto_alt_deg = 90;
    double az = ms.az_deg;
    while (az < 0) az += 360;
    while (az > 360) az -= 360;
    ms.goto_az_deg = az;

    // Both moves are worked out before anything is sent, so that a move no
    // mount could make is refused without motion.
    double az_move = ms.goto_az_deg - ms.DSA * ms.az_steps;
    if (az_move < -180) az_move += 360;
    if (az_move > 180) az_move -= 360;
    if ((az_move > -AZ_DEAD_BAND_DEG && az_move < 0 && ms.az_dir_flag) ||
        (az_move > 0 && az_move < AZ_DEAD_BAND_DEG && !ms.az_dir_flag))
        az_move = 0;  // a tiny move that would reverse the axis is not worth the take-up
    if (std::fabs(az_move / ms.DSA) > MOST_STEPS ||
        std::fabs(std::trunc(ms.goto_alt_deg / ms.DSAL) - ms.alt_steps) > MOST_STEPS) {
        refuse_unusable();
        return;
    }

    SlewScope slew;
    // Azimuth.
    ms.az_move = az_move;
    double az_sign = 0;
    if (ms.az_move != 0) {
        if (ms.az_move < 0 && ms.az_dir_flag) {
            send_code(AZ_CCW);
            take_up_backlash();
        } else if (ms.az_move > 0 && !ms.az_dir_flag) {
            send_code(AZ_CW);
            take_up_backlash();
        }
        ms.az_move = std::trunc(ms.az_move / ms.DSA);
        ms.az_steps = std::trunc(ms.az_steps + ms.az_move);
        wrap_az_steps();
        az_sign = sign_of(ms.az_move);
        ms.az_move = std::fabs(ms.az_move);
    }

    // Altitude, worked out in steps.
    ms.alt_move = std::trunc(ms.goto_alt_deg / ms.DSAL) - ms.alt_steps;
    if ((ms.alt_move > -ALT_DEAD_BAND_STEPS && ms.alt_move < 0 && ms.alt_dir_flag) ||
        (ms.alt_move > 0 && ms.alt_move < ALT_DEAD_BAND_STEPS && !ms.alt_dir_flag))
        ms.alt_move = 0;
    double alt_sign = 0;
    if (ms.alt_move != 0) {
        if (ms.alt_move < 0 && ms.alt_dir_flag) {
            send_code(ALT_DOWN);
            take_up_backlash();
        } else if (ms.alt_move > 0 && !ms.alt_dir_flag) {
            send_code(ALT_UP);
            take_up_backlash();
        }
        ms.alt_steps = std::trunc(ms.alt_steps + ms.alt_move);
        alt_sign = sign_of(ms.alt_move);
        ms.alt_move = std::fabs(ms.alt_move);
    }

    // Pulses: the counters already hold the target.
    PulseWatch watch{alt_sign, az_sign, 0, system_clock().monotonic_seconds()};
    Stop why = Stop::NONE;
    const bool coarse = ms.alt_move >= COARSE_STEPS || ms.az_move >= COARSE_STEPS;
    if (coarse) {
        send_code(COARSE);
        while (ms.alt_move > COARSE_STEPS - 1 || ms.az_move > COARSE_STEPS - 1) {
            if (ms.alt_move > COARSE_STEPS - 1) {
                if ((why = watch.before_pulse()) != Stop::NONE) break;
                send_code(ALT_PULSE);
                ms.alt_move -= COARSE_STEPS;
            }
            if (ms.az_move > COARSE_STEPS - 1) {
                if ((why = watch.before_pulse()) != Stop::NONE) break;
                send_code(AZ_PULSE);
                ms.az_move -= COARSE_STEPS;
            }
        }
        if (why != Stop::NONE) {
            stop_slew(why, true, alt_sign, az_sign);
            return;
        }
        send_code(FINE);
    } else if (ms.alt_move > 0 || ms.az_move > 0) {
        // The counters count one step per pulse: a controller left in coarse
        // size by a pan would otherwise move 256.
        send_code(FINE);
    }
    while (ms.alt_move > 0 && why == Stop::NONE) {
        if ((why = watch.before_pulse()) != Stop::NONE) break;
        send_code(ALT_PULSE);
        ms.alt_move -= 1;
    }
    while (ms.az_move > 0 && why == Stop::NONE) {
        if ((why = watch.before_pulse()) != Stop::NONE) break;
        send_code(AZ_PULSE);
        ms.az_move -= 1;
    }
    if (why != Stop::NONE) stop_slew(why, false, alt_sign, az_sign);
}
