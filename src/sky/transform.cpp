#include "sky/transform.h"

#include <cmath>

#include "state/mount_state.h"
#include "sky/angles.h"

void transform_pure(double a_deg, double b_deg, double lat_deg, double& out1, double& out2) {
    double phi = lat_deg * DEG_TO_RAD;
    double a = a_deg * DEG_TO_RAD;
    double b = b_deg * DEG_TO_RAD;
    double s = std::cos(b) * std::cos(a) * std::cos(phi) + std::sin(b) * std::sin(phi);
    // Rounding can carry s a hair past +-1 at the zenith or the pole.
    double o1 = std::asin(s > 1 ? 1 : (s < -1 ? -1 : s));
    double d = std::cos(o1) * std::cos(phi);
    if (d < 1e-10) d = 1e-10;
    double q = (std::sin(b) - s * std::sin(phi)) / d;
    if (q < -1)
        q = -1;
    else if (q > 1)
        q = 1;
    double o2 = std::acos(q);
    if (std::sin(a) > 0) o2 = FULL_TURN_RAD - o2;
    out2 = o2 * RAD_TO_DEG;
    out1 = o1 * RAD_TO_DEG;
}

Horizontal radec_to_altaz(double ra_hours, double dec_deg, double lst_hours, double latitude_deg) {
    Horizontal h;
    // Only a negative hour angle is folded: one of 24 hours or more stays.
    h.hour_angle_hours = wrap_once(lst_hours - ra_hours, 24, 0, NO_BOUND);
    transform_pure(h.hour_angle_hours * 15, dec_deg, latitude_deg, h.alt_deg, h.az_deg);
    return h;
}

Equatorial altaz_to_radec(double alt_deg, double az_deg, double lst_hours, double latitude_deg) {
    Equatorial e;
    transform_pure(az_deg, alt_deg, latitude_deg, e.dec_deg, e.hour_angle_deg);
    e.hour_angle_hours = e.hour_angle_deg * (1.0 / 15);
    double r = lst_hours - e.hour_angle_hours;
    // A far-out sidereal time would make the fold below run (nearly) for
    // ever; bring it within a day first. Normal values never get here.
    if (std::isfinite(r) && std::fabs(r) > 240) r = std::fmod(r, 24) + 0.0;
    // Both ends kept: an RA of exactly 24 hours stays 24.
    if (std::isfinite(r)) r = wrap_loop(r, 24, 0, 24);
    e.ra_hours = r;
    return e;
}
