/*
 * Turns catalogs of sky objects, given as CSV text, into tables in memory and answers lookups from
 * them. A load first resets a table to empty slots; the text is then cut into lines, and each line
 * is split into columns, checked in full and only then stored at the index of its number. A line
 * that fails leaves the table as it was and becomes a text in the caller's list, and reading goes
 * on with the next one. The tables are shared by the loaders and the lookups, so a lookup finds
 * nothing until a load has run. The atlas chart is computed for lines that give none.
 */
#include "align/catalog.h"

#include <strings.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "state/mount_state.h"
#include "sky/angles.h"

namespace {

// Limits that keep any file content cheap to read: lines longer than this
// are refused without being stored, and a file is read no further than
// MAX_FILE_BYTES (the largest shipped catalog is well under 1 MB).
constexpr size_t MAX_LINE = 255;
constexpr size_t MAX_FILE_BYTES = 8u << 20;
constexpr int MAX_PROBLEMS_PER_FILE = 20;
constexpr int COLUMNS = 8;

struct CatObject {
    // Tells a filled slot from a gap in the numbering; it also shows the reader that a number is
    // given a second time.
    bool present = false;
    int ra_millihours = 0;
    int dec_centideg = 0;
    double ra_hours = 0;  // as the file gives them, for the goto
    double dec_deg = 0;
    int mag_tenths = MAG_UNKNOWN_TENTHS;
    char name[TEXT_LEN] = {};
    char constellation[TEXT_LEN] = {};
    char description[TEXT_LEN] = {};
    char chart[TEXT_LEN] = {};
};

struct Catalog {
    const char* name;  // as the program names it (cat_name)
    int limit;         // numbers 1 to limit - 1
    const char* file;  // shipped file, or nullptr for the user's own
    std::vector<CatObject> objects;  // indexed by number
};

// The object lists start with no slots at all, which is why the lookups test a number against the
// size of the list and not against limit.
Catalog g_catalogs[] = {
    {"NGC", 7839, "ngc.csv", {}},           {"M", 111, "messier.csv", {}}, {"Caldwell", 111, "caldwell.csv", {}},
    {"King", 27, "king.csv", {}},           {"IC", 5339, "ic.csv", {}},    {"User", 101, nullptr, {}},
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A field quoted in a problem text: short and printable.
std::string shown(std::string_view s) {
    std::string out = "'";
    for (size_t i = 0; i < s.size() && i < 16; ++i) out += (s[i] >= 32 && s[i] < 127) ? s[i] : '?';
    if (s.size() > 16) out += "...";
    return out + "'";
}

// A plain decimal number, all of s, finite.
bool parse_decimal(std::string_view s, double& out) {
    if (s.empty()) return false;
    bool neg = false;
    if (s.front() == '+' || s.front() == '-') {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    // With the sign already taken off, the first character must be a digit or a point. This
    // refuses a second sign, as in "+-5", and the words "inf" and "nan", which from_chars would
    // accept.
    if (s.empty() || !(s.front() == '.' || (s.front() >= '0' && s.front() <= '9'))) return false;
    double v = 0;
    // The fixed format knows no exponent: for "1e3" the parse stops at the "e", so end is not the
    // end of the text and the field is refused.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
    out = neg ? -v : v;
    return true;
}

// Decimal units, or whole units and minutes (and seconds) as "D:M" or
// "D:M:S", with an optional sign in front of the whole.
bool parse_angle(std::string_view s, double& out) {
    if (s.find(':') == std::string_view::npos) return parse_decimal(s, out);
    bool neg = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        // The sign is kept apart from the parts and applied to the sum at the end. Read as part of
        // the whole units it would be lost for "-0:30", which must give -0.5.
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    double parts[3] = {0, 0, 0};
    int count = 0;
    while (true) {
        size_t colon = s.find(':');
        std::string_view piece = s.substr(0, colon);
        // The test of count comes first, so that a fourth piece is refused before parts is indexed
        // with 3. An empty piece, as in "5:" or "5::30", is refused too, and so is a sign on any
        // piece, since the one allowed has been removed.
        if (count == 3 || piece.empty() || piece.front() == '+' || piece.front() == '-' ||
            !parse_decimal(piece, parts[count]))
            return false;
        ++count;
        if (colon == std::string_view::npos) break;
        s.remove_prefix(colon + 1);
    }
    if (parts[0] != std::floor(parts[0])) return false;  // only the last part may have decimals
    if (count == 3 && parts[1] != std::floor(parts[1])) return false;
    // For a text of two pieces the third part is still 0 and passes.
    if (parts[1] >= 60 || parts[2] >= 60) return false;
    // "5:34:30" gives 5 + 34/60 + 30/3600 = 5.575.
    double v = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    out = neg ? -v : v;
    return true;
}

// Copies a text column into a field: at most 31 characters, tabs as blanks.
void copy_text(char (&field)[TEXT_LEN], std::string_view s) {
    // One place is kept for the closing zero. The reader lets only ASCII through, so cutting a
    // long text here cannot split a character of several bytes.
    size_t n = s.size() < TEXT_LEN - 1 ? s.size() : TEXT_LEN - 1;
    for (size_t i = 0; i < n; ++i) field[i] = s[i] == '\t' ? ' ' : s[i];
    field[n] = '\0';
}

// Splits one line into its columns: commas separate them, a column may be
// quoted ("a, b" with "" for a quote), blanks around a column are dropped.
// Returns false (with why) for an unclosed quote or text after a closing one.
bool split_columns(std::string_view line, std::vector<std::string>& cols, const char*& why) {
    cols.clear();
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::string col;
        if (i < line.size() && line[i] == '"') {
            ++i;
            while (true) {
                if (i >= line.size()) {
                    why = "a quote is not closed";
                    return false;
                }
                if (line[i] == '"') {
                    // A doubled quote must be looked for before the quote is taken as the closing
                    // one. The text "a ""b"" c" in quotes becomes a "b" c.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        col += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                col += line[i++];
            }
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i < line.size() && line[i] != ',') {
                why = "text after a closing quote";
                return false;
            }
        } else {
            size_t end = line.find(',', i);
            if (end == std::string_view::npos) end = line.size();
            col = std::string(trim(line.substr(i, end - i)));
            i = end;
        }
        cols.push_back(std::move(col));
        // The end is tested before the comma is stepped over, so a line ending in a comma goes
        // round once more and gets an empty last column. A line without a chart therefore still
        // has its full number of columns if it ends with the comma.
        if (i >= line.size()) return true;
        ++i;  // the comma
    }
}

// Reads one catalog file into its table and notes every problem.
class CatalogReader {
public:
    // The reader keeps references to the table and the problem list, so both must outlive it, and
    // the table must already have limit slots, as line() indexes it directly. The header flag and
    // the problem counts belong to one text, so each text needs a new reader.
    CatalogReader(Catalog& cat, std::string shown_name, std::vector<std::string>& problems)
        : cat_(cat), file_(std::move(shown_name)), problems_(problems) {}

    void line(int no, std::string_view text, bool too_long) {
        // The mark and the \r of a Windows line end have to go before the character test below,
        // which would refuse the line for either.
        if (no == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 mark
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (too_long || text.size() > MAX_LINE) return bad(no, "longer than " + std::to_string(MAX_LINE) + " characters");
        for (char c : text) {
            unsigned char u = static_cast<unsigned char>(c);
            if ((u < 32 && c != '\t') || u >= 127)
                return bad(no, "not plain text (control or non-ASCII characters)");
        }
        std::string_view body = trim(text);
        if (body.empty() || body.front() == '#') return;
        const char* why = "";
        if (!split_columns(body, cols_, why)) return bad(no, why);
        bool first = !seen_content_;
        seen_content_ = true;
        // Only the first line that is neither blank nor a comment can be the header. It is skipped
        // before its columns are counted; a line starting with "number" further down is reported
        // as bad.
        if (first && strcasecmp(cols_[0].c_str(), "number") == 0) return;  // the header
        if (cols_.size() != COLUMNS)
            return bad(no, std::to_string(COLUMNS) + " columns expected, found " + std::to_string(cols_.size()));

        const std::string& num = cols_[0];
        int n = 0;
        // At most nine digits keep the value within an int: 999999999 is the largest that can be
        // built below. Leading zeros are allowed, so "007" is 7.
        bool digits = !num.empty() && num.size() <= 9;
        for (char c : num) digits = digits && c >= '0' && c <= '9';
        if (!digits) return bad(no, "bad number " + shown(num));
        for (char c : num) n = n * 10 + (c - '0');
        if (n < 1 || n >= cat_.limit)
            return bad(no, "number " + std::to_string(n) + " is outside 1 to " + std::to_string(cat_.limit - 1));

        double ra = 0, dec = 0, mag = 0;
        if (!parse_angle(cols_[5], ra) || ra < 0 || ra >= 24)
            return bad(no, "bad RA " + shown(cols_[5]) + " (hours, 0 to 24)");
        if (!parse_angle(cols_[6], dec) || dec < -90 || dec > 90)
            return bad(no, "bad Dec " + shown(cols_[6]) + " (degrees, -90 to +90)");
        // An empty magnitude is allowed and stored as unknown. A given one is held to -30 to 40,
        // so its tenths lie between -300 and 400 and cannot be mistaken for the 999 that means
        // unknown.
        bool has_mag = !cols_[4].empty();
        if (has_mag && (!parse_decimal(cols_[4], mag) || mag < -30 || mag > 40))
            return bad(no, "bad magnitude " + shown(cols_[4]));

        // Nothing is written before this point, so a refused line does not use up its number: a
        // later good line with the same number is still taken.
        CatObject& o = cat_.objects[n];
        if (o.present) return bad(no, "number " + std::to_string(n) + " given again (the first is kept)");
        o.present = true;
        o.ra_hours = ra;
        o.dec_deg = dec;
        o.ra_millihours = static_cast<int>(std::lround(ra * 1000.0));
        // Rounded, not cut off, because a decimal fraction is seldom exact in binary: 0.29 * 100
        // comes out just under 29 and would be cut to 28.
        o.dec_centideg = static_cast<int>(std::lround(dec * 100.0));
        o.mag_tenths = has_mag ? static_cast<int>(std::lround(mag * 10.0)) : MAG_UNKNOWN_TENTHS;
        if (cols_[1].empty())
            copy_text(o.name, std::string(cat_.name) + " " + std::to_string(n));
        else
            copy_text(o.name, cols_[1]);
        copy_text(o.constellation, cols_[2]);
        copy_text(o.description, cols_[3]);
        if (cols_[7].empty())
            copy_text(o.chart, std::to_string(uranometria_chart(ra, dec)));
        else
            copy_text(o.chart, cols_[7]);
    }

    void problem(const std::string& text) { problems_.push_back(file_ + ": " + text); }

    void finish() {
        // With 25 bad lines, 20 are listed and this adds "5 more bad lines not listed". It has to
        // run after the last line, when the count is complete.
        if (dropped_ > 0) problem(std::to_string(dropped_) + " more bad lines not listed");
    }

private:
    void bad(int no, const std::string& what) {
        if (listed_ >= MAX_PROBLEMS_PER_FILE) {
            ++dropped_;
            return;
        }
        ++listed_;
        problems_.push_back(file_ + " line " + std::to_string(no) + ": " + what);
    }

    Catalog& cat_;
    std::string file_;
    std::vector<std::string>& problems_;
    std::vector<std::string> cols_;
    bool seen_content_ = false;
    int listed_ = 0;
    int dropped_ = 0;
};

// Reads a file line by line into the reader. Returns 0, or the error number
// when the file cannot be opened or is not a plain file.
void read_catalog_text(std::string data, CatalogReader& reader) {
    bool truncated = data.size() > MAX_FILE_BYTES;
    if (truncated) data.resize(MAX_FILE_BYTES);
    std::string line;
    line.reserve(MAX_LINE);
    bool too_long = false;
    int line_no = 1;
    for (char c : data) {
        if (c == '\n') {
            reader.line(line_no++, line, too_long);
            line.clear();
            too_long = false;
        } else if (line.size() < MAX_LINE + 1) {
            line += c;  // one beyond the limit, so that a closing \r still fits
        } else {
            // The rest of an overlong line is dropped, but the loop still runs to its \n, so the
            // numbers of the following lines stay right.
            too_long = true;
        }
    }
    // The last line may have no \n after it and would otherwise be lost.
    if (!line.empty() || too_long) reader.line(line_no, line, too_long);
    if (truncated) reader.problem("larger than " + std::to_string(MAX_FILE_BYTES >> 20) + " MB; the rest was not read");
    reader.finish();
}

int read_catalog_file(const std::string& path, CatalogReader& reader) {
    std::string data;
    // One byte more than the limit is asked for, so that a larger file shows itself by its size in
    // read_catalog_text.
    int err = read_file_head(path, data, MAX_FILE_BYTES + 1);
    if (err) return err;  // EISDIR or EINVAL: a folder, device or pipe is no catalog
    read_catalog_text(std::move(data), reader);
    return 0;
}

void load_one(Catalog& cat, const std::string& path, const std::string& shown_name, bool missing_is_problem,
              std::vector<std::string>& problems) {
    // The table is reset before the file is opened, so a file that cannot be read leaves an empty
    // catalog, not the objects of an earlier load. Slot 0 exists but is never filled.
    cat.objects.assign(static_cast<size_t>(cat.limit), CatObject{});
    CatalogReader reader(cat, shown_name, problems);
    int err = read_catalog_file(path, reader);
    if (err == ENOENT) {
        if (missing_is_problem) problems.push_back("Missing catalog file " + path);
    } else if (err != 0) {
        problems.push_back("Cannot read catalog file " + path + ": " + error_text(err));
    }
}


}  // namespace

void load_catalogs(const std::string& dir, const std::string& user_dir, std::vector<std::string>& problems) {
    for (Catalog& cat : g_catalogs) {
        if (cat.file) {
            load_one(cat, dir + "/" + cat.file, cat.file, true, problems);
        } else {
            // Having no catalog of one's own is no problem: the table is emptied and nothing is
            // reported.
            std::string found = find_file_nocase(user_dir, "USER.CSV");
            if (found.empty())
                cat.objects.assign(static_cast<size_t>(cat.limit), CatObject{});
            else
                load_one(cat, user_dir + "/" + found, found, false, problems);
        }
    }
}

void load_catalogs(const std::string& dir, std::vector<std::string>& problems) {
    load_catalogs(dir, ".", problems);
}

namespace {
// The caller must have checked that the number is within the list and its slot is present; nothing
// is tested here.
CatalogObject object_of(const Catalog& cat, int number) {
    const CatObject& o = cat.objects[number];
    CatalogObject found;
    found.catalog = cat.name;
    found.number = number;
    found.name = o.name;
    found.constellation = o.constellation;
    found.description = o.description;
    found.chart = o.chart;
    found.mag_tenths = o.mag_tenths;
    found.ra_millihours = o.ra_millihours;
    found.dec_centideg = o.dec_centideg;
    found.ra_hours = o.ra_hours;
    found.dec_deg = o.dec_deg;
    return found;
}
}  // namespace

std::optional<CatalogObject> find_catalog_object(const std::string& catalog, int number) {
    for (const Catalog& cat : g_catalogs) {
        if (strcasecmp(catalog.c_str(), cat.name) != 0) continue;
        // The test for less than 1 must come before the cast, which would turn a negative number
        // into a huge one.
        if (number < 1 || static_cast<size_t>(number) >= cat.objects.size() || !cat.objects[number].present) break;
        return object_of(cat, number);
    }
    return std::nullopt;
}

std::vector<CatalogObject> catalog_objects(const std::string& catalog) {
    std::vector<CatalogObject> out;
    for (const Catalog& cat : g_catalogs) {
        if (strcasecmp(catalog.c_str(), cat.name) != 0) continue;
        for (size_t n = 1; n < cat.objects.size(); ++n)
            if (cat.objects[n].present) out.push_back(object_of(cat, static_cast<int>(n)));
    }
    return out;
}

// Finds the zone of declination by the distance from the equator, then the chart within it by
// right ascension. Charts are numbered from the north pole southward: 1 to 214 north, 215 to 259
// along the equator, 260 to 473 south. A position that is not finite gives 0, which is no chart.
int uranometria_chart(double ra_hours, double dec_deg) {
    // Declination zones from the pole: lower edge and number of charts.
    static const struct {
        double lo;
        int charts;
    } zones[] = {{84.5, 2}, {72.5, 12}, {61.0, 20}, {50.0, 24}, {39.0, 30},
                 {28.0, 36}, {17.0, 45}, {5.5, 45},  {0.0, 45}};
    if (!std::isfinite(ra_hours) || !std::isfinite(dec_deg)) return 0;
    const double ra = fold(ra_hours, 24, 0, Upper::OUT);
    double d = std::fabs(dec_deg);
    int first = 1, n = 45;
    bool cap = false;
    for (size_t i = 0; i < sizeof zones / sizeof zones[0]; ++i) {
        n = zones[i].charts;
        if (d >= zones[i].lo) {
            cap = i == 0;
            break;
        }
        // Passing over a zone adds its charts, so first ends as the lowest chart number of the
        // zone found.
        first += n;
    }
    double w = 24.0 / n;
    // At declination -20 the northern twin zone starts at 125 and has 45 charts, so the southern
    // one starts at 475 - 125 - 45 = 305.
    if (d < 5.5)
        first = 215;  // the equatorial zone serves both signs
    else if (dec_deg < 0)
        first = 475 - first - n;  // south zones mirror the north, numbered on
    int k;
    if (cap) {
        double r = dec_deg < 0 ? 24.0 - ra : ra;  // the south cap runs the other way
        k = static_cast<int>(std::floor(r / 12.0));
        // In the south a right ascension of 0 gives r = 24 and so k = 2, which is brought back to
        // 1, for chart 473.
        k = k < 0 ? 0 : (k > 1 ? 1 : k);
    } else {
        // Half a width is added because the first chart of a zone is centred on 0 hours and
        // reaches to both sides of it. With 45 charts w is 0.533, so 23.8 hours becomes 24.067,
        // folds to 0.067 and falls in chart k = 0.
        k = static_cast<int>(std::floor(fold(ra + w / 2.0, 24, 0, Upper::OUT) / w));
        k = k < 0 ? 0 : (k > n - 1 ? n - 1 : k);
    }
    return first + k;
}

void load_user_catalog_text(const std::string& text, std::vector<std::string>& problems) {
    for (Catalog& cat : g_catalogs) {
        if (cat.file) continue;
        // Emptied first, so that the new text replaces the earlier objects; otherwise their
        // numbers would be reported as given again.
        cat.objects.assign(static_cast<size_t>(cat.limit), CatObject{});
        CatalogReader reader(cat, "USER.CSV", problems);
        read_catalog_text(text, reader);
    }
}
