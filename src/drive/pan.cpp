#include "drive/pan.h"

#include <string>

#include "drive/backlash.h"
#include "drive/counters.h"
#include "drive/motion_queue.h"
#include "drive/mount_limits.h"
#include "sky/sun_guard.h"
#include "drive/port_link.h"
#include "state/position_feed.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "console/keyboard.h"
#include "console/text_format.h"
#include "state/mount_state.h"
#include "screen/screen.h"
#include "sky/lst_clock.h"
#include "sky/live_position.h"
#include "sky/pointing.h"

namespace {
// One key press on one axis: direction code, take-up on a reversal, one
// pulse, and the counted steps (256 coarse; fine: seven more direction codes
// and 8 steps).
void pan_press(const Calibration& cal, Axes& axes, const MountFrame& frame, int dir_code, int pulse_code, bool reversal,
               double& counter, int sign) {
    settle_queued_motion(cal, axes, frame);  // tracking's codes first, so the flags are right
    send_code(axes, dir_code);
    if (reversal) take_up_backlash(cal, axes, frame);
    send_code(axes, pulse_code);
    if (axes.pan_size == 2) {
        counter += sign * 256;
    } else {
        send_code_repeat(axes, dir_code, 7);
        counter += sign * 8;
    }
}

// Steps one press moves at the pan size.
double press_steps(const Axes& axes) { return axes.pan_size == 2 ? 256 : 8; }

// One press on an axis (sign +1 up or clockwise), the azimuth counter
// folded as it always was.
void press(const Calibration& cal, Axes& axes, const MountFrame& frame, int axis, int sign) {
    if (axis == ALT_AXIS) {
        if (sign > 0) pan_press(cal, axes, frame, ALT_UP, ALT_PULSE, axes.alt_dir_flag == 0, axes.alt_steps, +1);
        else pan_press(cal, axes, frame, ALT_DOWN, ALT_PULSE, axes.alt_dir_flag != 0, axes.alt_steps, -1);
        return;
    }
    if (sign > 0) {
        pan_press(cal, axes, frame, AZ_CW, AZ_PULSE, axes.az_dir_flag == 0, axes.az_steps, +1);
        if (frame.is_aligned && axes.az_steps > cal.az_steps_per_rev) wrap_az_steps(cal, axes);
    } else {
        pan_press(cal, axes, frame, AZ_CCW, AZ_PULSE, axes.az_dir_flag != 0, axes.az_steps, -1);
        if (axes.az_steps < 0) wrap_az_steps(cal, axes);
    }
}

// The limits of the pan that runs (none outside a pan: the main menu's
// arrow buttons and nudges are limited).
PanLimits g_pan_limits = PanLimits::mount;

// The limit a move of steps on an axis would pass, where the limits apply.
Limit limit_of(const Calibration& cal, const Axes& axes, const MountFrame& frame, int axis, double steps) {
    if (g_pan_limits == PanLimits::none) return Limit::none;
    const Limit hit = axis == ALT_AXIS ? alt_move_limit(cal, axes, frame, steps) : az_move_limit(cal, axes, frame, steps);
    if (hit != Limit::none) return hit;
    return axis == ALT_AXIS ? sun_move_limit(cal, axes, frame, steps, 0) : sun_move_limit(cal, axes, frame, 0, steps);
}

std::string limit_text(Limit hit) {
    switch (hit) {
        case Limit::zenith: return "Stopped at the zenith: the altitude goes no higher than 90 degrees.";
        case Limit::lowest: return format_text("Stopped at the lowest altitude the mount can take, %g degrees.", lowest_alt());
        case Limit::cord: return "Stopped at the cord-wrap limit: a turn from where the alignment started.";
        case Limit::sun: return format_text("Stopped at %g degrees from the Sun: it blinds at the eyepiece.", SUN_GUARD_DEG);
        case Limit::none: break;
    }
    return "";
}

// The reason a move stopped at a limit, as long as it stands on the screen
// it was written on.
struct LimitNotice {
    Limit shown = Limit::none;
    int row = 0;
    unsigned long clears = 0;
};
LimitNotice g_notice;

bool notice_standing() { return g_notice.shown != Limit::none && g_notice.clears == screen_clears(); }

void write_row(int row, const std::string& text) {
    int r, c;
    cursor_position(r, c);
    move_cursor(row, 1);
    cprint("%-79s", text.c_str());
    move_cursor(r, c);
}

// A beep and the reason, once while it stands (a key held against the
// limit, or a planetarium's button pressed again, must not beep on and
// on). In a pan on PAN_LIMIT_ROW, at the main menu on MENU_LIMIT_ROW.
void tell_limit(Limit hit) {
    if (notice_standing() && g_notice.shown == hit) return;
    beep_440();
    const int row = pan_running() ? PAN_LIMIT_ROW : MENU_LIMIT_ROW;
    if (!pan_running() && !panel_shown()) return;
    write_row(row, limit_text(hit));
    g_notice = {hit, row, screen_clears()};
}

// A move was made on an axis: a reason shown for an earlier stop of that
// axis no longer holds.
void clear_limit_notice(int axis) {
    if ((g_notice.shown == Limit::cord) != (axis == AZ_AXIS)) return;
    if (notice_standing()) write_row(g_notice.row, "");
    g_notice = LimitNotice{};
}

// A press, unless it would take the telescope past a limit.
void limited_press(const Calibration& cal, Axes& axes, const MountFrame& frame, int axis, int sign) {
    settle_queued_motion(cal, axes, frame);  // the counters as tracking left them, before they are judged
    const Limit hit = limit_of(cal, axes, frame, axis, sign * press_steps(axes));
    if (hit != Limit::none) {
        tell_limit(hit);
        return;
    }
    press(cal, axes, frame, axis, sign);
    clear_limit_notice(axis);
}
}  // namespace

void toggle_pan_size(Axes& axes) {
    if (axes.pan_size == 1) {
        axes.pan_size = 2;
        send_code(axes, COARSE);
        draw_pan_field("Coarse)");
    } else if (axes.pan_size == 2) {
        axes.pan_size = 1;
        send_code(axes, FINE);
        draw_pan_field("Fine  ");
    }
}

namespace {
int g_pan_depth = 0;
}  // namespace

bool pan_running() { return g_pan_depth > 0; }

void pan_loop(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, PanLimits limits) {
    ++g_pan_depth;
    const PanLimits outer = g_pan_limits;
    g_pan_limits = limits;
    struct Leave {
        PanLimits outer;
        ~Leave() {
            --g_pan_depth;
            g_pan_limits = outer;
        }
    } leave{outer};
    for (;;) {
        int key = poll_key_wait(PAN_POLL_MS);
        if (key != 0) settle_queued_motion(cal, axes, frame);  // the reversal tests below read the flags
        if (key == 27) stop_link_motion();      // Esc at the telescope ends a planetarium's motion
        link_pan_work(cal, axes, frame);
        switch (scan_code(key)) {
            case SCAN_UP: limited_press(cal, axes, frame, ALT_AXIS, +1); break;
            case SCAN_DOWN: limited_press(cal, axes, frame, ALT_AXIS, -1); break;
            case SCAN_LEFT: limited_press(cal, axes, frame, AZ_AXIS, -1); break;
            case SCAN_RIGHT: limited_press(cal, axes, frame, AZ_AXIS, +1); break;
            case SCAN_F1: return;
            case SCAN_F2: toggle_pan_size(axes); break;
            default: break;
        }
        read_clock(frame);
        if (frame.is_aligned) {
            const Equatorial e = counters_place(cal, axes, frame, frame.lst_hours);
            night.ra_hours = e.ra_hours;
            night.dec_deg = e.dec_deg;
        }
        draw_ra_field(frame, night);
        draw_dec_field(frame, night);
        draw_alt_field(cal, axes);
        draw_az_field(cal, axes);
        publish_position(cal, axes, frame, night);
    }
}

namespace {
double g_next_link_press = -1;  // monotonic seconds
}  // namespace

bool link_pan_work(const Calibration& cal, Axes& axes, const MountFrame& frame) {
    if (!link_pan_open()) return false;
    const LinkMotion m = link_motion();
    if (!m.moving()) return false;
    const double now = clock_monotonic_seconds();
    if (g_next_link_press >= 0 && now < g_next_link_press && now > g_next_link_press - 1) return false;
    g_next_link_press = now + LINK_PAN_PACE_MS / 1000.0;
    settle_queued_motion(cal, axes, frame);
    const int own = axes.pan_size;
    const int size = m.coarse ? 2 : 1;
    // An axis that would pass a limit stops: its held motion ends (unless
    // the planetarium changed it meanwhile), and the reason is told once.
    const double steps = size == 2 ? 256 : 8;
    const Limit alt_hit = m.alt != 0 ? limit_of(cal, axes, frame, ALT_AXIS, m.alt * steps) : Limit::none;
    const Limit az_hit = m.az != 0 ? limit_of(cal, axes, frame, AZ_AXIS, m.az * steps) : Limit::none;
    if (alt_hit != Limit::none || az_hit != Limit::none) {
        change_link_motion([&](LinkMotion& held) {
            if (alt_hit != Limit::none && held.alt == m.alt) held.alt = 0, held.alt_owner = 0;
            if (az_hit != Limit::none && held.az == m.az) held.az = 0, held.az_owner = 0;
        });
        tell_limit(alt_hit != Limit::none ? alt_hit : az_hit);
    }
    const int alt = alt_hit == Limit::none ? m.alt : 0;
    const int az = az_hit == Limit::none ? m.az : 0;
    if (alt == 0 && az == 0) return false;
    // In the pan the controller holds the pan's size; elsewhere tracking
    // may have left it fine.
    if (!pan_running() || size != own) send_code(axes, size == 2 ? COARSE : FINE);
    axes.pan_size = size;
    if (alt != 0) {
        press(cal, axes, frame, ALT_AXIS, alt);
        clear_limit_notice(ALT_AXIS);
    }
    if (az != 0) {
        press(cal, axes, frame, AZ_AXIS, az);
        clear_limit_notice(AZ_AXIS);
    }
    if (pan_running() && size != own) {
        axes.pan_size = own;
        send_code(axes, own == 2 ? COARSE : FINE);
    }
    return true;
}

void reset_link_pan() {
    g_next_link_press = -1;
    g_notice = LimitNotice{};
}

void start_pan(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, PanLimits limits) {
    cprint("F2 to change Pan size.\nHit F1 when done.\n");
    axes.pan_size = 1;
    toggle_pan_size(axes);
    refresh_panel(cal, axes, frame, night);
    publish_position(cal, axes, frame, night);
    pan_loop(cal, axes, frame, night, limits);
}

void cursor_key_pan(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, PanLimits limits) {
    cprint("\nUse cursor keys.\n");
    start_pan(cal, axes, frame, night, limits);
}

void manual_pan(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night) {
    draw_screen(cal, axes, frame, night);
    cprint("\nManual Pan...\n");
    cursor_key_pan(cal, axes, frame, night, PanLimits::mount);
}

void local_nudge(const Calibration& cal, Axes& axes, const MountFrame& frame, int scan) {
    int dir, pulse;
    switch (scan) {
        case SCAN_UP: dir = ALT_UP; pulse = ALT_PULSE; break;
        case SCAN_DOWN: dir = ALT_DOWN; pulse = ALT_PULSE; break;
        case SCAN_LEFT: dir = AZ_CCW; pulse = AZ_PULSE; break;
        case SCAN_RIGHT: dir = AZ_CW; pulse = AZ_PULSE; break;
        default: return;
    }
    settle_queued_motion(cal, axes, frame);
    const bool altitude = pulse == ALT_PULSE;
    const double steps = dir == ALT_UP ? NUDGE_STEPS : -NUDGE_STEPS;
    if (altitude) {
        // Not counted, but the tube moves: the limits hold all the same.
        Limit hit = alt_move_limit(cal, axes, frame, steps);
        if (hit == Limit::none) hit = sun_move_limit(cal, axes, frame, steps, 0);
        if (hit != Limit::none) {
            tell_limit(hit);
            return;
        }
        nudged_alt(steps);
    } else if (sun_move_limit(cal, axes, frame, 0, dir == AZ_CW ? NUDGE_STEPS : -NUDGE_STEPS) != Limit::none) {
        tell_limit(Limit::sun);
        return;
    }
    clear_limit_notice(altitude ? ALT_AXIS : AZ_AXIS);
    send_code(axes, FINE);
    axes.pan_size = 1;
    {
        int row, col;
        cursor_position(row, col);
        draw_pan_field("Local ");
        move_cursor(row, col);
    }
    send_code(axes, dir);
    take_up_backlash(cal, axes, frame);
    send_code_repeat(axes, pulse, NUDGE_STEPS);
}
