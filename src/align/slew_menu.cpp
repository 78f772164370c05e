#include "align/slew_menu.h"

#include <strings.h>

#include <cctype>
#include <string>

#include "align/body_goto.h"
#include "align/catalog.h"
#include "platform/sound.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "console/numbers.h"
#include "screen/screen.h"
#include "sky/lst_clock.h"
#include "console/sexagesimal.h"
#include "console/text_format.h"
#include "sky/pointing.h"
#include "sky/site.h"
#include "sky/time_scales.h"

namespace {

struct CatalogEntry {
    const char* name;
    char key;
    int limit;  // numbers 1 to limit - 1 are accepted
};

// The order matters: an entry is matched to the first name it shares a
// prefix with.
constexpr CatalogEntry CATALOGS[] = {
    {"NGC", 'N', 7839}, {"M", 'M', 111}, {"Caldwell", 'C', 111},
    {"King", 'K', 27},  {"IC", 'I', 5339}, {"User", 'U', 101},
};

// Characters a direct-goto entry takes behind its key letter.
constexpr size_t ENTRY_TYPED_MAX = 30;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Prints the prompt and reads a decimal real; a line that does not start
// with a number asks again rather than keeping a stale value.
double enter_degrees(const char* first_prompt, const char* again_prompt) {
    cprint("%s", first_prompt);
    for (;;) {
        double v = 0;
        if (read_real(v) == 1) return v;
        cprint("%s", again_prompt);
    }
}

Target enter_radec(Night& night) {
    const double ra = enter_sexagesimal("Enter Ra (H,M):");
    const double dec = enter_sexagesimal("Enter Dec (D,M):");
    // The panel shows the target until the slew reaches it.
    night.ra_hours = ra;
    night.dec_deg = dec;
    return Target::j2000(ra, dec);
}

// The number after the catalog prefix: leading blanks, an optional sign,
// digits up to the first other character; 0 when there are none.
int entry_number(const std::string& entry, size_t from) {
    size_t i = from;
    while (i < entry.size() && (entry[i] == ' ' || entry[i] == '\t')) ++i;
    int n = 0;
    if (!scan_int(entry, i, n)) return 0;
    return n;
}

// The word that says a solar filter is fitted, typed whole (any case).
constexpr const char* SUN_CONFIRMATION_WORD = "filter";

// The bodies the slew menu lists, in its order (the Sun is reached only by
// the direct goto "sun", with its confirmation).
constexpr Body LISTED_BODIES[] = {Body::moon,    Body::mercury, Body::venus,  Body::mars,
                                  Body::jupiter, Body::saturn,  Body::uranus, Body::neptune};
constexpr int LISTED_EXIT = 9;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

}  // namespace

std::optional<Target> name_body(const MountFrame& frame, Night& night, Body b, bool from_direct_goto,
                                 bool say_slewing) {
    const double jd = clock_julian_date();
    const Site site = observer_site(frame, jd, clock_lst_exact(frame));
    const std::string why = body_refusal(b, site, jd);
    if (!why.empty()) {
        beep_440();
        cprint("\n%s - Hit Enter.", why.c_str());
        wait_return();
        return std::nullopt;
    }
    Target t = body_target(b, jd, site);
    // Only the direct goto asks for the filter's word; the Sun named
    // otherwise goes unconfirmed, and the Sun's guard refuses it.
    if (b == Body::sun && from_direct_goto) {
        beep_440();
        cprint("\nThe Sun blinds at the eyepiece, and a finder's lens can start a fire.\n"
               "Only with a solar filter over the telescope and the finder capped or filtered.\n"
               "Type %s to go to the Sun: ",
               SUN_CONFIRMATION_WORD);
        const std::string word = lower(trimmed(read_text(ENTRY_TYPED_MAX)));
        if (word != SUN_CONFIRMATION_WORD) {
            beep_440();
            cprint("\nNo goto to the Sun - Hit Enter.");
            wait_return();
            return std::nullopt;
        }
        t.sun_confirmed = true;
    }
    night.shown_object = t.object;
    night.ra_hours = t.ra_hours;
    night.dec_deg = t.dec_deg;
    if (say_slewing) cprint("\nSLEWING TELESCOPE");
    return t;
}

namespace {

// The slew menu's list of the Moon and the planets, each with where it
// stands now; a number picks one, the last goes back.
std::optional<Target> body_menu(const Calibration& cal, const Axes& axes, const MountFrame& frame, Night& night) {
    int choice = 0;
    for (;;) {
        draw_screen(cal, axes, frame, night);
        const double jd = clock_julian_date();
        const Site site = observer_site(frame, jd, clock_lst_exact(frame));
        cprint("Moon and planets...\n\n");
        int n = 0;
        for (Body b : LISTED_BODIES) {
            std::string where;
            if (sky_date_usable(jd) && site.known) {
                const CatalogObject o = body_panel(b, jd, site);
                where = o.description.empty() ? format_text("alt %.0f", body_altitude(b, jd, site)) : o.description;
            }
            cprint("%d. %-8s %s\n", ++n, body_name(b), where.c_str());
        }
        cprint("%d. Exit.\n\nEnter selection...", LISTED_EXIT);
        if (read_int(choice) == 1 && choice >= 1 && choice <= LISTED_EXIT) break;
    }
    if (choice == LISTED_EXIT) return std::nullopt;
    return name_body(frame, night, LISTED_BODIES[choice - 1], false, false);
}

}  // namespace

std::optional<Target> slew_menu(const Calibration& cal, const Axes& axes, MountFrame& frame, Night& night) {
    int choice = 0;
    for (;;) {
        draw_screen(cal, axes, frame, night);
        cprint(
            "Slew to Coordinate...\n\n1. Enter ALT/AZ coordinates & go.\n2. Enter RA/DEC coordinates & go.\n3. Use "
            "catalogs.\n4. Exit.\n5. Moon and planets.\n\nEnter selection...");
        if (read_int(choice) == 1 && choice >= 1 && choice <= 5) break;
    }
    if (choice == 4) return std::nullopt;
    if (choice == 5) return body_menu(cal, axes, frame, night);
    if (choice == 1) {
        const double alt = enter_degrees("\nEnter altitude target degrees...", "Enter altitude target degrees...");
        const double az = enter_degrees("Enter azimuth target degrees...", "Enter azimuth target degrees...");
        if (frame.is_aligned) {
            // The place on the sky that stands there now: the slew goes to
            // it, and tracking keeps it.
            read_clock(frame);
            const Equatorial e = mount_to_sky(alt, az, frame.lst_hours, frame.latitude_deg);
            night.ra_hours = e.ra_hours;
            night.dec_deg = e.dec_deg;
            return Target::j2000(e.ra_hours, e.dec_deg);
        }
        // Without an alignment the altitude and azimuth cannot be turned
        // into a sky position: the target is asked for as RA/Dec.
    }
    if (choice == 3 && !frame.is_aligned) {
        beep_440();
        cprint("\nCaution - no alignment.\nHit return");
        wait_return();
    }
    return enter_radec(night);
}

int common_prefix_length(const char* entry, const char* name) {
    int n = 0;
    if (entry[0] == '\0') return 0;
    for (;;) {
        if (name[n] == '\0' || upper(entry[n]) != upper(name[n])) return n;
        ++n;
        if (entry[n] == '\0') return n;
    }
}

int check_catalog_range(const std::string& catalog, int number) {
    if (number < 1) return number;
    for (const CatalogEntry& c : CATALOGS) {
        if (strcasecmp(catalog.c_str(), c.name) == 0) {
            if (number < c.limit) return number;
            break;
        }
    }
    cprint("Outside catalog range - Hit ret.");
    wait_return();
    return 0;
}

bool is_catalog_letter(int key) {
    if (key < 0 || key > 255) return false;
    for (const CatalogEntry& c : CATALOGS)
        if (upper(static_cast<char>(key)) == c.key) return true;
    return false;
}

bool is_direct_goto_letter(int key) {
    if (is_catalog_letter(key)) return true;
    if (key <= 0 || key > 255) return false;
    for (Body b : ALL_BODIES)
        if (std::tolower(key) == std::tolower(static_cast<unsigned char>(body_name(b)[0]))) return true;
    return false;
}

bool is_direct_goto_entry(std::string_view text) {
    const std::string t = trimmed(std::string(text));
    if (t.size() < 2 || t.size() > ENTRY_TYPED_MAX + 1) return false;
    if (body_named(t)) return true;
    if (!is_catalog_letter(static_cast<unsigned char>(t[0]))) return false;
    size_t i = 0;
    for (const CatalogEntry& c : CATALOGS) {
        i = static_cast<size_t>(common_prefix_length(t.c_str(), c.name));
        if (i != 0) break;
    }
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    const size_t digits = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    // A number of more digits than any catalog's is read as the search's.
    return i == t.size() && i > digits && i - digits <= 6;
}

std::optional<Target> direct_goto(const MountFrame& frame, Night& night, int key) {
    if (!is_direct_goto_letter(key)) return std::nullopt;
    char k = static_cast<char>(key);

    clear_screen();
    move_cursor(12, 1);
    cprint(
        "Direct Goto - enter catalog number (m,ngc,caldwell,king,user)\nOne catalog character is ok, for example "
        "ngc2030 or n2030 are both valid.\n%c",
        k);
    std::string entry(1, k);
    entry += read_text(ENTRY_TYPED_MAX);
    if (entry.size() == 1) return std::nullopt;
    if (const std::optional<Body> b = body_named(trimmed(entry))) return name_body(frame, night, *b, true, true);
    if (!is_catalog_letter(key)) {
        beep_440();
        cprint("\nNot a catalog number nor a body's name - Hit Enter.");
        wait_return();
        return std::nullopt;
    }

    // The panel names what was asked for, found or not.
    CatalogObject& shown = night.shown_object;
    int prefix = 0;
    for (const CatalogEntry& c : CATALOGS) {
        prefix = common_prefix_length(entry.c_str(), c.name);
        if (prefix != 0) {
            shown.catalog = c.name;
            break;
        }
    }
    shown.number = check_catalog_range(shown.catalog, entry_number(entry, static_cast<size_t>(prefix)));
    if (shown.number == 0) return std::nullopt;

    const std::optional<CatalogObject> found = find_catalog_object(shown.catalog, shown.number);
    if (found && (found->ra_millihours != 0 || found->dec_centideg != 0)) {
        shown = *found;
        // The position as the file gives it: the panel's thousandths of an
        // hour and hundredths of a degree would cost up to an arcminute.
        night.ra_hours = found->ra_hours;
        night.dec_deg = found->dec_deg;
        cprint("\nSLEWING TELESCOPE");
        return Target::catalog(*found);
    }
    const std::string catalog = shown.catalog;
    const int number = shown.number;
    shown = CatalogObject{};
    shown.catalog = catalog;
    shown.number = number;
    beep_440();
    cprint("Not in Catalog - Hit Enter.");
    wait_return();
    return std::nullopt;
}
