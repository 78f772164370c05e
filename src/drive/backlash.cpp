/*
 * Builds the list of codes that takes up an axis's backlash and, for motions sent at once, runs it
 * through run_codes. Building only reads the axes: the direction flag changes when the list's last
 * code is run.
 */
#include "drive/backlash.h"

#include "drive/port_link.h"
#include "state/mount_state.h"

void send_code_repeat(Axes& axes, int code, int count) {
    for (int i = 0; i < count; ++i) send_code(axes, code);
}

std::vector<QueuedCode> take_up_codes(const Calibration& cal, const Axes& axes, int dir) {
    std::vector<QueuedCode> out;
    int axis, backlash, pulse, after;
    bool reversal;
    switch (dir) {
        case AZ_CW:
            axis = AZ_AXIS;
            // A flag of 0 means the gear rests counter-clockwise, so only then is a clockwise code
            // a reversal.
            reversal = axes.az_dir_flag == 0;
            backlash = cal.az_backlash;
            pulse = AZ_PULSE;
            after = 1;
            break;
        case AZ_CCW:
            axis = AZ_AXIS;
            reversal = axes.az_dir_flag != 0;
            backlash = cal.az_backlash;
            pulse = AZ_PULSE;
            after = 0;
            break;
        case ALT_UP:
            axis = ALT_AXIS;
            reversal = axes.alt_dir_flag == 0;
            backlash = cal.alt_backlash;
            pulse = ALT_PULSE;
            after = 1;
            break;
        case ALT_DOWN:
            axis = ALT_AXIS;
            reversal = axes.alt_dir_flag != 0;
            backlash = cal.alt_backlash;
            pulse = ALT_PULSE;
            after = 0;
            break;
        default: return out;
    }
    if (!reversal) return out;
    int n = backlash;
    // A backlash of 300 gives COARSE, one pulse, FINE and 44 pulses. At most one coarse pulse is
    // used, so 600 leaves 344 fine ones.
    if (n > 256) {
        out.push_back({COARSE});
        out.push_back({pulse});
        n -= 256;
    }
    out.push_back({FINE});
    for (int i = 0; i < n; ++i) out.push_back({pulse});
    // The flag turns with the last take-up code, the pan size sent again.
    out.push_back({axes.pan_size, axis, 0, after});
    return out;
}

void take_up_backlash(const Calibration& cal, Axes& axes, const MountFrame& frame) {
    // Sending the take-up overwrites last_drive_code, so the direction is kept here and written
    // back.
    const int dir = axes.last_drive_code;
    run_codes(cal, axes, frame, take_up_codes(cal, axes, dir));
    axes.last_drive_code = dir;
}
