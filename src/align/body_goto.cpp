/*
 * Turns the Sun, the Moon and the planets into goto targets, panel entries and search results, and
 * finds the body behind a target or a bare position. Coordinates come from the body_road_place
 * functions under a sky frame. A body's target carries its number beside its place, so target_at
 * can work the place out again for a later moment, while other targets pass through unchanged.
 */
#include "align/body_goto.h"

#include <cmath>
#include <utility>

#include "console/text_format.h"
#include "sky/pointing.h"
#include "sky/time_scales.h"

// An empty string means no objection. The date is tested first, so a bad clock is reported ahead
// of an unknown site.
std::string body_refusal(Body b, const Site& site, double jd_utc) {
    if (!sky_date_usable(jd_utc))
        return "The Sun, the Moon and the planets need the PC's clock set to a date from 2020 to 2100.";
    if (b == Body::moon && !site.known) return "the Moon's place depends on where you are: align first";
    return {};
}

CatalogObject body_panel(Body b, double jd_utc, const Site& site) {
    const BodyPlace p = body_place(b, jd_utc, site);
    CatalogObject o;
    o.catalog = b == Body::moon ? "Moon" : b == Body::sun ? "Sun" : "Planet";
    o.name = body_name(b);
    const double d = p.diameter_arcsec;
    // From two arcminutes up the size is shown in arcminutes: 1800 gives 30.0', while 45 stays
    // 45.0".
    o.constellation = d >= 120 ? format_text("%.1f'", d / 60) : format_text("%.1f\"", d);
    if (b == Body::moon || b == Body::mercury || b == Body::venus)
        o.constellation += format_text(" %d%% lit", static_cast<int>(std::lround(p.illuminated * 100)));
    if (site.known && !body_up(b, jd_utc, site)) {
        const double rise = next_rise(b, jd_utc, site);
        if (std::isnan(rise)) {
            o.description = "below horizon, no rise in 2 days";
        } else {
            // Minutes of the UTC day, rounded.
            const double day_minutes = (rise - 0.5 - std::floor(rise - 0.5)) * 1440;
            // Julian days begin at noon, hence the half day taken off above: a fraction of .75
            // becomes .25, or 360 minutes, 06:00. The remainder turns a rounded 1440 into 00:00
            // instead of 24:00.
            const int m = static_cast<int>(std::lround(day_minutes)) % 1440;
            o.description = format_text("below horizon, rises %02d:%02d UTC", m / 60, m % 60);
        }
    }
    o.mag_tenths = static_cast<int>(std::lround(p.magnitude * 10));
    // J2000, as the panel shows every place.
    const Equatorial e = body_road_place(sky_frame(jd_utc, sky_settings()), b, site);
    o.ra_millihours = static_cast<int>(std::lround(e.ra_hours * 1000));
    o.dec_centideg = static_cast<int>(std::lround(e.dec_deg * 100));
    o.ra_hours = e.ra_hours;
    o.dec_deg = e.dec_deg;
    return o;
}

Target body_target(Body b, double jd_utc, const Site& site) {
    const Equatorial e = body_road_place(sky_frame(jd_utc, sky_settings()), b, site);
    return Target::body_at(static_cast<int>(b), e.ra_hours, e.dec_deg, body_panel(b, jd_utc, site));
}

// The range is checked before the cast, so a number outside the enum never becomes a Body.
std::optional<Body> target_body(const Target& t) {
    if (t.kind != Target::Kind::BODY || t.body < 0 || t.body >= BODY_COUNT) return std::nullopt;
    return static_cast<Body>(t.body);
}

// Only the coordinates change in the copy; the rest stays as it was when the target was made.
Target target_at(const Target& t, const SkyFrame& f, const Site& site, double jd_utc) {
    const std::optional<Body> b = target_body(t);
    if (!b) return t;
    Target out = t;
    const Equatorial e = body_road_place_at(f, *b, site, jd_utc);
    out.ra_hours = e.ra_hours;
    out.dec_deg = e.dec_deg;
    return out;
}

namespace {
// Haversine form, which stays precise at small separations. Right ascension may wrap: 23.99 h
// against 0.01 h gives a half-angle of 179.85 degrees, whose squared sine equals that of 0.15. The
// cap keeps rounding from pushing asin out of its domain.
double apart_deg(double ra1, double dec1, double ra2, double dec2) {
    constexpr double k = 3.14159265358979323846 / 180;
    const double s_dec = std::sin((dec2 - dec1) * k / 2), s_ra = std::sin((ra2 - ra1) * 15 * k / 2);
    const double hav = s_dec * s_dec + std::cos(dec1 * k) * std::cos(dec2 * k) * s_ra * s_ra;
    return 2 * std::asin(std::sqrt(std::fmin(1.0, hav))) / k;
}
}  // namespace

// The first body within its limit wins, in ALL_BODIES order, even if a later one is nearer.
std::optional<Body> body_at_place(const SkyFrame& f, double ra_hours, double dec_deg, const Site& site) {
    if (!sky_date_usable(f.jd_utc) || !std::isfinite(ra_hours) || !std::isfinite(dec_deg)) return std::nullopt;
    for (Body b : ALL_BODIES) {
        if (b == Body::sun || (b == Body::moon && !site.known)) continue;
        const Equatorial e = body_road_place(f, b, site);
        if (apart_deg(e.ra_hours, e.dec_deg, ra_hours, dec_deg) <= (b == Body::moon ? MOON_MATCH_DEG : PLANET_MATCH_DEG))
            return b;
    }
    return std::nullopt;
}

std::vector<SkyObject> searchable_bodies(std::shared_ptr<const Site> site) {
    std::vector<SkyObject> out;
    for (Body b : ALL_BODIES) {
        const char* type = b == Body::sun ? "Sun" : b == Body::moon ? "Moon" : "Planet";
        // The callback shares ownership of the site and reads it at each call, so later changes to
        // it count. The pointer must not be null.
        out.push_back(body_object(static_cast<int>(b), body_name(b), type, b == Body::sun,
                                  [b, site](double jd, double& ra, double& dec) {
                                      if (!sky_date_usable(jd)) {
                                          ra = dec = NAN;
                                          return;
                                      }
                                      const Equatorial e = body_road_place(sky_frame(jd, sky_settings()), b, *site);
                                      ra = e.ra_hours;
                                      dec = e.dec_deg;
                                  }));
    }
    return out;
}
