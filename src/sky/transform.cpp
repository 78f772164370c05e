#include "sky/transform.h"

#include <cmath>

#include "shell/mount_state.h"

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

void horizon_equator_transform() {
    double a = ms.xform_in_a, b = ms.xform_in_b;
    ms.latitude_rad = ms.latitude_deg * DEG_TO_RAD;
    ms.xform_in_a = a * DEG_TO_RAD;
    ms.xform_in_b = b * DEG_TO_RAD;
    transform_pure(a, b, ms.latitude_deg, ms.alt_deg, ms.az_deg);
}

void radec_to_altaz() {
    ms.hour_angle_hours = ms.lst_hours - ms.ra_hours;
    if (ms.hour_angle_hours < 0) ms.hour_angle_hours += 24;
    ms.xform_in_b = ms.dec_deg;
    ms.xform_in_a = ms.hour_angle_hours * 15;
    horizon_equator_transform();
}

void position_to_radec() {
    if (!ms.is_aligned) return;
    horizon_equator_transform();
    ms.dec_deg = ms.alt_deg;
    ms.hour_angle_hours = ms.az_deg * (1.0 / 15);
    double r = ms.lst_hours - ms.hour_angle_hours;
    // A far-out sidereal time would make the loops below run (nearly) for
    // ever; bring it within a few days first. Normal values never get here.
    if (std::isfinite(r) && std::fabs(r) > 240) r = std::fmod(r, 24) + 0.0;
    if (std::isfinite(r)) {
        while (r < 0) r += 24;
        while (r > 24) r -= 24;
    }
    ms.ra_hours = r;
}

void wrap_az_steps() {
    double n = ms.az_steps_per_rev;
    if (ms.az_steps > n) ms.az_steps -= n;
    if (ms.az_steps < 0) ms.az_steps += n;
}
