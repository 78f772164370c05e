/*
 * Follows a planned slew pulse by pulse to see whether it enters the Sun's circle, and asks the
 * user before one that does. sun_path_agreed places the target for now, has check_goto judge it,
 * plans the move from the counters and hands the plan to path_near_sun, which turns steps into
 * mount angles. Each stage that finds nothing to ask about answers true at once.
 */
#include "align/sun_path.h"

#include <algorithm>
#include <cmath>

#include "align/body_goto.h"
#include "align/goto_slew.h"
#include "console/keyboard.h"
#include "platform/sound.h"
#include "screen/screen.h"
#include "sky/pointing.h"
#include "sky/site.h"
#include "sky/lst_clock.h"
#include "sky/time_scales.h"
#include "state/mount_state.h"

bool path_near_sun(const SlewPlan& plan, double start_alt_deg, double start_az_deg, double DSAL, double DSA,
                   const SunOnMount& sun) {
    if (!sun.guarding) return false;
    // A slew that starts inside the circle (from the Sun, filter fitted)
    // counts only if it comes back in once out.
    bool out = false;
    // out stays set once a point lies outside, so the points must be tested in the order of
    // travel: inside, outside, inside gives false, false, true.
    auto inside = [&](double alt, double az) {
        const bool in = near_sun(sun, alt, az);
        out = out || !in;
        return in && out;
    };
    const double alt_sign = plan.alt.steps > 0 ? 1 : -1, az_sign = plan.az.steps > 0 ? 1 : -1;
    const long na = plan.alt.moves ? plan.alt.coarse_pulses : 0, nz = plan.az.moves ? plan.az.coarse_pulses : 0;
    double alt = start_alt_deg, az = start_az_deg;
    // The coarse pulses, both axes in turn.
    for (long k = 0; k <= std::max(na, nz); ++k) {
        // std::min stops the axis with fewer coarse pulses at its own end while the other goes on:
        // with na 2 and nz 5, the altitude stays 512 steps from its start from k = 2 on.
        alt = start_alt_deg + alt_sign * static_cast<double>(std::min(k, na)) * COARSE_STEPS * DSAL;
        az = start_az_deg + az_sign * static_cast<double>(std::min(k, nz)) * COARSE_STEPS * DSA;
        if (inside(alt, az)) return true;
    }
    // Then the fine ones: the altitude's, then the azimuth's, each under
    // 256 steps; looked at every 16.
    const long fa = plan.alt.moves ? plan.alt.fine_pulses : 0, fz = plan.az.moves ? plan.az.fine_pulses : 0;
    for (long i = 0; i <= fa; i += 16)
        if (inside(alt + alt_sign * static_cast<double>(i) * DSAL, az)) return true;
    alt += alt_sign * static_cast<double>(fa) * DSAL;
    for (long i = 0; i <= fz; i += 16)
        if (inside(alt, az + az_sign * static_cast<double>(i) * DSA)) return true;
    // The steps of 16 can miss the end: 40 fine pulses are looked at after 0, 16 and 32, so the
    // last point is tested here.
    return inside(alt, az + az_sign * static_cast<double>(fz) * DSA);
}

bool sun_path_agreed(const Calibration& cal, const Axes& axes, MountFrame& frame, const Target& named) {
    if (named.sun_confirmed || !frame.is_aligned) return true;
    const double lst = clock_lst_exact(frame);
    const double jd = clock_julian_date();
    const Target target = target_at(named, current_sky_frame(), observer_site(frame, jd, lst), jd);
    const SlewOutcome o = check_goto(cal, axes, frame, target, false);
    if (!o.done()) return true;
    const std::optional<SlewPlan> plan = plan_from_counters(cal, axes, frame, o.alt_deg, o.az_deg);
    if (!plan) return true;
    if (!path_near_sun(*plan, cal.DSAL * axes.alt_steps, cal.DSA * axes.az_steps, cal.DSAL, cal.DSA, sun_now(frame)))
        return true;
    beep_440();
    clear_screen();
    cprint("The slew passes within 15 degrees of the Sun on its way there.\n"
           "Slew anyway? (y/n)");
    const int a = read_reply_byte(false);
    return a == 'y' || a == 'Y';
}
