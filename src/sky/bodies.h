// The Sun, the Moon and the planets: where each stands for an observer at
// a moment, as topocentric apparent places of the date (true equator and
// equinox), and what the catalog panel shows of it.
//
// The Moon is liberfa's eraMoon98 (geocentric, GCRS), with the light time
// of its motion relative to the Earth and no annual aberration (it shares
// the Earth's motion round the Sun). The planets are libnova's VSOP87
// series (heliocentric, ecliptic and equinox of J2000) with the light time,
// ERFA's aberration (eraAb) for the Earth's barycentric velocity
// (eraEpv00); the Sun is the Earth's heliocentric place turned round, with
// the aberration. Each is then rotated to the date by eraPnm06a (frame
// bias, precession, nutation) and the observer's place (WGS84, at the
// Greenwich apparent sidereal time) taken off: the parallax, up to a degree
// for the Moon. UT1 is taken as UTC and TT comes from the leap seconds, as
// everywhere in the program (sky/time_scales).
#pragma once

#include <optional>
#include <string>

#include "sky/transform.h"

struct SkyFrame;

enum class Body { sun, moon, mercury, venus, mars, jupiter, saturn, uranus, neptune };
constexpr int BODY_COUNT = 9;
constexpr Body ALL_BODIES[BODY_COUNT] = {Body::sun,  Body::moon,    Body::mercury, Body::venus,  Body::mars,
                                         Body::jupiter, Body::saturn, Body::uranus, Body::neptune};

// "Sun", "Moon", "Mercury", ... "Neptune".
const char* body_name(Body b);
// The body a word names, whatever its case ("moon", "JUPITER"); nothing for
// any other word.
std::optional<Body> body_named(const std::string& word);
bool is_planet(Body b);

// Where the observer stands. Unknown: the places are geocentric.
struct Site {
    bool known = false;
    double latitude_deg = 0;   // geodetic
    double longitude_deg = 0;  // east
    double height_m = 0;
};

struct BodyPlace {
    double ra_hours = 0;  // topocentric apparent, true equinox of the date, 0..24
    double dec_deg = 0;
    double distance_au = 0;      // from the observer
    double magnitude = 0;        // visual; Saturn's without its rings
    double diameter_arcsec = 0;  // apparent (the equatorial diameter)
    double illuminated = 1;      // the fraction of the disc lit, 0..1
};

// The place at a UTC Julian date. NaN places for a date that is not a number.
BodyPlace body_place(Body b, double jd_utc, const Site& site);

// The geometric altitude of the body's centre for the site (degrees).
double body_altitude(Body b, double jd_utc, const Site& site);

// The altitude at which the body's upper limb rises, with the standard
// refraction at the horizon (34'): -0.833 degrees for the Sun, -0.57 less
// the semi-diameter for the others.
double rise_altitude(Body b, double jd_utc, const Site& site);

// The next moment (UTC Julian date) after jd_utc when the body rises for the
// site, searched over two days; NaN when it does not rise in that time (or
// the site is unknown).
double next_rise(Body b, double jd_utc, const Site& site);

// Whether the body is above its rise altitude now.
bool body_up(Body b, double jd_utc, const Site& site);

// The J2000 place that the road (sky/pointing: the place of the date in
// the frame f) turns into the body's apparent place, so that a body enters
// the road as a place of the date and nothing is applied twice. With the
// apparent place off in f, the apparent place as it stands. The body's
// place is the one of f's moment.
Equatorial body_road_place(const SkyFrame& f, Body b, const Site& site);
// The same with the body's place at jd_utc, taken through f: a frame made
// a minute before does for the road's precession and nutation, but not for
// the Moon, which moves half an arcminute a minute against the stars.
Equatorial body_road_place_at(const SkyFrame& f, Body b, const Site& site, double jd_utc);
