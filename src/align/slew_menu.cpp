#include "align/slew_menu.h"

#include <strings.h>

#include <string>

#include "align/catalog.h"
#include "platform/sound.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "console/numbers.h"
#include "screen/screen.h"
#include "sky/lst_clock.h"
#include "console/sexagesimal.h"
#include "sky/pointing.h"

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

void enter_radec() {
    ms.ra_hours = enter_sexagesimal("Enter Ra (H,M):");
    ms.dec_deg = enter_sexagesimal("Enter Dec (D,M):");
    ms.goto_pending = 1;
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

}  // namespace

void slew_menu() {
    int choice = 0;
    for (;;) {
        draw_screen();
        cprint(
            "Slew to Coordinate...\n\n1. Enter ALT/AZ coordinates & go.\n2. Enter RA/DEC coordinates & go.\n3. Use "
            "catalogs.\n4. Exit.\n\nEnter selection...");
        if (read_int(choice) == 1 && choice >= 1 && choice <= 4) break;
    }
    if (choice == 4) return;
    if (choice == 1) {
        ms.goto_alt_deg = enter_degrees("\nEnter altitude target degrees...", "Enter altitude target degrees...");
        ms.goto_az_deg = enter_degrees("Enter azimuth target degrees...", "Enter azimuth target degrees...");
        if (ms.is_aligned) {
            read_clock();
            ms.xform_in_a = ms.goto_az_deg;
            ms.xform_in_b = ms.goto_alt_deg;
            position_to_radec();
            ms.goto_pending = 1;
            return;
        }
        // Without an alignment the altitude and azimuth cannot be turned
        // into a sky position: the target is asked for as RA/Dec.
    }
    if (choice == 3 && !ms.is_aligned) {
        beep_440();
        cprint("\nCaution - no alignment.\nHit return");
        wait_return();
    }
    enter_radec();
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

void check_catalog_range() {
    if (ms.cat_number < 1) return;
    for (const CatalogEntry& c : CATALOGS) {
        if (strcasecmp(ms.cat_name, c.name) == 0) {
            if (ms.cat_number < c.limit) return;
            break;
        }
    }
    cprint("Outside catalog range - Hit ret.");
    wait_return();
    ms.cat_number = 0;
}

bool is_catalog_letter(int key) {
    if (key < 0 || key > 255) return false;
    for (const CatalogEntry& c : CATALOGS)
        if (upper(static_cast<char>(key)) == c.key) return true;
    return false;
}

void direct_goto(int key) {
    if (!is_catalog_letter(key)) return;
    char k = static_cast<char>(key);

    clear_screen();
    move_cursor(12, 1);
    cprint(
        "Direct Goto - enter catalog number (m,ngc,caldwell,king,user)\nOne catalog character is ok, for example "
        "ngc2030 or n2030 are both valid.\n%c",
        k);
    std::string entry(1, k);
    entry += read_text(ENTRY_TYPED_MAX);
    if (entry.size() == 1) return;

    int prefix = 0;
    for (const CatalogEntry& c : CATALOGS) {
        prefix = common_prefix_length(entry.c_str(), c.name);
        if (prefix != 0) {
            set_text(ms.cat_name, c.name);
            break;
        }
    }
    ms.cat_number = entry_number(entry, static_cast<size_t>(prefix));
    check_catalog_range();
    if (ms.cat_number == 0) return;

    lookup_catalog();
    if (ms.cat_ra_millihours != 0 || ms.cat_dec_centideg != 0) {
        ms.goto_pending = 1;
        // The position as the file gives it: the panel's thousandths of an
        // hour and hundredths of a degree would cost up to an arcminute.
        ms.ra_hours = ms.cat_ra_hours;
        ms.dec_deg = ms.cat_dec_deg;
        cprint("\nSLEWING TELESCOPE");
        return;
    }
    beep_440();
    cprint("Not in Catalog - Hit Enter.");
    wait_return();
}
