#include "drive/pan.h"

#include "drive/backlash.h"
#include "drive/motion_queue.h"
#include "drive/port_link.h"
#include "shell/keyboard.h"
#include "shell/mount_state.h"
#include "shell/screen.h"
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
        move_cursor(20, 45);
        cprint("Coarse)");
    } else if (ms.pan_size == 2) {
        ms.pan_size = 1;
        send_code(FINE);
        move_cursor(20, 45);
        cprint("Fine  ");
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
        counters_to_radec();
        draw_ra_field();
        draw_dec_field();
        draw_alt_field();
        draw_az_field();
        publish_position();
    }
}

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
        move_cursor(20, 45);
        cprint("Local ");
        move_cursor(row, col);
    }
    send_code(dir);
    take_up_backlash();
    send_code_repeat(pulse, 20);
}
