// Finding an object by its name: one index over the catalogs, the named
// stars and the reference stars, and the search that ranks its objects for
// a typed line. The index and the search are pure; only load_sky_index
// reads files.
//
// A line is folded before it is compared: letters in lower case, accents
// taken off, punctuation and blanks separating words (an apostrophe joins:
// "Na'ir" is "nair"). Every word of the line must match a word of the
// object: by the word's start, or, for a typed word of five letters or
// more, with one error (a letter changed, missing or added, or two
// neighbours swapped). The words may also run together ("northamerica").
// A catalog form ("m 31", "ngc7000", "n7000", "c14", "ic434", "hd183912")
// finds its object first.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "state/target.h"

// The kinds of object a tour may choose (a bit each).
enum : unsigned {
    KIND_GALAXY = 1,
    KIND_CLUSTER = 2,
    KIND_NEBULA = 4,
    KIND_STAR = 8,
    KIND_BODY = 16,  // the Sun, the Moon and the planets, once their places are known
    KIND_OTHER = 32,
};
constexpr unsigned KIND_ALL = 63;

// The kinds a catalog's type in words belongs to ("Cluster + nebula" is
// both a cluster and a nebula; an unknown type is KIND_OTHER).
unsigned kinds_of_type(std::string_view type);

// A named star, as catalogs/stars.csv gives it (J2000, epoch 2000).
struct NamedStar {
    std::string name;
    std::string bayer;          // "bet2 Cyg", or empty
    std::string constellation;  // the full name, or empty
    int ref = 0;                // its number in the reference table, 0: none
    int hd = 0;                 // Henry Draper number, 0: none
    double ra_hours = 0, dec_deg = 0;
    double pm_ra_cosdec_mas_yr = 0, pm_dec_mas_yr = 0;
    double mag = 0;
};
// Reads the star file's text; each line it cannot use is one text in
// problems ("stars.csv line 4: bad RA ...").
std::vector<NamedStar> parse_named_stars(const std::string& text, std::vector<std::string>& problems);

constexpr double MAG_NONE = 99.9;  // no magnitude known

// One object of the index: every number it has in the catalogs under one
// row (M 57 and NGC 6720 are one object).
struct SkyObject {
    std::string name;     // as listed
    std::string numbers;  // "M57 NGC6720", "HD183912"
    std::string type;     // "Planetary nebula", "Star"
    unsigned kinds = KIND_OTHER;
    double mag = MAG_NONE;
    double ra_hours = 0, dec_deg = 0;  // J2000, epoch 2000
    double pm_ra_cosdec_mas_yr = 0, pm_dec_mas_yr = 0;
    // What a goto takes and the catalog panel shows: the object under its
    // first number (a star's under "HD" and its number, or "Star" and 0).
    CatalogObject object;
    // Folded words: the names' first, then the type's (and a star's Bayer
    // letter and constellation), which rank below a name's.
    std::vector<std::string> words;
    size_t name_words = 0;
    std::vector<std::string> designations;  // folded, run together: "m57", "ngc6720"
    std::string joined;                     // the name words run together
    std::vector<size_t> word_starts;        // where each name word starts in joined
    // A body's place is a function of the date (J2000 hours and degrees at
    // a Julian date, UTC); empty for everything else.
    std::function<void(double jd_utc, double& ra_hours, double& dec_deg)> place_on;
    int body = -1;  // a body: its number in sky/bodies' order (the goto's and the tour's), else -1
    bool sun = false;  // the Sun: never in a tour, its goto only through the solar filter's word
};

// A body as the index holds it: found by its name and its type ("Planet",
// "Moon", "Sun"), of KIND_BODY, its place a function of the date. Its
// magnitude changes through the year: the caller sets mag when it lists.
SkyObject body_object(int body, const std::string& name, const std::string& type, bool sun,
                      std::function<void(double jd_utc, double& ra_hours, double& dec_deg)> place_on);

struct SkyIndex {
    std::vector<SkyObject> objects;
};

// The catalogs in the order their numbers are listed (M, NGC, Caldwell,
// IC, King, User), each as catalog_objects() gives it, then the named
// stars. reference_names[i] is the reference table's own name of the star
// whose ref is i + 1 (it is found under that name too).
struct SkySources {
    std::vector<std::vector<CatalogObject>> catalogs;
    std::vector<NamedStar> stars;
    std::vector<std::string> reference_names;
    // The Sun, the Moon and the planets, each with its place_on, its words
    // and KIND_BODY; they are listed as they are given.
    std::vector<SkyObject> bodies;
};
SkyIndex build_sky_index(const SkySources& sources);

// The index of what the program has loaded: the catalogs (align/catalog),
// the named stars of stars.csv in catalog_dir and the reference table.
// A star file it cannot read is one text in problems.
SkyIndex load_sky_index(const std::string& catalog_dir, std::vector<std::string>& problems);

// The longest line the search takes.
constexpr size_t SEARCH_MAX_CHARS = 60;

enum class SearchStatus {
    FOUND,
    EMPTY,     // nothing but blanks and punctuation
    NO_MATCH,
    TOO_LONG,  // more than SEARCH_MAX_CHARS characters
    CONTROL,   // a control character in the line
};
struct SearchResult {
    SearchStatus status = SearchStatus::EMPTY;
    std::vector<size_t> hits;  // indices into the index, best first
    // How the best hits matched: 0 by a catalog number, 1 by the whole
    // name, more for less; and how many matched so.
    int top_tier = 0;
    size_t top_count = 0;
};
SearchResult search_sky(const SkyIndex& index, std::string_view line);
// What the search makes of a line before it looks at the index: CONTROL,
// TOO_LONG or EMPTY, else FOUND (it may still match nothing).
SearchStatus search_line_status(std::string_view line);
// What the user is told of a line the search cannot take or that matches
// nothing ("Nothing is named 'xyz'"); empty for FOUND.
std::string search_problem_text(SearchStatus status, std::string_view line);

// The folded words of a text (see the top of this file).
std::vector<std::string> fold_words(std::string_view text);
// True when typed matches word with at most one error; with prefix, typed
// may also match the start of word so.
bool within_one_edit(std::string_view typed, std::string_view word, bool prefix);

// The place of an object on a date (Julian date, UTC), still in J2000's
// frame: a star moved by its proper motion, a body where it stands then.
void object_place_on(const SkyObject& o, double jd_utc, bool proper_motion, double& ra_hours, double& dec_deg);
// The goto's target for an object at that date (a catalog object, with its
// place on the date).
Target object_target(const SkyObject& o, double jd_utc, bool proper_motion);
