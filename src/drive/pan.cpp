#include "drive/pan.h"

#include "drive/backlash.h"
#include "drive/motion_queue.h"
#include "drive/port_link.h"
#include "state/position_feed.h"
#include "platform/clock.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "screen/screen.h"
#include "sky/lst_clock.h"
#include "sky/live_position.h"
#include "sky/pointing.h"

namespace {
// One key press on one axis: direction code, take-up on a reversal, one
// pulse, and the counted steps (256 coarse; fine: seven more direction codes
// and 8 steps).
void pan_press(int dir_code, int pulse_code, bool reversal, double& counter, int sign) {
    settle_queued_motion();  // tracking's codes first, so the flags are right
    send_code(dir_code);
    if (reversal) take_up_backlash();
    send_code(pulse_code);
    if (ms.pan_size == 2) {
        counter += sign * 256;
    } else {
        send_code_repeat(dir_code, 7);
        counter += sign * 8;
    }
}
}  // namespace

void toggle_pan_size() {
    if (ms.pan_size == 1) {
        ms.pan_size = 2;
        send_code(COARSE);
        draw_pan_field("Coarse)");
    } else if (ms.pan_size == 2) {
        ms.pan_size = 1;
        send_code(FINE);
        draw_pan_field("Fine  ");
    }
}

namespace {
int g_pan_depth = 0;
}  // namespace

bool pan_running() { return g_pan_depth > 0; }

void pan_loop() {
    ++g_pan_depth;
    struct Leave {
        ~Leave() { --g_pan_depth; }
    } leave;
    for (;;) {
        int key = poll_key_wait(PAN_POLL_MS);
        if (key != 0) settle_queued_motion();  // the reversal tests below read the flags
        if (key == 27) stop_link_motion();      // Esc at the telescope ends a planetarium's motion
        link_pan_work();
        switch (scan_code(key)) {
            case SCAN_UP: pan_press(ALT_UP, ALT_PULSE, ms.alt_dir_flag == 0, ms.alt_steps, +1); break;
            case SCAN_DOWN: pan_press(ALT_DOWN, ALT_PULSE, ms.alt_dir_flag != 0, ms.alt_steps, -1); break;
            case SCAN_LEFT:
                pan_press(AZ_CCW, AZ_PULSE, ms.az_dir_flag != 0, ms.az_steps, -1);
                if (ms.az_steps < 0) wrap_az_steps();
                break;
            case SCAN_RIGHT:
                pan_press(AZ_CW, AZ_PULSE, ms.az_dir_flag == 0, ms.az_steps, +1);
                if (ms.is_aligned && ms.az_steps > ms.az_steps_per_rev) wrap_az_steps();
                break;
            case SCAN_F1: return;
            case SCAN_F2: toggle_pan_size(); break;
            default: break;
        }
        read_clock();
        if (ms.is_aligned) {
            const Equatorial e = counters_place(ms, ms.lst_hours);
            ms.ra_hours = e.ra_hours;
            ms.dec_deg = e.dec_deg;
        }
        draw_ra_field();
        draw_dec_field();
        draw_alt_field();
        draw_az_field();
        publish_position();
    }
}

namespace {
double g_next_link_press = -1;  // monotonic seconds
}  // namespace

bool link_pan_work() {
    if (!link_pan_open()) return false;
    const LinkMotion m = link_motion();
    if (!m.moving()) return false;
    const double now = system_clock().monotonic_seconds();
    if (g_next_link_press >= 0 && now < g_next_link_press && now > g_next_link_press - 1) return false;
    g_next_link_press = now + LINK_PAN_PACE_MS / 1000.0;
    settle_queued_motion();
    // In the pan the controller holds the pan's size; elsewhere tracking
    // may have left it fine.
    const int own = ms.pan_size;
    const int size = m.coarse ? 2 : 1;
    if (!pan_running() || size != own) send_code(size == 2 ? COARSE : FINE);
    ms.pan_size = size;
    if (m.alt > 0) pan_press(ALT_UP, ALT_PULSE, ms.alt_dir_flag == 0, ms.alt_steps, +1);
    if (m.alt < 0) pan_press(ALT_DOWN, ALT_PULSE, ms.alt_dir_flag != 0, ms.alt_steps, -1);
    if (m.az > 0) {
        pan_press(AZ_CW, AZ_PULSE, ms.az_dir_flag == 0, ms.az_steps, +1);
        if (ms.is_aligned && ms.az_steps > ms.az_steps_per_rev) wrap_az_steps();
    }
    if (m.az < 0) {
        pan_press(AZ_CCW, AZ_PULSE, ms.az_dir_flag != 0, ms.az_steps, -1);
        if (ms.az_steps < 0) wrap_az_steps();
    }
    if (pan_running() && size != own) {
        ms.pan_size = own;
        send_code(own == 2 ? COARSE : FINE);
    }
    return true;
}

void reset_link_pan() { g_next_link_press = -1; }

void start_pan() {
    cprint("F2 to change Pan size.\nHit F1 when done.\n");
    ms.pan_size = 1;
    toggle_pan_size();
    refresh_panel();
    publish_position();
    pan_loop();
}

void cursor_key_pan() {
    cprint("\nUse cursor keys.\n");
    start_pan();
}

void manual_pan() {
    draw_screen();
    cprint("\nManual Pan...\n");
    cursor_key_pan();
}

void local_nudge(int scan) {
    int dir, pulse;
    switch (scan) {
        case SCAN_UP: dir = ALT_UP; pulse = ALT_PULSE; break;
        case SCAN_DOWN: dir = ALT_DOWN; pulse = ALT_PULSE; break;
        case SCAN_LEFT: dir = AZ_CCW; pulse = AZ_PULSE; break;
        case SCAN_RIGHT: dir = AZ_CW; pulse = AZ_PULSE; break;
        default: return;
    }
    settle_queued_motion();
    send_code(FINE);
    ms.pan_size = 1;
    {
        int row, col;
        cursor_position(row, col);
        draw_pan_field("Local ");
        move_cursor(row, col);
    }
    send_code(dir);
    take_up_backlash();
    send_code_repeat(pulse, 20);
}
