/*
 * Computes where a solar-system body stands for an observer, and from that its brightness, size,
 * altitude and next rise. body_place does the main work: it takes a geocentric vector with light
 * time, turns it to the axes of the date, subtracts the observer and reads direction and distance
 * from what is left. The altitude, the rise search and the J2000 conversion all start from that
 * result. No state is kept between calls, so each altitude asked for costs a full place
 * computation.
 */
#include "sky/bodies.h"

#include <erfa.h>
#include <erfam.h>
#include <libnova/libnova.h>

#include <cctype>
#include <cmath>

#include "sky/pointing.h"
#include "sky/time_scales.h"

namespace {
// Turns au into light time in days, and au/day into a fraction of light speed: 1 au takes 1 /
// 173.14 = 0.00578 day, about 499 s.
constexpr double C_AU_PER_DAY = 173.1446326846693;
constexpr double AU_M = 1.495978707e11;
constexpr double AU_KM = AU_M / 1000;
constexpr double KM_PER_ARCSEC_AT_AU = AU_KM / ERFA_DR2AS;  // km that subtend 1" at 1 au
// VSOP87's ecliptic of J2000 to the mean equator of J2000.
constexpr double VSOP87_OBLIQUITY_RAD = 84381.40928 * ERFA_DAS2R;

struct BodyFacts {
    const char* name;
    double radius_km;  // equatorial
};
// Indexed by the value of Body, so the rows must stay in the enum's order.
constexpr BodyFacts FACTS[BODY_COUNT] = {
    {"Sun", 696000},     {"Moon", 1737.4},   {"Mercury", 2439.7}, {"Venus", 6051.8},   {"Mars", 3396.2},
    {"Jupiter", 71492},  {"Saturn", 60268},  {"Uranus", 25559},   {"Neptune", 24764},
};

int index_of(Body b) { return static_cast<int>(b); }

using Vec = double[3];

// A planet's heliocentric place (au, ecliptic and equinox of J2000) at a TT
// Julian date, turned to the mean equator of J2000.
void planet_heliocentric(Body b, double jd_tt, double out[3]) {
    ln_helio_posn h{};
    switch (b) {
        case Body::mercury: ln_get_mercury_helio_coords(jd_tt, &h); break;
        case Body::venus: ln_get_venus_helio_coords(jd_tt, &h); break;
        case Body::mars: ln_get_mars_helio_coords(jd_tt, &h); break;
        case Body::jupiter: ln_get_jupiter_helio_coords(jd_tt, &h); break;
        case Body::saturn: ln_get_saturn_helio_coords(jd_tt, &h); break;
        case Body::uranus: ln_get_uranus_helio_coords(jd_tt, &h); break;
        case Body::neptune: ln_get_neptune_helio_coords(jd_tt, &h); break;
        // The Sun is the origin of these coordinates; body_place doesn't call this for the Sun or
        // the Moon.
        default: out[0] = out[1] = out[2] = 0; return;
    }
    const double l = h.L * ERFA_DD2R, bb = h.B * ERFA_DD2R;
    const double x = h.R * std::cos(bb) * std::cos(l), y = h.R * std::cos(bb) * std::sin(l), z = h.R * std::sin(bb);
    const double ce = std::cos(VSOP87_OBLIQUITY_RAD), se = std::sin(VSOP87_OBLIQUITY_RAD);
    // A turn about the x axis, which points to the equinox shared by ecliptic and equator, so x
    // stays as it is.
    out[0] = x;
    out[1] = y * ce - z * se;
    out[2] = y * se + z * ce;
}

// The observer's geocentric place in the true equator and equinox of the
// date (au): WGS84 turned by the Greenwich apparent sidereal time (polar
// motion left out: metres).
void observer_of_date(const Site& site, double jd_utc, double out[3]) {
    // Zero is set first, so an unknown site, or one eraGd2gc rejects, takes nothing off and the
    // place stays geocentric.
    out[0] = out[1] = out[2] = 0;
    if (!site.known) return;
    double xyz[3];
    if (eraGd2gc(1, site.longitude_deg * ERFA_DD2R, site.latitude_deg * ERFA_DD2R, site.height_m, xyz) != 0) return;
    const double gast = greenwich_apparent_sidereal_hours(jd_utc) * (ERFA_D2PI / 24);
    const double c = std::cos(gast), s = std::sin(gast);
    out[0] = (c * xyz[0] - s * xyz[1]) / AU_M;
    out[1] = (s * xyz[0] + c * xyz[1]) / AU_M;
    out[2] = xyz[2] / AU_M;
}

// r_au is the distance from the Sun, delta_au from the observer. Jupiter at 5.2 and 4.2 au has d5
// = 5 * log10(21.84) = 6.70, so about -2.70 at phase 0.
double magnitude_of(Body b, double r_au, double delta_au, double phase_deg) {
    const double i = phase_deg;
    const double d5 = 5 * std::log10(r_au * delta_au);
    switch (b) {
        case Body::sun: return -26.74 + 5 * std::log10(delta_au);
        case Body::moon: {
            // The full Moon's -12.73 at its mean distance, fainter with phase.
            const double mean = 384400 / AU_KM;
            // At the mean distance and a phase angle of 90 degrees: -12.73 + 2.34 + 0.26 = -10.13.
            return -12.73 + 0.026 * i + 4e-9 * i * i * i * i + 5 * std::log10(delta_au / mean);
        }
        case Body::mercury: return -0.42 + d5 + 0.0380 * i - 0.000273 * i * i + 0.000002 * i * i * i;
        case Body::venus: return -4.40 + d5 + 0.0009 * i + 0.000239 * i * i - 0.00000065 * i * i * i;
        case Body::mars: return -1.52 + d5 + 0.016 * i;
        case Body::jupiter: return -9.40 + d5 + 0.005 * i;
        case Body::saturn: return -8.88 + d5;
        case Body::uranus: return -7.19 + d5;
        case Body::neptune: return -6.87 + d5;
    }
    return 0;
}

double norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
}  // namespace

const char* body_name(Body b) { return FACTS[index_of(b)].name; }

std::optional<Body> body_named(const std::string& word) {
    for (Body b : ALL_BODIES) {
        const std::string name = body_name(b);
        // Equal lengths keep word[i] in range below, and an empty word matches no body.
        if (name.size() != word.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(word[i]));
        if (same) return b;
    }
    return std::nullopt;
}

bool is_planet(Body b) { return b != Body::sun && b != Body::moon; }

BodyPlace body_place(Body b, double jd_utc, const Site& site) {
    BodyPlace p;
    // Only the place and distance become NaN; the other fields keep their defaults.
    if (!std::isfinite(jd_utc)) {
        p.ra_hours = p.dec_deg = p.distance_au = NAN;
        return p;
    }
    const TtDate tt = tt_of_utc(jd_utc);
    const double jd_tt = tt.jd1 + tt.jd2;
    double pvh[2][3], pvb[2][3];
    eraEpv00(tt.jd1, tt.jd2, pvh, pvb);  // the Earth, heliocentric and barycentric (au, au/day)

    double geo[3];     // geocentric, GCRS axes (au)
    double sun_r = 0;  // the body's distance from the Sun (au)
    if (b == Body::moon) {
        double pv[2][3];
        eraMoon98(tt.jd1, tt.jd2, pv);
        // Light time: where the Moon was, relative to the Earth, when the
        // light left it (about 1.3 s).
        const double tau = norm(pv[0]) / C_AU_PER_DAY;
        for (int k = 0; k < 3; ++k) geo[k] = pv[0][k] - pv[1][k] * tau;
        double h[3];
        for (int k = 0; k < 3; ++k) h[k] = pvh[0][k] + geo[k];
        sun_r = norm(h);
    } else {
        double helio[3] = {0, 0, 0};
        if (b != Body::sun) {
            // Light time, by iteration: the body where it was when the light left it.
            double tau = 0;
            // The first pass has tau = 0 and gives the geometric distance; the later passes refine
            // the moment the light left.
            for (int it = 0; it < 3; ++it) {
                planet_heliocentric(b, jd_tt - tau, helio);
                double g[3];
                for (int k = 0; k < 3; ++k) g[k] = helio[k] - pvh[0][k];
                tau = norm(g) / C_AU_PER_DAY;
            }
        }
        // For the Sun helio is still zero, so this is the Earth's heliocentric vector reversed,
        // and sun_r becomes 0.
        for (int k = 0; k < 3; ++k) geo[k] = helio[k] - pvh[0][k];
        sun_r = norm(helio);
        // The annual aberration, for the Earth's barycentric velocity.
        const double dist = norm(geo);
        double unit[3], v[3], ppr[3];
        for (int k = 0; k < 3; ++k) {
            unit[k] = geo[k] / dist;
            v[k] = pvb[1][k] / C_AU_PER_DAY;
        }
        // eraAb wants the velocity in units of light speed and this reciprocal Lorentz factor. It
        // returns a direction, so the distance is multiplied back in afterwards.
        const double bm1 = std::sqrt(1 - (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        eraAb(unit, v, norm(pvh[0]), bm1, ppr);
        for (int k = 0; k < 3; ++k) geo[k] = ppr[k] * dist;
    }

    // To the true equator and equinox of the date, then from the observer.
    double rnpb[3][3], date[3], obs[3], topo[3];
    eraPnm06a(tt.jd1, tt.jd2, rnpb);
    eraRxp(rnpb, geo, date);
    observer_of_date(site, jd_utc, obs);
    // Both vectors must be in the axes of the date here, which is why geo is rotated before the
    // observer is subtracted.
    for (int k = 0; k < 3; ++k) topo[k] = date[k] - obs[k];
    double ra, dec;
    eraC2s(topo, &ra, &dec);
    p.ra_hours = eraAnp(ra) * (24 / ERFA_D2PI);
    // Rounding in the scaling can turn an angle just under a full turn into exactly 24.
    if (p.ra_hours >= 24) p.ra_hours -= 24;
    p.dec_deg = dec * ERFA_DR2D;
    p.distance_au = norm(topo);

    const double delta = p.distance_au;
    const double earth_sun = norm(pvh[0]);
    // Twice the radius gives the diameter: Jupiter's 142984 km / 725.27 is 197" at 1 au, or 39.4"
    // at 5 au.
    p.diameter_arcsec = 2 * FACTS[index_of(b)].radius_km / KM_PER_ARCSEC_AT_AU / delta;
    // The law of cosines gives the angle at the body; c = 0 means 90 degrees and half the disc
    // lit. The clamp keeps rounding from pushing acos out of its domain. The Sun must stay out,
    // since its sun_r of 0 would be a divisor.
    if (b != Body::sun) {
        // The phase angle, Sun - body - Earth.
        double c = (sun_r * sun_r + delta * delta - earth_sun * earth_sun) / (2 * sun_r * delta);
        c = std::fmax(-1.0, std::fmin(1.0, c));
        const double phase_deg = std::acos(c) * ERFA_DR2D;
        p.illuminated = (1 + c) / 2;
        p.magnitude = magnitude_of(b, sun_r, delta, phase_deg);
    } else {
        p.magnitude = magnitude_of(b, 1, delta, 0);
    }
    return p;
}

double body_altitude(Body b, double jd_utc, const Site& site) {
    const BodyPlace p = body_place(b, jd_utc, site);
    const double lst = lst_from_longitude(site.longitude_deg, jd_utc);
    return radec_to_altaz(p.ra_hours, p.dec_deg, lst, site.latitude_deg).alt_deg;
}

// These limits are compared with geometric altitudes, so refraction is counted here. The Sun's
// includes a fixed 16' semi-diameter, and planets count as points. The Moon's semi-diameter
// follows its distance: 1800" / 7200 = 0.25 degrees gives -0.8167.
double rise_altitude(Body b, double jd_utc, const Site& site) {
    if (b == Body::sun) return -0.8333;
    if (b != Body::moon) return -0.5667;
    return -0.5667 - body_place(b, jd_utc, site).diameter_arcsec / 7200;
}

bool body_up(Body b, double jd_utc, const Site& site) {
    return body_altitude(b, jd_utc, site) > rise_altitude(b, jd_utc, site);
}

double next_rise(Body b, double jd_utc, const Site& site) {
    if (!site.known || !std::isfinite(jd_utc)) return NAN;
    // Taken once for the starting moment and kept for the whole search, though the Moon's limit
    // shifts slightly with its distance.
    const double h0 = rise_altitude(b, jd_utc, site);
    constexpr double STEP = 10.0 / 1440;  // no body rises and sets within ten minutes
    double t0 = jd_utc, a0 = body_altitude(b, t0, site) - h0;
    for (double t1 = jd_utc + STEP; t1 <= jd_utc + 2; t1 += STEP) {
        const double a1 = body_altitude(b, t1, site) - h0;
        // Only a crossing from at or below the limit to above it counts, so a body already up must
        // set before its next rise is found.
        if (a0 <= 0 && a1 > 0) {
            double lo = t0, hi = t1;
            for (int i = 0; i < 20; ++i) {  // to a second or so
                const double mid = (lo + hi) / 2;
                (body_altitude(b, mid, site) - h0 > 0 ? hi : lo) = mid;
            }
            // hi only ever held moments tested above the limit, so the body is already up at the
            // time returned.
            return hi;
        }
        t0 = t1;
        a0 = a1;
    }
    return NAN;
}

Equatorial body_road_place(const SkyFrame& f, Body b, const Site& site) {
    return body_road_place_at(f, b, site, f.jd_utc);
}

Equatorial body_road_place_at(const SkyFrame& f, Body b, const Site& site, double jd_utc) {
    // jd_utc sets where the body is; f serves only to turn that place back to J2000.
    const BodyPlace p = body_place(b, jd_utc, site);
    Equatorial e{};
    apparent_to_j2000(f, p.ra_hours, p.dec_deg, e.ra_hours, e.dec_deg);
    return e;
}
