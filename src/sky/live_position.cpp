#include "sky/live_position.h"

#include "state/position_feed.h"
#include "platform/clock.h"
#include "state/mount_state.h"
#include "sky/lst_clock.h"

void publish_slew_position(double alt_steps, double az_steps) {
    PositionSnapshot s;
    s.aligned = ms.is_aligned != 0;
    s.latitude_deg = ms.latitude_deg;
    s.alt_deg = ms.DSAL * alt_steps;
    s.az_deg = ms.DSA * az_steps;
    s.lst_hours = clock_lst_reading();
    s.boot_seconds = system_clock().boot_seconds();
    s.lst_rate = lst_clock_rate();
    s.tracking = ms.tracking != 0;
    post_position(s);
}

void publish_position() { publish_slew_position(ms.alt_steps, ms.az_steps); }
