/*
 * Finds objects by name and leads the user through a tour of what is up now, giving back a target
 * for the caller to slew to. Both ways share the index in Tonight, loaded once, and refer to
 * objects by their position in it. Each request takes a fresh SkyNow, which also renews the
 * bodies' site and magnitudes, so lists and targets belong to the moment. The tour screen remakes
 * the tour after each key that does not leave it; tour_step then walks the tour and records what
 * was visited. horizon_lets_slew is a separate question, asked about a finished target.
 */
#include "align/tonight.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "align/body_goto.h"
#include "align/goto_slew.h"
#include "calib/cal_files.h"
#include "console/keyboard.h"
#include "align/reference_stars.h"
#include "align/slew_menu.h"
#include "console/text_format.h"
#include "console/text_out.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/install_paths.h"
#include "platform/sound.h"
#include "screen/screen.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/site.h"
#include "sky/time_scales.h"
#include "state/mount_state.h"

namespace {

constexpr int LIST_ROWS = 15;       // matches shown at once
constexpr int TOUR_LIST_ROWS = 12;  // the tour's objects shown on its screen
constexpr int TOUR_NOTICE_ROW = 14; // the main menu's row for the tour's notes
constexpr double SIDEREAL_PER_SOLAR = 1.00273790935;

// Where the objects stand: the sky of now, the sidereal time read once.
struct SkyNow {
    // Held by reference, so the frame must outlive this SkyNow; the sidereal time and the latitude
    // are copies and do not follow later changes.
    const SkyFrame& frame;
    double lst_hours;
    double latitude_deg;

    // Works out the place of date on each call. Code that asks for one object at many times should
    // do that step once and use the overload below, as make_tour does for its route.
    Horizontal place(const SkyObject& o, double minutes = 0) const {
        double ra, dec;
        object_place_on(o, frame.jd_utc, frame.proper_motion, ra, dec);
        return place(ra, dec, minutes);
    }
    // A place of the date (object_place_on's), minutes from now.
    Horizontal place(double ra, double dec, double minutes) const {
        // Solar minutes become sidereal hours, folded into a day: 120 minutes after 23 h gives 23
        // + 2.0055 = 25.0055, so 1.0055 h.
        double lst = std::fmod(lst_hours + minutes / 60.0 * SIDEREAL_PER_SOLAR, 24.0);
        return sky_to_mount(frame, ra, dec, lst, latitude_deg);
    }
    Target target(const SkyObject& o) const { return object_target(o, frame.jd_utc, frame.proper_motion); }
};

// The bodies' site and magnitudes of now: a body's brightness changes
// through the year, and its place for the observer (the Moon's most).
void refresh_bodies(Tonight& tonight, const MountFrame& frame) {
    // The site is written through body_site, the same pointer that ensure_index gives to
    // searchable_bodies, so the object it points to is updated in place and must exist before this
    // runs.
    const double jd = clock_julian_date();
    *tonight.body_site = observer_site(frame, jd, clock_lst_exact(frame));
    // On a date the sky code cannot use, the bodies get MAG_NONE instead of a computed magnitude,
    // and the lists show a dash for them.
    const bool usable = sky_date_usable(jd);
    for (SkyObject& o : tonight.index.objects)
        if (o.body >= 0)
            o.mag = usable ? body_place(static_cast<Body>(o.body), jd, *tonight.body_site).magnitude : MAG_NONE;
}

// The order matters: the clock is read before lst_hours is copied out of the frame, and the bodies
// are renewed before a caller ranks or lists them. The index should be loaded by then, or there
// are no bodies to renew.
SkyNow sky_now(Tonight& tonight, MountFrame& frame) {
    read_clock(frame);
    refresh_bodies(tonight, frame);
    return {current_sky_frame(), frame.lst_hours, frame.latitude_deg};
}


// Lines of problems on a screen of their own, waiting for Return.
void show_problems(const char* heading, const std::vector<std::string>& problems) {
    if (problems.empty()) return;
    clear_screen();
    cprint("%s\n", heading);
    int rows = 0;
    for (size_t i = 0; i < problems.size(); ++i) {
        // Tested before a whole problem, not before each wrapped line, so no message is cut in the
        // middle; the last one may run past row 18. The count that follows includes problem i,
        // which has not been printed: at i = 7 of 10, it says 3 more.
        if (rows >= 18) {
            cprint("...and %zu more.\n", problems.size() - i);
            break;
        }
        for (const std::string& l : wrap_words(problems[i], 79)) {
            cprint("%s\n", l.c_str());
            ++rows;
        }
    }
    cprint("The rest is kept. Hit return...");
    wait_return();
}

// Loads the index on the first call and does nothing after that. The bodies go in behind the
// catalog's objects. Tour, seen list and search results all hold positions in this vector, so its
// objects must not be reordered or removed while those are in use.
void ensure_index(Tonight& tonight) {
    if (tonight.indexed) return;
    tonight.index = load_sky_index(catalog_dir(), tonight.index_problems);
    for (SkyObject& b : searchable_bodies(tonight.body_site)) tonight.index.objects.push_back(std::move(b));
    tonight.indexed = true;
    show_problems("The named stars could not all be read:", tonight.index_problems);
}

// A message, a beep and a wait for Return, on a screen of its own.
void tell(const std::string& text) {
    beep_440();
    clear_screen();
    move_cursor(12, 1);
    for (const std::string& l : wrap_words(text + " - Hit ret.", 79)) cprint("%s\n", l.c_str());
    wait_return();
}

// Where an object stands, for a list: its altitude, or why it cannot be
// reached now.
std::string altitude_text(const Horizontal& h, const Horizon& horizon) {
    // The tests go from the strongest reason to the weakest: no altitude at all, below the true
    // horizon, behind the user's own horizon, and only then the plain altitude with its compass
    // point.
    if (!std::isfinite(h.alt_deg)) return "-";
    if (h.alt_deg < 0) return "below horizon";
    if (horizon.hides(h.alt_deg, h.az_deg)) return format_text("%2.0f behind horizon", h.alt_deg);
    return format_text("%2.0f %s", h.alt_deg, compass_point(h.az_deg));
}

// The dash is padded to five characters, the width of %5.1f, so that the altitude column stays in
// line.
std::string mag_text(double mag) { return mag == MAG_NONE ? "  -  " : format_text("%5.1f", mag); }

// Each text column is both padded and cut to its width. The columns before the altitude take 62
// characters, so the longest text of altitude_text, such as "12 behind horizon" with 17, ends at
// character 79.
void list_row(int no, const SkyObject& o, const std::string& where) {
    cprint("%2d %-20.20s %-14.14s %-16.16s %s %s\n", no, o.name.c_str(), o.numbers.c_str(), o.type.c_str(),
           mag_text(o.mag).c_str(), where.c_str());
}

void list_header() { cprint(" # Name                 Numbers        Type               Mag Alt now\n"); }

// One line of the search, typed: Return ends it; Esc (F1) gives up
// (false). A control key, and a character beyond SEARCH_MAX_CHARS, is
// refused with a beep and noted, so that the search can tell the user
// after Return.
struct TypedLine {
    std::string text;
    bool control = false;
    bool too_long = false;
};
// The flags are never cleared here: once a key has been refused, the line stays marked even if the
// user rubs out characters and types on.
bool read_search_line(TypedLine& line) {
    for (;;) {
        const int k = read_key();
        if (k == RETURN_KEY) return true;
        if (k == F1_KEY) return false;
        if (k == BACKSPACE_KEY) {
            if (!line.text.empty()) {
                line.text.pop_back();
                int r, c;
                cursor_position(r, c);
                // At the first column there is no cell to the left to wipe, so only the text gets
                // shorter.
                if (c > 1) {
                    move_cursor(r, c - 1);
                    cprint(" ");
                    move_cursor(r, c - 1);
                }
            }
            continue;
        }
        // Codes above 255 would not fit the char appended below. They are dropped without a beep
        // or a flag, unlike control keys. Return, F1 and Backspace have been dealt with above, so
        // they do not count as refused.
        if (k > 255) continue;  // cursor and function keys
        if (k < 32 || k == 127) {
            line.control = true;
            console_beep();
            continue;
        }
        if (line.text.size() >= SEARCH_MAX_CHARS) {
            line.too_long = true;
            console_beep();
            continue;
        }
        line.text += static_cast<char>(k);
        cprint("%c", static_cast<char>(k));
    }
}

// The object as the goto's target, on the catalog panel. A body goes as the
// direct goto's does: tracked at its own rate, refused with its reason; the
// Sun goes unconfirmed, so that the Sun's guard refuses it (only the direct
// goto sun, with its word, goes there).
std::optional<Target> go_to(const SkyNow& sky, const SkyObject& o, Night& night, const MountFrame& frame,
                            bool say_slewing) {
    if (o.body >= 0) return name_body(frame, night, static_cast<Body>(o.body), false, say_slewing);
    if (say_slewing) cprint("\nSLEWING TELESCOPE");
    // The night's shown object and coordinates are set here for a catalog object, before any slew
    // has been made. For a body, name_body is given the night instead.
    night.shown_object = o.object;
    const Target t = sky.target(o);
    night.ra_hours = t.ra_hours;
    night.dec_deg = t.dec_deg;
    return t;
}

void read_tour_settings(Tonight& tonight) {
    if (tonight.settings_read) return;
    // Set before the file is read, so that a problem in the settings is reported once and not each
    // time the tour screen opens.
    tonight.settings_read = true;
    std::string problem;
    tonight.settings = tour_settings_from(read_settings_text(), problem);
    if (!problem.empty()) {
        clear_screen();
        move_cursor(10, 1);
        cprint("%sHit return...", problem.c_str());
        wait_return();
    }
}

void save_tour_settings(const TourSettings& s) {
    update_settings_file([&](const std::string& text) { return with_tour_settings(text, s); });
}

// TOUR.TXT's objects, the lines it could not take in problems.
std::vector<size_t> tour_file_objects(const Tonight& tonight, std::vector<std::string>& problems, bool& missing) {
    missing = false;
    // The three outcomes differ for the caller: no file sets missing and adds no problem, a file
    // that cannot be read adds a problem and gives no objects, and a readable one gives what could
    // be resolved, with its problems.
    const std::string found = find_file_nocase(".", "TOUR.TXT");
    if (found.empty()) {
        missing = true;
        return {};
    }
    std::string text;
    const int err = read_file_head(found, text, 1u << 20);
    if (err) {
        problems.push_back("Cannot read " + found + ": " + error_text(err));
        return {};
    }
    return resolve_tour_file(tonight.index, text, problems);
}

// The tour made again from now: its objects (those not gone to yet, up now
// above the lowest altitude and clear of the horizon), in its order.
struct TourMade {
    size_t found = 0;           // objects that qualified before the cut
    std::vector<std::string> problems;
    bool file_missing = false;
};
// Chooses the candidates by the list setting, drops those already seen, puts the rest on a route
// unless the file's own order is wanted, and stores the result in the tour. What it returns serves
// only the screen.
TourMade make_tour(Tonight& tonight, const SkyNow& sky) {
    TourMade made;
    const TourSettings& s = tonight.settings;
    std::vector<size_t> objects;
    auto not_seen = [&](size_t i) { return std::find(tonight.seen.begin(), tonight.seen.end(), i) == tonight.seen.end(); };
    auto up = [&](size_t i) {
        const Horizontal h = sky.place(tonight.index.objects[i]);
        // An altitude that is not a number fails the >= and so counts as not up.
        return h.alt_deg >= s.min_alt_deg && !tonight.horizon.hides(h.alt_deg, h.az_deg);
    };
    if (s.list == TourSettings::List::SKY) {
        // select_tour applies the settings and the horizon itself and sets made.found; the file's
        // branch below has to do its own altitude test and count.
        objects = select_tour(tonight.index, s, tonight.horizon,
                              [&](size_t i) { return sky.place(tonight.index.objects[i]); }, made.found);
    } else {
        size_t not_up = 0;
        for (size_t i : tour_file_objects(tonight, made.problems, made.file_missing)) {
            // Skipped before the altitude test, so the Sun is not counted among the objects
            // reported as not up.
            if (tonight.index.objects[i].sun) continue;  // never the Sun
            if (up(i))
                objects.push_back(i);
            else
                ++not_up;
        }
        made.found = objects.size();
        if (not_up > 0)
            made.problems.push_back(format_text("TOUR.TXT: %zu of its objects are not up now (below %.0f degrees or "
                                                "behind your horizon); they are left out.",
                                                not_up, s.min_alt_deg));
    }
    // The seen ones are taken out only now, after made.found was set, so found still includes
    // them; draw_tour_screen allows for that.
    std::vector<size_t> left;
    for (size_t i : objects)
        if (not_seen(i)) left.push_back(i);
    // SKY and FILE_ROUTED are routed; FILE keeps the order of its lines. ras, decs and left run in
    // parallel, one entry for each object.
    if (s.list != TourSettings::List::FILE) {
        std::vector<double> ras, decs;
        for (size_t i : left) {
            double ra, dec;  // a body's of now
            object_place_on(tonight.index.objects[i], sky.frame.jd_utc, sky.frame.proper_motion, ra, dec);
            ras.push_back(ra);
            decs.push_back(dec);
        }
        // The result holds positions in left, not in the index: an order of 2, 0, 1 means left[2]
        // first. The loop below turns them back into object numbers.
        const std::vector<size_t> order = route_order(
            decs, [&](size_t k, double minutes) { return sky.place(ras[k], decs[k], minutes); },
            TOUR_MINUTES_PER_OBJECT, s.min_alt_deg, tonight.horizon);
        std::vector<size_t> routed;
        for (size_t k : order) routed.push_back(left[k]);
        left = routed;
    }
    tonight.tour = left;
    // Before the first object, so that a step of 1 lands on position 0. Remaking the tour always
    // starts it over.
    tonight.at = -1;
    return made;
}

const char* list_text(TourSettings::List l) {
    switch (l) {
        case TourSettings::List::SKY: return "the sky tonight";
        case TourSettings::List::FILE: return "TOUR.TXT, in its own order";
        case TourSettings::List::FILE_ROUTED: return "TOUR.TXT, on a route";
    }
    return "";
}

void draw_tour_screen(const Tonight& tonight, const SkyNow& sky, const TourMade& made) {
    const TourSettings& s = tonight.settings;
    clear_screen();
    cprint("TONIGHT'S TOUR\n");
    cprint("1 Lowest altitude %.0f degrees    2 Faintest magnitude %.1f\n", s.min_alt_deg, s.mag_limit);
    cprint("Kinds:");
    // names and kinds are matched by position: a new kind needs an entry at the same place in
    // both, the loop's count of 5 raised, and its letter accepted in tour_screen.
    const char* names[] = {"G galaxies", "C clusters", "N nebulae", "S stars", "B bodies"};
    const unsigned kinds[] = {KIND_GALAXY, KIND_CLUSTER, KIND_NEBULA, KIND_STAR, KIND_BODY};
    for (int i = 0; i < 5; ++i) cprint(" %s %s", (s.kinds & kinds[i]) ? "[x]" : "[ ]", names[i]);
    cprint("\n3 List: %s\n", list_text(s.list));
    if (made.file_missing)
        cprint("There is no TOUR.TXT in this folder: one name or catalog number a line.\n");
    else if (!made.problems.empty()) {
        // The first, cut to leave room for how many more there are.
        const std::string more =
            made.problems.size() > 1 ? format_text(" (and %zu more)", made.problems.size() - 1) : std::string();
        std::string first = made.problems.front();
        // Keeps the line to 79 characters with the count whole. With " (and 4 more)", 13
        // characters, the first problem is cut to 63, and 63 + 3 dots + 13 makes 79.
        if (first.size() + more.size() > 79) first = first.substr(0, 79 - more.size() - 3) + "...";
        cprint("%s%s\n", first.c_str(), more.c_str());
    }
    else
        cprint("\n");
    const size_t n = tonight.tour.size();
    if (n == 0) {
        cprint("\nNo object of these kinds and magnitudes stands above %.0f degrees now.\n", s.min_alt_deg);
    } else {
        std::string more;
        // Since found includes the seen objects, they are added to n before comparing: 30 found,
        // 25 in the tour and 5 seen means nothing was cut, and the note stays away.
        if (made.found > n + tonight.seen.size() && s.list == TourSettings::List::SKY)
            more = format_text(", the brightest of %zu", made.found);
        if (!tonight.seen.empty()) more += format_text(", %zu seen tonight left out", tonight.seen.size());
        cprint("%zu objects, about %.1f hours%s:\n", n, n * TOUR_MINUTES_PER_OBJECT / 60.0, more.c_str());
        list_header();
        // The numbers are only for reading; the tour is walked in order from its first object, and
        // no row is picked by number.
        for (size_t i = 0; i < n && i < TOUR_LIST_ROWS; ++i) {
            const SkyObject& o = tonight.index.objects[tonight.tour[i]];
            list_row(static_cast<int>(i + 1), o, altitude_text(sky.place(o), tonight.horizon));
        }
        if (n > TOUR_LIST_ROWS) cprint("   ...and %zu more\n", n - TOUR_LIST_ROWS);
    }
    move_cursor(23, 1);
    cprint("1 2 3, G C N S B: change   Enter: go to the first   Esc: main menu\n");
    cprint("Then . goes to the next object and , to the one before: ");
}

// A new value for a tour setting, typed; false (after a message) when it
// is not a number from low to high.
bool enter_setting(const char* prompt, double low, double high, double& value) {
    move_cursor(21, 1);
    // Blanks the row first, so that nothing of an earlier prompt or answer shows behind the new
    // one; the cursor then goes back to its start.
    cprint("%-79s", "");
    move_cursor(21, 1);
    cprint("%s (%g to %g): ", prompt, low, high);
    const std::string line = read_text(20);
    double v = 0;
    // Both limits are allowed. value is written only after all the tests, so on a refusal the
    // caller's setting is unchanged and the message can quote it.
    if (parse_real(line, v) != 1 || !std::isfinite(v) || v < low || v > high) {
        tell(format_text("Not a number from %g to %g: the setting stays %g", low, high, value));
        return false;
    }
    value = v;
    return true;
}

}  // namespace

// The horizon file is read again on each call, unlike the index, which is kept after its first
// load.
void prepare_tonight(Tonight& tonight) {
    std::vector<std::string> problems;
    tonight.horizon = load_horizon(".", problems);
    show_problems("Some lines of your horizon (HORIZON.TXT) could not be read:", problems);
    ensure_index(tonight);
}

// total counts every hit, while rows holds at most LIST_ROWS of them, so 40 hits give 15 rows and
// a total of 40. A row's object is its position in the index, the number go_to_found expects.
FoundList find_by_name(Tonight& tonight, MountFrame& frame, std::string_view line) {
    ensure_index(tonight);
    FoundList f;
    const SkyNow sky = sky_now(tonight, frame);  // the bodies' magnitudes of now rank them
    const SearchResult r = search_sky(tonight.index, line);
    f.status = r.status;
    f.total = r.hits.size();
    for (size_t i = 0; i < r.hits.size() && i < static_cast<size_t>(LIST_ROWS); ++i)
        f.rows.push_back({r.hits[i], altitude_text(sky.place(tonight.index.objects[r.hits[i]]), tonight.horizon)});
    return f;
}

std::optional<Target> go_to_found(Tonight& tonight, MountFrame& frame, Night& night, size_t object) {
    ensure_index(tonight);
    // Refuses a number beyond the index. The number must come from this same index, since only its
    // range can be checked.
    if (object >= tonight.index.objects.size()) return std::nullopt;
    // The sky is taken again, so the target is for the moment of choosing, not for when the list
    // was drawn.
    const SkyNow sky = sky_now(tonight, frame);
    return go_to(sky, tonight.index.objects[object], night, frame, true);
}

std::optional<Target> search_by_name(Tonight& tonight, MountFrame& frame, Night& night) {
    ensure_index(tonight);
    clear_screen();
    move_cursor(12, 1);
    cprint("Find by name: a name or part of one, or a catalog number (ring, m 57, vega).\n"
           "Esc: main menu.\nFind: ");
    TypedLine typed;
    if (!read_search_line(typed)) return std::nullopt;
    const std::string& line = typed.text;
    const FoundList found = find_by_name(tonight, frame, line);
    // What went wrong while typing comes before the search's own status: the refused characters
    // are missing from the line, so its hits would answer something the user did not type. A
    // control key outranks excess length.
    const SearchStatus status =
        typed.control ? SearchStatus::CONTROL : typed.too_long ? SearchStatus::TOO_LONG : found.status;
    if (status != SearchStatus::FOUND) {
        tell(search_problem_text(status, line));
        return std::nullopt;
    }
    clear_screen();
    cprint("Found for '%s': %zu\n\n", line.c_str(), found.total);
    list_header();
    const size_t shown_rows = found.rows.size();
    for (size_t i = 0; i < shown_rows; ++i)
        list_row(static_cast<int>(i + 1), tonight.index.objects[found.rows[i].object], found.rows[i].where);
    if (found.total > shown_rows)
        cprint("   ...and %zu more: type more of the name to find them.\n", found.total - shown_rows);
    move_cursor(23, 1);
    cprint("Number to go to (Enter: 1, Esc: main menu): ");
    // The first key is read alone so that Esc works without Return. An ordinary character starts
    // the choice and read_text adds the rest: for 12, the 1 comes from here and the 2 from there.
    const int k = read_key();
    std::string choice;
    if (k == F1_KEY) return std::nullopt;
    if (k != RETURN_KEY) {
        if (k >= 32 && k < 127) {
            choice += static_cast<char>(k);
            cprint("%c", static_cast<char>(k));
        }
        choice += read_text(8);
    }
    int pick = 1;
    bool blank = true;
    for (char c : choice) blank = blank && c == ' ';
    // A blank answer skips the parsing and keeps pick at 1, which relies on FOUND bringing at
    // least one row. Any other answer must be a number from 1 to shown_rows, so the subtraction
    // below stays inside the rows.
    if (!blank && (parse_int(choice, pick) != 1 || pick < 1 || static_cast<size_t>(pick) > shown_rows)) {
        tell(format_text("%s is no number of the list (1 to %zu)", choice.c_str(), shown_rows));
        return std::nullopt;
    }
    return go_to_found(tonight, frame, night, found.rows[static_cast<size_t>(pick) - 1].object);
}

std::optional<Target> tour_screen(Tonight& tonight, MountFrame& frame, Night& night) {
    ensure_index(tonight);
    read_tour_settings(tonight);
    std::vector<std::string> told;  // TOUR.TXT's problems, shown once until they change
    for (;;) {
        // Each pass takes the sky and makes the tour anew, so even a key that changes nothing
        // brings the list up to date.
        const SkyNow sky = sky_now(tonight, frame);
        const TourMade made = make_tour(tonight, sky);
        if (made.problems != told) {
            show_problems("TOUR.TXT could not all be taken:", made.problems);
            told = made.problems;
        }
        draw_tour_screen(tonight, sky, made);
        const int k = read_key();
        // Changes are made on a copy. A refused value or an unknown key goes on with the loop
        // before the copy is stored, so neither the settings in use nor the saved ones change.
        TourSettings s = tonight.settings;
        const int c = k >= 'a' && k <= 'z' ? k - 'a' + 'A' : k;
        if (k == F1_KEY) return std::nullopt;
        if (k == RETURN_KEY) {
            if (tonight.tour.empty()) return std::nullopt;
            // make_tour has just set the position to -1, so this step goes to the first object
            // that is still up.
            return tour_step(tonight, 1, frame, night);
        }
        if (c == '1') {
            if (!enter_setting("Lowest altitude, degrees", TOUR_MIN_ALT_LOW, TOUR_MIN_ALT_HIGH, s.min_alt_deg)) continue;
        } else if (c == '2') {
            if (!enter_setting("Faintest magnitude", TOUR_MAG_LOW, TOUR_MAG_HIGH, s.mag_limit)) continue;
        } else if (c == '3') {
            s.list = s.list == TourSettings::List::SKY    ? TourSettings::List::FILE
                     : s.list == TourSettings::List::FILE ? TourSettings::List::FILE_ROUTED
                                                          : TourSettings::List::SKY;
        } else if (c == 'G' || c == 'C' || c == 'N' || c == 'S' || c == 'B') {
            unsigned kind = 0;
            parse_kind_letters(std::string(1, static_cast<char>(c)), kind);
            // The exclusive or turns the kind on if it was off and off if it was on. All kinds can
            // be off, and the screen has to cope with an empty tour.
            s.kinds ^= kind;
        } else {
            continue;  // any other key, a cursor or function key too: nothing
        }
        tonight.settings = s;
        save_tour_settings(s);
    }
}

// Moves the tour by step, which must be 1 or -1; with 0 the loop below would never get past an
// object it skips.
std::optional<Target> tour_step(Tonight& tonight, int step, MountFrame& frame, Night& night) {
    auto note = [](const char* text) {
        beep_440();
        int r, c;
        // The cursor is put back after the note, so that whatever is being typed on the screen
        // goes on where it was.
        cursor_position(r, c);
        move_cursor(TOUR_NOTICE_ROW, 1);
        cprint("%-79s", text);
        move_cursor(r, c);
    };
    if (tonight.tour.empty()) {
        note("No tour yet: o opens tonight's tour.");
        return std::nullopt;
    }
    const SkyNow sky = sky_now(tonight, frame);
    const int n = static_cast<int>(tonight.tour.size());
    // Starts beside the current object and passes over those that have sunk too low or gone behind
    // the horizon since the tour was made. From -1, a step of -1 gives -2 and the loop does not
    // run. When nothing is found, the position stays as it was.
    for (int i = tonight.at + step; i >= 0 && i < n; i += step) {
        const SkyObject& o = tonight.index.objects[tonight.tour[static_cast<size_t>(i)]];
        const Horizontal h = sky.place(o);
        if (h.alt_deg < tonight.settings.min_alt_deg || tonight.horizon.hides(h.alt_deg, h.az_deg)) continue;
        tonight.at = i;
        // Marked as seen when its target is handed out, before any slew, so it is left out of the
        // next tour even if the slew is then cancelled. The search keeps a return to an earlier
        // object from adding it twice.
        if (std::find(tonight.seen.begin(), tonight.seen.end(), tonight.tour[static_cast<size_t>(i)]) == tonight.seen.end())
            tonight.seen.push_back(tonight.tour[static_cast<size_t>(i)]);
        return go_to(sky, o, night, frame, false);
    }
    note(step > 0 ? "The tour is at its end: o makes it again from now." : "The tour is at its first object.");
    return std::nullopt;
}

bool horizon_lets_slew(const Tonight& tonight, const Calibration& cal, const Axes& axes, MountFrame& frame,
                       const Target& target) {
    // Without horizon points there is nothing to hide behind, and without an alignment no mount
    // angles to compare, so no question is asked.
    if (tonight.horizon.points.empty() || !frame.is_aligned) return true;
    const SlewOutcome o = check_goto(cal, axes, frame, target, true);
    // A goto that check_goto does not pass is let through unasked: true here means only that the
    // horizon raises no objection. The angles tested are those of the outcome, not the target's
    // own coordinates.
    if (o.result != SlewResult::DONE || !tonight.horizon.hides(o.alt_deg, o.az_deg)) return true;
    beep_440();
    clear_screen();
    move_cursor(12, 1);
    // Only catalog objects and bodies are called by their name; other kinds of target get a
    // general word.
    const std::string what = target.kind == Target::Kind::CATALOG || target.kind == Target::Kind::BODY
                                 ? target.object.name
                                 : std::string("The target");
    const std::string text = format_text("%s stands %.0f degrees high in the %s, behind your horizon (%.0f degrees "
                                         "there).",
                                         what.c_str(), o.alt_deg, compass_point(o.az_deg),
                                         tonight.horizon.altitude_at(o.az_deg));
    for (const std::string& l : wrap_words(text, 79)) cprint("%s\n", l.c_str());
    cprint("Slew anyway? (y/n)");
    const int a = read_reply_byte(false);
    // Only y or Y goes on; every other reply cancels the slew.
    return a == 'y' || a == 'Y';
}
