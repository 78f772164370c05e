#include "sky/live_position.h"

#include "state/position_feed.h"
#include "platform/clock.h"
#include "state/mount_state.h"
#include "sky/lst_clock.h"

void publish_slew_position(const Calibration& cal, const MountFrame& frame, const Night& night, double alt_steps,
                           double az_steps) {
    PositionSnapshot s;
    s.aligned = frame.is_aligned != 0;
    s.latitude_deg = frame.latitude_deg;
    s.alt_deg = cal.DSAL * alt_steps;
    s.az_deg = cal.DSA * az_steps;
    // The clock's exact value at this boot time, not its whole-second
    // reading: the link runs it on from here, and a reading up to a second
    // behind would put every RA it reports up to 15" low.
    s.lst_hours = clock_lst_exact(frame);
    s.boot_seconds = clock_boot_seconds();
    s.lst_rate = lst_clock_rate(frame);
    s.tracking = night.tracking != 0;
    post_position(s);
}

void publish_position(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night) {
    publish_slew_position(cal, frame, night, axes.alt_steps, axes.az_steps);
}
