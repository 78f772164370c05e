/*
 * Builds a searchable index of sky objects from catalog rows, a file of named stars and bodies
 * given by the caller, then ranks those objects against a typed line. Names, types and queries all
 * pass through fold_words, so both sides are compared as plain lower-case words. load_sky_index
 * reads the sources and build_sky_index merges rows that are one object; search_sky returns
 * positions in the index's object list, so a result holds only for the index it was made from.
 * object_target turns a found object into a goto target, with its coordinates worked out for the
 * date.
 */
#include "align/sky_search.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "console/text_format.h"
#include "align/catalog.h"
#include "align/reference_stars.h"
#include "platform/files.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr size_t STAR_FILE_MAX_BYTES = 1u << 20;

// The ASCII letters a Latin letter with an accent stands for (code points
// U+00C0 to U+017F); "" where the character separates words.
const char* latin_base(unsigned cp) {
    // Indexed by code point less 0xC0. The two empty entries are U+00D7 and U+00F7, the
    // multiplication and division signs, which are no letters and so separate words.
    static const char* const latin1[64] = {
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        "d", "n", "o", "o", "o", "o", "o", "",  "o", "u", "u", "u", "u", "y", "th", "ss",
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        "d", "n", "o", "o", "o", "o", "o", "",  "o", "u", "u", "u", "u", "y", "th", "y"};
    if (cp >= 0xC0 && cp <= 0xFF) return latin1[cp - 0xC0];
    // Each entry ends a run of code points and the first whose end is not below cp wins, so the
    // list must stay in ascending order: U+0142 passes 0x138 and stops at 0x142, giving "l".
    static const struct {
        unsigned last;
        const char* base;
    } extended[] = {{0x105, "a"}, {0x10D, "c"}, {0x111, "d"}, {0x11B, "e"}, {0x123, "g"}, {0x127, "h"},
                    {0x131, "i"}, {0x133, "ij"}, {0x135, "j"}, {0x138, "k"}, {0x142, "l"}, {0x14B, "n"},
                    {0x151, "o"}, {0x153, "oe"}, {0x159, "r"}, {0x161, "s"}, {0x167, "t"}, {0x173, "u"},
                    {0x175, "w"}, {0x178, "y"}, {0x17E, "z"}, {0x17F, "s"}};
    if (cp >= 0x100)
        for (const auto& e : extended)
            if (cp <= e.last) return e.base;
    // Reached for 0x80 to 0xBF, for everything above U+017F, and for the 0 that fold_words passes
    // for longer characters.
    return "";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return c >= 'a' && c <= 'z'; }

// The catalogs as a designation names them, folded: the short form and
// the words that may stand for it.
struct DesignationForm {
    const char* shown;  // "NGC"
    const char* key;    // "ngc"
    const char* words[3];
};
// The order counts twice: form_for takes the first form that fits, and form_of_catalog refers to
// the entries by position, so a moved or inserted row needs its map changed too.
const DesignationForm FORMS[] = {
    {"NGC", "ngc", {"ngc", nullptr, nullptr}},   {"M", "m", {"m", "messier", nullptr}},
    {"C", "c", {"caldwell", nullptr, nullptr}},  {"K", "k", {"king", nullptr, nullptr}},
    {"IC", "ic", {"ic", nullptr, nullptr}},      {"U", "u", {"user", nullptr, nullptr}},
    {"HD", "hd", {"hd", nullptr, nullptr}},
};

// The catalog a typed run of letters names: any start of one of its words,
// tried in the order of the direct goto's catalogs (n is NGC, i is IC).
const DesignationForm* form_for(std::string_view letters) {
    // An empty run is a start of every word and would otherwise name the first catalog.
    if (letters.empty()) return nullptr;
    // substr clips at the word's end, so letters longer than the word never match: "mess" gives M,
    // "ngcs" gives nothing.
    for (const DesignationForm& f : FORMS)
        for (const char* w : f.words)
            if (w && std::string_view(w).substr(0, letters.size()) == letters) return &f;
    return nullptr;
}

// Takes the exact catalog name of a row, capitals included, unlike form_for, which takes typed
// letters. Null means that the catalog has no numbers to search by.
const DesignationForm* form_of_catalog(const std::string& catalog) {
    static const struct {
        const char* catalog;
        int form;
    } map[] = {{"NGC", 0}, {"M", 1}, {"Caldwell", 2}, {"King", 3}, {"IC", 4}, {"User", 5}, {"HD", 6}};
    for (const auto& m : map)
        if (catalog == m.catalog) return &FORMS[m.form];
    return nullptr;
}

// A folded run of letters and digits as a designation key ("ngc7000"), or
// "" when it is none: the letters name a catalog, the digits a number
// (leading zeros dropped).
std::string designation_key(std::string_view run) {
    size_t i = 0;
    while (i < run.size() && is_letter(run[i])) ++i;
    // Letters alone or a run that starts with a digit are no designation; "n7000" is one and
    // becomes "ngc7000".
    if (i == 0 || i == run.size()) return "";
    for (size_t j = i; j < run.size(); ++j)
        if (!is_digit(run[j])) return "";
    const DesignationForm* f = form_for(run.substr(0, i));
    if (!f) return "";
    // Stops before the last digit, so "m031" becomes "m31" while "m000" still keeps one zero.
    size_t d = i;
    while (d + 1 < run.size() && run[d] == '0') ++d;
    return std::string(f->key) + std::string(run.substr(d));
}

// Optimal string alignment distance of typed against word (or, with
// prefix, against the nearest start of word), or 2 when it is more than 1.
int edits(std::string_view q, std::string_view w, bool prefix) {
    // Fills the edit table row by row, keeping only three rows, and gives up as soon as the answer
    // must be more than 1. Callers need only tell 0 or 1 from more, so the result is capped at 2.
    const size_t n = q.size();
    // A start of w more than one letter longer than q costs at least two insertions, so the rest
    // of a long word need not be compared.
    if (prefix && w.size() > n + 1) w = w.substr(0, n + 1);
    const size_t m = w.size();
    // The difference in length is the least number of edits, so two letters or more already decide
    // it.
    if ((m > n ? m - n : n - m) > 1 && !prefix) return 2;
    if (prefix && m + 1 < n) return 2;
    // Rows of the table: two back for a swap of neighbours.
    int d0[64], d1[64], d2[64];
    // Keeps the indices 0 to m inside the 64-entry rows; longer words count as no match. With
    // prefix, w has already been clipped, so there it is the length of q that decides.
    if (m >= 63 || n >= 63) return 2;
    // Row 0: making the first j letters of w from nothing takes j insertions.
    for (size_t j = 0; j <= m; ++j) d1[j] = static_cast<int>(j);
    int* before = d0;
    int* last = d1;
    int* row = d2;
    for (size_t i = 1; i <= n; ++i) {
        row[0] = static_cast<int>(i);
        int low = row[0];
        for (size_t j = 1; j <= m; ++j) {
            // The cheapest of replacing or keeping a letter, dropping one from q, and adding one
            // from w; the line for swapped neighbours looks two rows back and so waits for i > 1,
            // when that row has been filled.
            int v = last[j - 1] + (q[i - 1] == w[j - 1] ? 0 : 1);
            v = std::min(v, last[j] + 1);
            v = std::min(v, row[j - 1] + 1);
            if (i > 1 && j > 1 && q[i - 1] == w[j - 2] && q[i - 2] == w[j - 1]) v = std::min(v, before[j - 2] + 1);
            row[j] = v;
            low = std::min(low, v);
        }
        // Later rows cannot come back to 1. Even a swap, which skips this row, would need a 0 in
        // the row before, and that 0 would have put a 1 at most in this one.
        if (low > 1) return 2;
        // The rows change roles by pointer; the oldest becomes the next one to be overwritten.
        int* t = before;
        before = last;
        last = row;
        row = t;
    }
    if (!prefix) return std::min(last[m], 2);
    int best = 2;
    // last[j] is the cost of q against the first j letters of w, and only lengths n-1 to n+1 can
    // cost 1 or less. Typed "betleg" against "betelgeuse" is cut to "betelge" and finds "betelg"
    // at one swap.
    for (size_t j = (n > 0 ? n - 1 : 0); j <= m; ++j) best = std::min(best, last[j]);
    return best;
}

// How well a typed word matches a word: 0 the whole word, 1 its start,
// 2 with one error, 3 not at all.
int word_match(std::string_view q, std::string_view w) {
    // The order of the tests gives the lowest class that fits; search_sky builds its tiers on
    // these numbers, so their order matters there.
    if (q == w) return 0;
    if (w.size() > q.size() && w.compare(0, q.size(), q) == 0) return 1;
    // Only a word of five letters or more (no digits) takes an error.
    if (q.size() < 5) return 3;
    for (char c : q)
        if (!is_letter(c)) return 3;
    // One error leaves one of the first two letters in place (or swaps them).
    if (w.size() < 2 || !(q[0] == w[0] || q[1] == w[1] || q[1] == w[0] || q[0] == w[1])) return 3;
    // Compares with the starts of w, so an error is also forgiven in a word not yet typed to its
    // end.
    return edits(q, w, true) <= 1 ? 2 : 3;
}

// Great-circle angle in degrees from right ascensions in hours (15 degrees each) and declinations
// in degrees.
double separation_deg(double ra1, double dec1, double ra2, double dec2) {
    const double r = PI / 180;
    const double c = std::sin(dec1 * r) * std::sin(dec2 * r) +
                     std::cos(dec1 * r) * std::cos(dec2 * r) * std::cos((ra1 - ra2) * 15 * r);
    // For equal places rounding can bring the cosine just above 1, where acos would give NaN.
    return std::acos(std::clamp(c, -1.0, 1.0)) / r;
}

// The designations a name mentions: "M 2 (NGC 7089)" gives m2 and ngc7089.
std::vector<std::string> designations_in(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        std::string key = designation_key(w);
        // A catalog word and its number split by a space fold to two words, "m" and "2"; neither
        // is a key by itself, so they are tried together.
        if (key.empty() && i + 1 < words.size() && !w.empty() && is_letter(w[0])) {
            bool digits = !words[i + 1].empty();
            for (char c : words[i + 1]) digits = digits && is_digit(c);
            // Only the full catalog words: "c" or "k" in a name are letters.
            if (digits && (w == "ngc" || w == "ic" || w == "m" || w == "king" || w == "caldwell"))
                key = designation_key(w + words[i + 1]);
        }
        if (!key.empty()) out.push_back(key);
    }
    return out;
}

// One catalog row while build_sky_index decides which rows are the same object.
struct Raw {
    CatalogObject obj;
    int order;  // of its catalog in the sources
    // The key of the row's own number, such as "ngc7089", or empty when its catalog has no
    // designation form.
    std::string own;
    std::vector<std::string> words;
    // Keys of the designations found in the row's name, the links by which rows are merged.
    std::vector<std::string> mentioned;
    // The user's own objects are never merged with others, even at the same place or under the
    // same name.
    bool user;
};

// Follows the links to the row that is its own parent and stands for the whole group, pointing
// each visited row at its grandparent so that later walks are shorter.
size_t find_root(std::vector<size_t>& parent, size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// Appends only words not yet present and keeps the order. Callers record name_words from the
// length of the list, so words already in it must not move.
void add_words(std::vector<std::string>& to, const std::vector<std::string>& words) {
    for (const std::string& w : words)
        if (std::find(to.begin(), to.end(), w) == to.end()) to.push_back(w);
}

// Runs the words together and notes where each begins: "rigil", "kent" gives "rigilkent" with
// starts 0 and 5, so that search_sky can match names typed without spaces from any word on.
void set_joined(SkyObject& o, const std::vector<std::string>& words) {
    o.joined.clear();
    o.word_starts.clear();
    for (const std::string& w : words) {
        o.word_starts.push_back(o.joined.size());
        o.joined += w;
    }
}

// Letters as the star file abbreviates them, with their full names. star_object compares them
// after cutting off a trailing digit and makes both forms searchable.
const char* const GREEK[][2] = {
    {"alp", "alpha"}, {"bet", "beta"}, {"gam", "gamma"}, {"del", "delta"}, {"eps", "epsilon"}, {"zet", "zeta"},
    {"eta", "eta"},   {"the", "theta"}, {"iot", "iota"}, {"kap", "kappa"}, {"lam", "lambda"}, {"mu", "mu"},
    {"nu", "nu"},     {"xi", "xi"},     {"omi", "omicron"}, {"pi", "pi"}, {"rho", "rho"},     {"sig", "sigma"},
    {"tau", "tau"},   {"ups", "upsilon"}, {"phi", "phi"}, {"chi", "chi"}, {"psi", "psi"},     {"ome", "omega"}};

}  // namespace

// Makes the index entry for a body that moves: it carries place_on, which object_place_on calls
// for the date instead of reading stored coordinates.
SkyObject body_object(int body, const std::string& name, const std::string& type, bool sun,
                      std::function<void(double jd_utc, double& ra_hours, double& dec_deg)> place_on) {
    SkyObject o;
    o.name = name;
    o.type = type;
    o.kinds = KIND_BODY;
    o.body = body;
    o.sun = sun;
    o.object.catalog = type;
    o.object.name = name;
    o.words = fold_words(name);
    set_joined(o, o.words);
    // Marks the end of the name's words before the type's words are added; search_sky ranks
    // matches beyond this mark lower.
    o.name_words = o.words.size();
    add_words(o.words, fold_words(type));
    o.place_on = std::move(place_on);
    return o;
}

namespace {

SkyObject star_object(const NamedStar& s, const std::vector<std::string>& reference_names) {
    SkyObject o;
    o.name = s.name;
    o.type = s.bayer.empty() ? "Star" : "Star, " + s.bayer;
    o.kinds = KIND_STAR;
    o.mag = s.mag;
    o.ra_hours = s.ra_hours;
    o.dec_deg = s.dec_deg;
    o.pm_ra_cosdec_mas_yr = s.pm_ra_cosdec_mas_yr;
    o.pm_dec_mas_yr = s.pm_dec_mas_yr;
    // An hd of 0 means that the star has no such number, so it gets neither the text nor the key.
    if (s.hd > 0) {
        o.numbers = "HD" + std::to_string(s.hd);
        o.designations.push_back("hd" + std::to_string(s.hd));
    }
    o.words = fold_words(s.name);
    // Done before the reference table's name is added, so only the star's own name can be typed
    // run together.
    set_joined(o, o.words);
    // ref counts from 1, with 0 for none. The table's name for the star goes in before name_words
    // is set and so ranks as a name of its own.
    if (s.ref >= 1 && static_cast<size_t>(s.ref) <= reference_names.size())
        add_words(o.words, fold_words(reference_names[static_cast<size_t>(s.ref) - 1]));
    o.name_words = o.words.size();
    add_words(o.words, {"star"});
    if (!s.bayer.empty()) {
        // From "bet2" and "cyg" come the letter "bet" and the key "betcyg". A line "bet cyg" runs
        // together to the same key and so matches as a designation, ahead of all name matches.
        std::vector<std::string> b = fold_words(s.bayer);  // "bet2", "cyg"
        std::string letter = b.empty() ? "" : b.front();
        while (!letter.empty() && is_digit(letter.back())) letter.pop_back();
        std::string joined = letter;
        if (b.size() > 1) joined += b.back();
        if (!joined.empty()) o.designations.push_back(joined);
        for (const auto& g : GREEK)
            if (letter == g[0]) add_words(o.words, {g[0], g[1]});
        if (b.size() > 1) add_words(o.words, {b.back()});
    }
    add_words(o.words, fold_words(s.constellation));
    CatalogObject& c = o.object;
    c.catalog = s.hd > 0 ? "HD" : "Star";
    c.number = s.hd;
    c.name = s.name.substr(0, 31);
    c.constellation = s.constellation.substr(0, 31);
    c.description = o.type.substr(0, 31);
    c.chart = std::to_string(uranometria_chart(s.ra_hours, s.dec_deg));
    // The magnitude and the coordinates below are also kept as rounded integers: -1.46 becomes -15
    // tenths, 6.752477 hours 6752 and -16.71611 degrees -1672.
    c.mag_tenths = static_cast<int>(std::lround(s.mag * 10));
    c.ra_hours = s.ra_hours;
    c.dec_deg = s.dec_deg;
    c.ra_millihours = static_cast<int>(std::lround(s.ra_hours * 1000));
    c.dec_centideg = static_cast<int>(std::lround(s.dec_deg * 100));
    return o;
}

// Accepts the text only when all of it is one finite number, so an empty field or "12x" fails.
// from_chars takes no leading plus, hence the skip, but does read "inf" and "nan", hence isfinite.
bool parse_number(const std::string& s, double& v) {
    const char* b = s.data();
    if (!s.empty() && s[0] == '+') ++b;
    auto [end, ec] = std::from_chars(b, s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

}  // namespace

// Looks for parts of words, so "galax" covers galaxy and galaxies alike. The kinds are bits and
// one type can set several; KIND_OTHER stands only when none fits.
unsigned kinds_of_type(std::string_view type) {
    std::string t;
    for (char c : type) t += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    unsigned k = 0;
    if (t.find("galax") != std::string::npos) k |= KIND_GALAXY;
    // A galaxy cluster is made of galaxies, so it keeps the galaxy kind and is left out of the
    // clusters.
    if (t.find("cluster") != std::string::npos && t.find("galaxy cluster") == std::string::npos) k |= KIND_CLUSTER;
    if (t.find("nebul") != std::string::npos || t.find("remnant") != std::string::npos) k |= KIND_NEBULA;
    if (t.find("star") != std::string::npos || t.find("asterism") != std::string::npos) k |= KIND_STAR;
    return k ? k : KIND_OTHER;
}

// Letters and digits stay together in a word and other ASCII characters except the apostrophe end
// it: "M31" is one word, "M 31" and "M-31" are two. The result never holds an empty word.
std::vector<std::string> fold_words(std::string_view text) {
    std::vector<std::string> words;
    std::string w;
    auto end_word = [&] {
        if (!w.empty()) words.push_back(w);
        w.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z') {
            w += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            w += static_cast<char>(c);
        } else if (c == '\'') {
            // An apostrophe joins: "Na'ir" is "nair".
        } else if (c >= 0x80) {
            unsigned cp = c;
            // A two-byte UTF-8 character; a lone byte is taken as Latin-1.
            if (c >= 0xC0 && c < 0xE0 && i + 1 < text.size() &&
                (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
                // Five bits come from the first byte and six from the second: C3 B6 gives 192 + 54
                // = 0xF6, an o with two dots, which folds to "o".
                cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
                ++i;
            } else if (c >= 0xE0 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
                // Longer characters (other scripts) separate words.
                while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
                // No letter has code 0 in latin_base, so it returns "" and the word ends here.
                cp = 0;
            }
            const char* base = latin_base(cp);
            if (*base)
                w += base;
            else
                end_word();
        } else {
            end_word();
        }
    }
    // The last word has no separator after it to end it.
    end_word();
    return words;
}

// Unlike word_match, this sets no least length and allows digits.
bool within_one_edit(std::string_view typed, std::string_view word, bool prefix) {
    return edits(typed, word, prefix) <= 1;
}

// Reads one star per line and drops bad lines with a message rather than failing, so one wrong
// line does not cost the other stars.
std::vector<NamedStar> parse_named_stars(const std::string& text, std::vector<std::string>& problems) {
    std::vector<NamedStar> out;
    int no = 0;
    int bad = 0;
    for (std::string& line : text_lines(text, false)) {
        // Counts comments and blank lines too, so that the number in a message is the line's place
        // in the file.
        ++no;
        if (line.empty() || line[0] == '#' || line.rfind("name,", 0) == 0) continue;
        std::vector<std::string> cols;
        size_t s = 0;
        // Splits at every comma, with no quoting; empty fields are kept, so a trailing comma makes
        // one column too many and the line is refused.
        for (;;) {
            size_t c = line.find(',', s);
            cols.push_back(line.substr(s, c == std::string::npos ? std::string::npos : c - s));
            if (c == std::string::npos) break;
            s = c + 1;
        }
        NamedStar st;
        double ref = 0, hd = 0;
        // ref and hd must be written as 0 when there is none, since an empty field does not parse.
        // Their upper bounds match the twenty reference stars and keep the casts to int below in
        // range; the limit of 31 on the name is the length at which star_object cuts it.
        bool ok = cols.size() == 11 && !cols[0].empty() && cols[0].size() <= 31 && parse_number(cols[3], ref) &&
                  parse_number(cols[4], hd) && parse_number(cols[5], st.ra_hours) && parse_number(cols[6], st.dec_deg) &&
                  parse_number(cols[7], st.pm_ra_cosdec_mas_yr) && parse_number(cols[8], st.pm_dec_mas_yr) &&
                  parse_number(cols[10], st.mag) && st.ra_hours >= 0 && st.ra_hours < 24 && st.dec_deg >= -90 &&
                  st.dec_deg <= 90 && ref >= 0 && ref <= 20 && hd >= 0 && hd < 1e7;
        if (!ok) {
            if (++bad <= 5) problems.push_back("stars.csv line " + std::to_string(no) + ": not a star's line");
            continue;
        }
        st.name = cols[0];
        st.bayer = cols[1];
        st.constellation = cols[2];
        st.ref = static_cast<int>(ref);
        st.hd = static_cast<int>(hd);
        out.push_back(std::move(st));
    }
    // With eight bad lines the first five are listed and this reports the other three.
    if (bad > 5) problems.push_back("stars.csv: " + std::to_string(bad - 5) + " more bad lines not listed");
    return out;
}

// Works in three passes: collect the rows, join those that are one object into groups, then make
// one index entry per group in the order the rows came.
SkyIndex build_sky_index(const SkySources& src) {
    std::vector<Raw> raws;
    for (size_t c = 0; c < src.catalogs.size(); ++c) {
        for (const CatalogObject& obj : src.catalogs[c]) {
            const DesignationForm* f = form_of_catalog(obj.catalog);
            Raw r{obj, static_cast<int>(c), f ? std::string(f->key) + std::to_string(obj.number) : "",
                  fold_words(obj.name), {}, obj.catalog == "User"};
            r.mentioned = designations_in(r.words);
            raws.push_back(std::move(r));
        }
    }
    // One object under all its numbers: a name that mentions another's
    // number ("M 2 (NGC 7089)"), or the same name at the same place.
    std::vector<size_t> parent(raws.size());
    // At first each row is a group of its own.
    std::iota(parent.begin(), parent.end(), 0);
    std::unordered_map<std::string, std::vector<size_t>> by_key, by_name;
    for (size_t i = 0; i < raws.size(); ++i) {
        if (raws[i].user) continue;
        if (!raws[i].own.empty()) by_key[raws[i].own].push_back(i);
        std::string name;
        // The space after each word keeps names apart that would be equal when run together.
        for (const std::string& w : raws[i].words) name += w + " ";
        by_name[name].push_back(i);
    }
    // A shared name or number alone is not enough: the places must agree as well, within 1 degree
    // for a mentioned number and 0.2 degrees for an equal name. Which row becomes the root does
    // not matter, since entries follow the order of the rows.
    auto join = [&](size_t a, size_t b, double within_deg) {
        const Raw& x = raws[a];
        const Raw& y = raws[b];
        if (separation_deg(x.obj.ra_hours, x.obj.dec_deg, y.obj.ra_hours, y.obj.dec_deg) > within_deg) return;
        parent[find_root(parent, a)] = find_root(parent, b);
    };
    for (size_t i = 0; i < raws.size(); ++i) {
        if (raws[i].user) continue;
        for (const std::string& d : raws[i].mentioned) {
            auto it = by_key.find(d);
            if (it == by_key.end()) continue;
            for (size_t j : it->second)
                if (j != i) join(i, j, 1.0);
        }
    }
    // Only rows from different catalogs are joined here, so a name used twice in one catalog stays
    // two objects. The map's order is not fixed, but the groups come out the same.
    for (auto& [name, list] : by_name)
        for (size_t k = 1; k < list.size(); ++k)
            if (raws[list[k]].order != raws[list[0]].order) join(list[k], list[0], 0.2);

    SkyIndex index;
    std::unordered_map<size_t, size_t> object_of_root;
    for (size_t i = 0; i < raws.size(); ++i) {
        const size_t root = find_root(parent, i);
        // The size is taken before the new entry is added, so it is that entry's position; for a
        // root already seen emplace changes nothing and returns the old position.
        auto [it, fresh] = object_of_root.emplace(root, index.objects.size());
        if (fresh) index.objects.emplace_back();
        // This reference lasts for one round only, as adding the next entry can move the whole
        // vector.
        SkyObject& o = index.objects[it->second];
        const Raw& r = raws[i];
        // The sources are in the order numbers are listed: the first member
        // names the object.
        if (fresh) {
            o.name = r.obj.name;
            o.type = r.obj.description;
            o.ra_hours = r.obj.ra_hours;
            o.dec_deg = r.obj.dec_deg;
            o.object = r.obj;
            set_joined(o, r.words);
        } else if ((o.type.empty() || o.type == "Unknown type") && !r.obj.description.empty()) {
            o.type = r.obj.description;
        }
        // The first member with a known magnitude supplies it; later ones do not replace it.
        if (o.mag == MAG_NONE && r.obj.mag_tenths != MAG_UNKNOWN_TENTHS) o.mag = r.obj.mag_tenths / 10.0;
        if (const DesignationForm* f = form_of_catalog(r.obj.catalog)) {
            if (!o.numbers.empty()) o.numbers += ' ';
            // Builds the list of numbers shown, such as "M2 NGC7089", in the order of the sources.
            o.numbers += f->shown + std::to_string(r.obj.number);
        }
        if (!r.own.empty()) o.designations.push_back(r.own);
        add_words(o.words, r.words);
    }
    // Waits until the groups are complete: type words must follow the name words of every member,
    // or name_words would not divide them, and a later member may have filled in the type.
    for (SkyObject& o : index.objects) {
        o.name_words = o.words.size();
        add_words(o.words, fold_words(o.type));
        o.kinds = kinds_of_type(o.type);
    }
    // Stars and bodies are not merged with catalog rows. Coming last, they also lose a full tie in
    // search_sky, which goes by position.
    for (const NamedStar& s : src.stars) index.objects.push_back(star_object(s, src.reference_names));
    for (const SkyObject& b : src.bodies) index.objects.push_back(b);
    return index;
}

SkyIndex load_sky_index(const std::string& catalog_dir, std::vector<std::string>& problems) {
    SkySources src;
    // This order decides which row names a merged object and how its numbers are listed: an object
    // in both M and NGC is shown under its M row.
    for (const char* c : {"M", "NGC", "Caldwell", "IC", "King", "User"}) src.catalogs.push_back(catalog_objects(c));
    std::string text;
    const std::string path = catalog_dir + "/stars.csv";
    // A file that cannot be read adds a message and leaves the stars out; the index is still built
    // from the catalogs.
    const int err = read_file_head(path, text, STAR_FILE_MAX_BYTES);
    if (err)
        problems.push_back("Cannot read the named stars, " + path + ": " + error_text(err));
    else
        src.stars = parse_named_stars(text, problems);
    for (const ReferenceStar& r : REFERENCE_STARS) {
        // The name fills 12 characters from position 5 of the printed row, after "  1  "-style
        // numbering, so a change to the table's layout must be followed here.
        std::string name = std::string(r.row).substr(5, 12);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // All entries are kept in table order, because a star's ref less 1 is the position in this
        // list.
        src.reference_names.push_back(name);
    }
    return build_sky_index(src);
}

// FOUND here means only that the line can be searched. Control characters are tested first, so
// they are reported even in a line that is also too long.
SearchStatus search_line_status(std::string_view line) {
    for (char c : line) {
        // Where char is signed, bytes of accented letters are negative and would pass for control
        // characters without this cast.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) return SearchStatus::CONTROL;
    }
    // Counts bytes, so an accented letter in UTF-8 takes two of the allowance.
    if (line.size() > SEARCH_MAX_CHARS) return SearchStatus::TOO_LONG;
    if (fold_words(line).empty()) return SearchStatus::EMPTY;
    return SearchStatus::FOUND;
}

std::string search_problem_text(SearchStatus status, std::string_view line) {
    switch (status) {
        case SearchStatus::EMPTY: return "Nothing to search for: type a name or a catalog number";
        case SearchStatus::CONTROL: return "A control key is no part of a name: nothing was searched for";
        case SearchStatus::TOO_LONG:
            return "A search takes at most " + std::to_string(SEARCH_MAX_CHARS) +
                   " characters: nothing was searched for";
        case SearchStatus::NO_MATCH: return "Nothing is named '" + std::string(line) + "'";
        case SearchStatus::FOUND: break;
    }
    return {};
}

// Gives each object a tier, 0 being the best, and lists those that match at all, best first. A
// line that cannot be searched returns at once with its status and no hits.
SearchResult search_sky(const SkyIndex& index, std::string_view line) {
    SearchResult r;
    r.status = search_line_status(line);
    if (r.status != SearchStatus::FOUND) return r;
    std::vector<std::string> q = fold_words(line);
    std::string joined;
    for (const std::string& w : q) joined += w;
    // "n 7000" runs together to "n7000" and becomes "ngc7000". A line that is no catalog number
    // serves as its own key, which is how a Bayer key such as "betcyg" is met.
    std::string key = designation_key(joined);
    if (key.empty()) key = joined;
    // "The" before a name is no part of it.
    if (q.size() > 1 && q.front() == "the") q.erase(q.begin());

    struct Scored {
        // Tier 0 is a designation, 1 the complete name, 2 whole words of it, 3 starts of words, 4
        // one error, and 5 to 7 the same three grades when a word was found only outside the name.
        // first is 0 when the first typed word matched the object's first word best.
        int tier, first;
        double mag;
        size_t i;
    };
    std::vector<Scored> found;
    for (size_t i = 0; i < index.objects.size(); ++i) {
        const SkyObject& o = index.objects[i];
        int tier = 99, first = 1;
        for (const std::string& d : o.designations)
            if (d == key) tier = 0;
        if (tier != 0) {
            int worst = 0;
            bool all_whole = true;
            // Every typed word must match something, and the worst of them grades the object; a
            // word without a match leaves 9 and ends the loop.
            for (size_t k = 0; k < q.size() && worst < 9; ++k) {
                int best = 9;
                for (size_t j = 0; j < o.words.size() && best > 0; ++j) {
                    int m = word_match(q[k], o.words[j]);
                    if (m == 3) continue;
                    // Puts even a whole word of the type or constellation (0 + 3) behind a name
                    // word with an error (2).
                    if (j >= o.name_words) m += 3;
                    if (m < best) {
                        best = m;
                        if (k == 0) first = j == 0 ? 0 : 1;
                    }
                }
                if (best != 0) all_whole = false;
                worst = std::max(worst, best);
            }
            if (worst < 9) {
                // For a star named Sirius, "sirius" gives tier 1, "sir" 2 + 1 = 3, "siruis" 2 + 2
                // = 4, and "star", a whole word outside the name, 2 + 3 = 5.
                tier = all_whole && q.size() == o.name_words ? 1 : 2 + worst;
            } else {
                // The words run together, from the start of any word of the name.
                for (size_t s : o.word_starts) {
                    std::string_view rest = std::string_view(o.joined).substr(s);
                    const int m = word_match(joined, rest);
                    if (m <= 1) tier = std::min(tier, 3);
                    if (m == 2) tier = std::min(tier, 4);
                }
                // An unfinished number offers the longer ones, as "m4" does m42. The last
                // character must be a digit, or "ngc" alone would bring in the whole catalog.
                for (const std::string& d : o.designations)
                    if (d.size() > key.size() && d.compare(0, key.size(), key) == 0 && is_digit(key.back()))
                        tier = std::min(tier, 3);
            }
        }
        if (tier != 99) found.push_back({tier, first, o.mag, i});
    }
    // Within a tier the brighter object, with the smaller magnitude, comes first. The position
    // settles what is left, so equal searches give equal lists although std::sort does not keep
    // the order of ties.
    std::sort(found.begin(), found.end(), [](const Scored& a, const Scored& b) {
        if (a.tier != b.tier) return a.tier < b.tier;
        if (a.first != b.first) return a.first < b.first;
        if (a.mag != b.mag) return a.mag < b.mag;
        return a.i < b.i;
    });
    for (const Scored& s : found) r.hits.push_back(s.i);
    if (!found.empty()) r.top_tier = found.front().tier;
    // Counts the hits that share the best tier, which tells a single best answer from several
    // equally good ones.
    for (const Scored& s : found) r.top_count += s.tier == r.top_tier ? 1 : 0;
    r.status = r.hits.empty() ? SearchStatus::NO_MATCH : SearchStatus::FOUND;
    return r;
}

// A body's own place_on takes precedence and ignores the proper_motion flag; other objects start
// from their stored place.
void object_place_on(const SkyObject& o, double jd_utc, bool proper_motion, double& ra_hours, double& dec_deg) {
    if (o.place_on) {
        o.place_on(jd_utc, ra_hours, dec_deg);
        return;
    }
    ra_hours = o.ra_hours;
    dec_deg = o.dec_deg;
    if (!proper_motion || (o.pm_ra_cosdec_mas_yr == 0 && o.pm_dec_mas_yr == 0)) return;
    // Julian years since J2000.0, negative before it, which moves the star backwards.
    const double years = (jd_utc - 2451545.0) / 365.25;
    const double mas_to_deg = 1.0 / 3.6e6;
    const double c = std::cos(o.dec_deg * PI / 180);
    dec_deg = o.dec_deg + o.pm_dec_mas_yr * mas_to_deg * years;
    // The catalog's motion in right ascension is already multiplied by cos dec, so it is divided
    // out, and 15 turns degrees into hours. For Sirius, 25 years at -546 mas make about -0.00026
    // hours. At a pole the cosine vanishes and the right ascension is left as it is.
    if (c > 1e-9) ra_hours = o.ra_hours + o.pm_ra_cosdec_mas_yr * mas_to_deg / c * years / 15;
    // Motion across 0 hours can leave the range: -0.0001 becomes 23.9999 and 24.0002 becomes
    // 0.0002.
    ra_hours = std::fmod(ra_hours + 24.0, 24.0);
}

Target object_target(const SkyObject& o, double jd_utc, bool proper_motion) {
    // Works on a copy, so the index keeps its stored place and can serve another date.
    CatalogObject c = o.object;
    object_place_on(o, jd_utc, proper_motion, c.ra_hours, c.dec_deg);
    return Target::catalog(c);
}
