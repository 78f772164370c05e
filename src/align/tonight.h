// The main menu's ways to tonight's sky once aligned: the search by name
// ("/"), the tour's screen ("o"), the tour's next and previous object
// ("." and ","), and the user's horizon, which a goto behind it warns of.
// Each way that names an object returns it as a target (the caller starts
// the slew) and puts it on the catalog panel.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "align/horizon.h"
#include "align/sky_search.h"
#include "align/tour.h"
#include "sky/bodies.h"
#include "state/mount_state.h"
#include "state/target.h"

// What the main loop keeps for the night: the index, the horizon, and the
// tour with where it stands.
struct Tonight {
    bool indexed = false;
    SkyIndex index;
    std::vector<std::string> index_problems;
    Horizon horizon;
    bool settings_read = false;
    TourSettings settings;
    std::vector<size_t> tour;   // objects of the index, in the tour's order
    int at = -1;                // the tour's object last gone to, -1 before the first
    std::vector<size_t> seen;   // objects the tour went to tonight, left out when it is made again
    // The site the bodies of the index are placed for, set each time the
    // search or the tour looks at the sky (shared with their place_on).
    std::shared_ptr<Site> body_site = std::make_shared<Site>();
};

// HORIZON.TXT from the working folder and the index of the catalogs and
// stars; the lines that could not be read are shown (waiting for Return).
// The main loop calls it as it starts, so that no search waits for the
// index.
void prepare_tonight(Tonight& tonight);

// The search's list for a line, as the console lists it: the first rows
// of the matches, best first, each with where it stands now ("69 E",
// "below horizon", "70 behind horizon"); the status says why there is none.
struct FoundRow {
    size_t object = 0;  // in tonight's index
    std::string where;
};
struct FoundList {
    SearchStatus status = SearchStatus::EMPTY;
    std::vector<FoundRow> rows;
    size_t total = 0;  // matches in all, shown or not
};
// Reads: the latitude and the sidereal clock (frame's lst_hours is the
// clock's reading).
FoundList find_by_name(Tonight& tonight, MountFrame& frame, std::string_view line);
// The goto to an object of the index, as the search's choice makes it: on
// the catalog panel, a body as the direct goto names it (refused with its
// reason), the Sun unconfirmed. Nothing for an object the index lacks.
// Writes: night's shown_object, ra_hours and dec_deg.
std::optional<Target> go_to_found(Tonight& tonight, MountFrame& frame, Night& night, size_t object);

// The search: a line, the list of what matches, a choice.
// Reads: the latitude and the sidereal clock (the altitudes now; frame's
// lst_hours is the clock's reading). Writes: night's shown_object, ra_hours
// and dec_deg (the object chosen, for the panel).
std::optional<Target> search_by_name(Tonight& tonight, MountFrame& frame, Night& night);

// The tour's screen: its settings (kept in VX54.INI) and its list, made
// again from now each time it opens. Enter goes to the first object.
// Reads and writes as search_by_name.
std::optional<Target> tour_screen(Tonight& tonight, MountFrame& frame, Night& night);

// The tour's next (step 1) or previous (step -1) object; one that has gone
// below the tour's lowest altitude or behind the horizon since is passed
// over. Without a tour, or at its end, says so on row 15 of the menu.
std::optional<Target> tour_step(Tonight& tonight, int step, MountFrame& frame, Night& night);

// Before a goto named at the keyboard: a target behind the user's horizon
// (but above the mathematical one, where the goto would refuse it anyway)
// is told, "behind your horizon", and the user says whether to go on.
// True to slew.
// Reads: as check_goto.
bool horizon_lets_slew(const Tonight& tonight, const Calibration& cal, const Axes& axes, MountFrame& frame,
                       const Target& target);
