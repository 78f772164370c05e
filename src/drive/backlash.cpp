#include "drive/backlash.h"

#include "drive/port_link.h"
#include "state/mount_state.h"

void send_code_repeat(int code, int count) {
    for (int i = 0; i < count; ++i) send_code(code);
}

std::vector<QueuedCode> take_up_codes(int dir) {
    std::vector<QueuedCode> out;
    int axis, backlash, pulse, after;
    bool reversal;
    switch (dir) {
        case AZ_CW: axis = AZ_AXIS; reversal = ms.az_dir_flag == 0; backlash = ms.az_backlash; pulse = AZ_PULSE; after = 1; break;
        case AZ_CCW: axis = AZ_AXIS; reversal = ms.az_dir_flag != 0; backlash = ms.az_backlash; pulse = AZ_PULSE; after = 0; break;
        case ALT_UP: axis = ALT_AXIS; reversal = ms.alt_dir_flag == 0; backlash = ms.alt_backlash; pulse = ALT_PULSE; after = 1; break;
        case ALT_DOWN: axis = ALT_AXIS; reversal = ms.alt_dir_flag != 0; backlash = ms.alt_backlash; pulse = ALT_PULSE; after = 0; break;
        default: return out;
    }
    if (!reversal) return out;
    int n = backlash;
    if (n > 256) {
        out.push_back({COARSE});
        out.push_back({pulse});
        n -= 256;
    }
    out.push_back({FINE});
    for (int i = 0; i < n; ++i) out.push_back({pulse});
    // The flag turns with the last take-up code, the pan size sent again.
    out.push_back({ms.pan_size, axis, 0, after});
    return out;
}

void take_up_backlash() {
    const int dir = ms.last_drive_code;
    run_codes(take_up_codes(dir));
    ms.last_drive_code = dir;
}
