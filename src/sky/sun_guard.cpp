/*
 * Finds the Sun's place in the mount's angles and tells whether a direction lies too close to it.
 * The Sun takes the same road as a target, so both sides of the comparison are in the same frame.
 */
#include "sky/sun_guard.h"

#include <cmath>

#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/site.h"
#include "sky/time_scales.h"
#include "state/mount_state.h"

SunOnMount sun_on_mount(const SkyFrame& f, double lst_hours, double latitude_deg, const Site& site) {
    SunOnMount s;
    // The default result has guarding false, so near_sun is then false for every direction.
    if (!sky_date_usable(f.jd_utc)) return s;
    const Equatorial e = body_road_place(f, Body::sun, site);
    const Horizontal h = sky_to_mount(f, e.ra_hours, e.dec_deg, lst_hours, latitude_deg);
    s.alt_deg = h.alt_deg;
    s.az_deg = h.az_deg;
    s.guarding = h.alt_deg > SUN_GUARD_LOWEST_SUN_ALT_DEG;
    return s;
}

SunOnMount sun_now(const MountFrame& m) {
    if (!m.is_aligned) return {};
    const double lst = clock_lst_exact(m);
    const SkyFrame& f = current_sky_frame();
    return sun_on_mount(f, lst, m.latitude_deg, observer_site(m, f.jd_utc, lst));
}

double mount_apart_deg(double alt1, double az1, double alt2, double az2) {
    constexpr double rad = 3.14159265358979323846 / 180;
    // The haversine form stays accurate for small separations. Example: two places at altitude 60
    // and 20 degrees apart in azimuth are about 10 degrees apart.
    const double s_alt = std::sin((alt2 - alt1) * rad / 2), s_az = std::sin((az2 - az1) * rad / 2);
    const double hav = s_alt * s_alt + std::cos(alt1 * rad) * std::cos(alt2 * rad) * s_az * s_az;
    // Rounding can lift hav just above 1 for opposite places, where asin would give not a number.
    return 2 * std::asin(std::sqrt(std::fmin(1.0, hav))) / rad;
}

bool near_sun(const SunOnMount& sun, double alt_deg, double az_deg) {
    return sun.guarding && mount_apart_deg(sun.alt_deg, sun.az_deg, alt_deg, az_deg) < SUN_GUARD_DEG;
}
