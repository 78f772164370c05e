// The Sun, the Moon and the planets as goto targets: the site their places
// are worked out for, whether one can be asked for now, what the catalog
// panel shows of it, and its place for the goto and tracking at a moment.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "align/sky_search.h"
#include "sky/bodies.h"
#include "sky/site.h"
#include "state/target.h"


// Why the body cannot be a target now, or "" when it can: a PC clock
// outside the program's dated sky (2020 to 2100), and the Moon with no
// site known.
std::string body_refusal(Body b, const Site& site, double jd_utc);

// What the catalog panel shows of the body now: "Moon", "Sun" or "Planet"
// as its catalog, its name, its size (and the lit fraction of the Moon,
// Mercury and Venus) where the constellation goes, its magnitude, and
// "below horizon" with the next rise (UTC) as its description when it is
// not up; the place of the date, rounded, as the panel's RA and Dec.
CatalogObject body_panel(Body b, double jd_utc, const Site& site);

// The body as a target named now (its place through the road's frame of now).
Target body_target(Body b, double jd_utc, const Site& site);

// A body's target with its place at jd_utc for the site, through the
// road's frame f; any other target as it is.
Target target_at(const Target& t, const SkyFrame& f, const Site& site, double jd_utc);

// The body a target is, if it is one.
std::optional<Body> target_body(const Target& t);

// A planetarium's goto (J2000, through the road's frame f) taken as a body:
// within MOON_MATCH_DEG of the Moon's topocentric place (a client may send
// the geocentric Moon, up to a degree away), or within PLANET_MATCH_DEG of
// a planet's. Never the Sun (its goto is refused).
constexpr double MOON_MATCH_DEG = 1.5;
constexpr double PLANET_MATCH_DEG = 1.0 / 60;
std::optional<Body> body_at_place(const SkyFrame& f, double ra_hours, double dec_deg, const Site& site);

// The Sun, the Moon and the planets as objects of the search's index, in
// sky/bodies' order: each placed for *site at the date asked (the caller
// keeps the site of now there); no place (NaN) for a date outside the
// dated sky. Their magnitudes are the caller's to set, as they change.
std::vector<SkyObject> searchable_bodies(std::shared_ptr<const Site> site);
