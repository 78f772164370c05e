// Tonight's tour: the objects worth a look now, and the route through
// them. Pure: the places come in as a function of time, the settings as
// text; nothing here reads the clock, a file or the record.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "align/horizon.h"
#include "align/sky_search.h"
#include "sky/transform.h"

// What a tour takes, kept in VX54.INI, section [Tour]:
//   MIN_ALT_DEG  the lowest altitude (0 to 80 degrees, default 20)
//   MAG_LIMIT    the faintest magnitude (-2 to 16, default 9)
//   KINDS        letters of the kinds taken: G galaxies, C clusters,
//                N nebulae, S stars, B bodies (default GCNB)
//   LIST         sky (the sky tonight), file (TOUR.TXT in its own order)
//                or file-routed (TOUR.TXT on a route)
struct TourSettings {
    double min_alt_deg = 20;
    double mag_limit = 9;
    unsigned kinds = KIND_GALAXY | KIND_CLUSTER | KIND_NEBULA | KIND_BODY;
    enum class List { SKY, FILE, FILE_ROUTED } list = List::SKY;
};
constexpr double TOUR_MIN_ALT_LOW = 0, TOUR_MIN_ALT_HIGH = 80;
constexpr double TOUR_MAG_LOW = -2, TOUR_MAG_HIGH = 16;
// The most objects a tour of the sky takes: the brightest (five hours at
// TOUR_MINUTES_PER_OBJECT).
constexpr size_t TOUR_MAX_OBJECTS = 60;
// The time the route allows for each object, slew and look together.
constexpr double TOUR_MINUTES_PER_OBJECT = 5;

// The settings of the INI text; a value it does not take leaves the
// default and is told in problem (empty when all were taken).
TourSettings tour_settings_from(const std::string& ini_text, std::string& problem);
// The INI text with the four keys set (everything else kept).
std::string with_tour_settings(const std::string& ini_text, const TourSettings& s);
// "GCNB" for the kinds, and back (letters of any case; false for another).
std::string kind_letters(unsigned kinds);
bool parse_kind_letters(const std::string& text, unsigned& kinds);

// An item of a route: where it stands at a time (minutes from the start of
// the tour; the mount's altitude and azimuth, its hour angle).
using PlaceAt = std::function<Horizontal(size_t item, double minutes)>;

// The order of the items (their declinations given, J2000 degrees) as a
// route, starting now: the western items that set soonest first, then
// sweeping east, so that the telescope moves little between them and
// nothing goes below min_alt_deg or behind the horizon before its turn
// (when some must, as few as can be; one that goes down whatever the order
// is put where it costs the least slewing). Item k of the order is looked
// at k * minutes_per_object minutes from now, and the leg to it slews from
// item k-1, both where they stand then.
std::vector<size_t> route_order(const std::vector<double>& dec_deg, const PlaceAt& place, double minutes_per_object,
                                double min_alt_deg, const Horizon& horizon);

// A leg's slew angle: the larger of the two axis moves (degrees; the
// azimuth the short way round).
double leg_angle(const Horizontal& from, const Horizontal& to);

// The objects of the index a tour of the sky takes: of the chosen kinds,
// a magnitude known and at most the limit, at least min_alt_deg high now
// and not behind the horizon, never the Sun; the brightest TOUR_MAX_OBJECTS of them.
// found tells how many there were before that cut.
std::vector<size_t> select_tour(const SkyIndex& index, const TourSettings& s, const Horizon& horizon,
                                const std::function<Horizontal(size_t object)>& place_now, size_t& found);

// TOUR.TXT: one name or catalog entry a line, "#" starting a comment. A
// line is taken when the search finds its object by a catalog number or
// its whole name, or finds one object only; each other line is one text
// in problems ("TOUR.TXT line 3: 'nebula' names 312 objects").
std::vector<size_t> resolve_tour_file(const SkyIndex& index, const std::string& text,
                                      std::vector<std::string>& problems);
