#include "drive/backlash.h"

#include "drive/port_link.h"
#include "shell/mount_state.h"

void send_code_repeat(int code, int count) {
    for (int i = 0; i < count; ++i) send_code(code);
}

void take_up_backlash() {
    const int dir = ms.last_drive_code;
    uint8_t* flag;
    int backlash, pulse;
    uint8_t after;
    bool reversal;
    switch (dir) {
        case AZ_CW: flag = &ms.az_dir_flag; reversal = *flag == 0; backlash = ms.az_backlash; pulse = AZ_PULSE; after = 1; break;
        case AZ_CCW: flag = &ms.az_dir_flag; reversal = *flag != 0; backlash = ms.az_backlash; pulse = AZ_PULSE; after = 0; break;
        case ALT_UP: flag = &ms.alt_dir_flag; reversal = *flag == 0; backlash = ms.alt_backlash; pulse = ALT_PULSE; after = 1; break;
        case ALT_DOWN: flag = &ms.alt_dir_flag; reversal = *flag != 0; backlash = ms.alt_backlash; pulse = ALT_PULSE; after = 0; break;
        default: return;
    }
    if (!reversal) return;
    int n = backlash;
    if (n > 256) {
        send_code(COARSE);
        send_code(pulse);
        n -= 256;
    }
    send_code(FINE);
    send_code_repeat(pulse, n);
    *flag = after;
    send_code(ms.pan_size);
    ms.last_drive_code = dir;
}
