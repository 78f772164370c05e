#include "sky/refraction.h"

#include <algorithm>
#include <cmath>
#include <erfa.h>

namespace {
constexpr double PI = 3.14159265358979323846;
constexpr double D2R = PI / 180;
// The blend runs from Bennett's formula at BLEND_LOW to ERFA's at
// BLEND_HIGH (degrees of observed altitude).
constexpr double BLEND_LOW = 5, BLEND_HIGH = 15;
// Bennett's formula holds for 1010 hPa and 10 degrees Celsius.
constexpr double BENNETT_HPA = 1010, BENNETT_KELVIN = 283;
constexpr double HUMIDITY = 0.5, WAVELENGTH_UM = 0.55;

double two_term_deg(const Refraction& r, double h) {
    const double t = std::tan((90 - h) * D2R);
    return (r.refa_rad * t + r.refb_rad * t * t * t) / D2R;
}

double bennett_deg(const Refraction& r, double h) {
    return r.low_scale / std::tan((h + 7.31 / (h + 4.4)) * D2R) / 60;
}
}  // namespace

Refraction standard_refraction(double pressure_hpa, double temperature_c) {
    Refraction r;
    if (!(pressure_hpa > 0) || !std::isfinite(pressure_hpa) || !std::isfinite(temperature_c)) return r;
    // ERFA's own limits, so that the two formulas agree on the air.
    const double p = std::min(pressure_hpa, 10000.0);
    const double t = std::clamp(temperature_c, -150.0, 200.0);
    eraRefco(p, t, HUMIDITY, WAVELENGTH_UM, &r.refa_rad, &r.refb_rad);
    r.low_scale = (p / BENNETT_HPA) * (BENNETT_KELVIN / (273.15 + t));
    r.on = true;
    return r;
}

double refraction_deg(const Refraction& r, double observed_alt_deg) {
    if (!r.on || !(observed_alt_deg == observed_alt_deg)) return 0;
    const double h = std::clamp(observed_alt_deg, 0.0, 90.0);
    if (h >= BLEND_HIGH) return two_term_deg(r, h);
    if (h <= BLEND_LOW) return bennett_deg(r, h);
    const double x = (h - BLEND_LOW) / (BLEND_HIGH - BLEND_LOW);
    const double w = x * x * (3 - 2 * x);  // smoothstep: no kink at either end
    return w * two_term_deg(r, h) + (1 - w) * bennett_deg(r, h);
}

double observed_altitude(const Refraction& r, double geometric_alt_deg) {
    if (!r.on || !std::isfinite(geometric_alt_deg)) return geometric_alt_deg;
    // The lift changes by well under a degree per degree, so the fixed
    // point converges; near the horizon it takes a dozen rounds.
    double h = geometric_alt_deg + refraction_deg(r, geometric_alt_deg);
    for (int i = 0; i < 40; ++i) {
        const double next = geometric_alt_deg + refraction_deg(r, h);
        const bool done = std::fabs(next - h) < 1e-10;
        h = next;
        if (done) break;
    }
    return h;
}

double geometric_altitude(const Refraction& r, double observed_alt_deg) {
    return observed_alt_deg - refraction_deg(r, observed_alt_deg);
}
