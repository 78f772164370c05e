/*
 * Looks about once a second at whether the telescope points within the Sun's circle, and shows or
 * sounds it. sun_watch_work gets the angles, then draws or beeps as sun_watch_step decides from
 * the state kept in SunWatch.
 */
#include "align/sun_watch.h"

#include <cmath>

#include "platform/sound.h"
#include "screen/screen.h"
#include "sky/sun_guard.h"
#include "state/mount_state.h"

SunWatchStep sun_watch_step(SunWatch& w, bool near, bool panel, unsigned long clears, double now) {
    SunWatchStep s;
    if (near && !w.near) w.last_beep = -1e9;  // a beep as soon as it comes in
    w.near = near;
    if (panel) {
        s.draw = !w.drawn || w.drawn_clears != clears || w.drawn_near != near;
        if (s.draw) {
            w.drawn = true;
            w.drawn_clears = clears;
            w.drawn_near = near;
        }
        return s;
    }
    if (near && !(now - w.last_beep < SUN_WARNING_BEEP_S && now >= w.last_beep)) {
        s.beep = true;
        w.last_beep = now;
    }
    return s;
}

int sun_watch_work(SunWatch& w, const Calibration& cal, const Axes& axes, const MountFrame& frame, double now) {
    if (!frame.is_aligned) return -1;
    // The lower bound guards against a time that runs back: with next_look at 11, a now of 9 or
    // less looks at once instead of waiting.
    if (w.next_look >= 0 && now < w.next_look && now > w.next_look - 2)
        return static_cast<int>(std::ceil((w.next_look - now) * 1000));
    w.next_look = now + 1;
    const bool near = near_sun(sun_now(frame), cal.DSAL * axes.alt_steps, cal.DSA * axes.az_steps);
    const SunWatchStep s = sun_watch_step(w, near, panel_shown(), screen_clears(), now);
    if (s.draw) draw_sun_field(near);
    if (s.beep) beep_440();
    return 1000;
}
