/*
 * Turns the text of HORIZON.TXT into a list of points and interpolates the horizon's altitude
 * between them. Loading finds the file, reads a bounded amount of it and hands the text to the
 * parser, which checks it line by line, gathers complaints for the caller and sorts what it
 * accepted. The lookup relies on that result: points in rising azimuth, no azimuth twice, all from
 * 0 up to but not including 360.
 */
#include "align/horizon.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "console/numbers.h"
#include "console/text_format.h"
#include "platform/files.h"

namespace {

constexpr size_t MAX_FILE_BYTES = 1u << 20;
constexpr size_t MAX_LINE = 255;
constexpr size_t MAX_POINTS = 3600;
// Further bad lines are only counted: 13 of them give ten texts and one closing "3 more".
constexpr int MAX_LISTED = 10;

// A field quoted in a problem: short and printable.
std::string shown(const std::string& s) { return quoted_field(s, 20); }

// A number quoted as it was written, cut short when it runs long.
std::string clipped(const std::string& s) { return s.size() > 20 ? s.substr(0, 20) + "..." : s; }

}  // namespace

double Horizon::altitude_at(double az_deg) const {
    if (points.empty()) return 0;
    // One point makes a level horizon all round; an azimuth that is not finite gets the first
    // point's altitude, since it has no neighbours to search for.
    if (points.size() == 1 || !std::isfinite(az_deg)) return points.front().alt_deg;
    double az = std::fmod(az_deg, 360.0);
    if (az < 0) az += 360;
    // The points on either side, round through north past the last.
    auto next = std::upper_bound(points.begin(), points.end(), az,
                                 [](double a, const Point& p) { return a < p.az_deg; });
    // A point exactly at az becomes lo, so its own altitude comes back. Past the last point hi is
    // the first, and before the first lo is the last.
    const Point& hi = next == points.end() ? points.front() : *next;
    const Point& lo = next == points.begin() ? points.back() : *(next - 1);
    double span = hi.az_deg - lo.az_deg;
    double from = az - lo.az_deg;
    // Across north the differences come out negative. With points 350/10 and 10/20 and az 5, span
    // goes from -340 to 20 and from goes from -345 to 15, giving 10 + 10 * 15/20 = 17.5.
    if (span <= 0) span += 360;
    if (from < 0) from += 360;
    return lo.alt_deg + (hi.alt_deg - lo.alt_deg) * (from / span);
}

Horizon parse_horizon(const std::string& text, std::vector<std::string>& problems) {
    Horizon h;
    int listed = 0, unlisted = 0;
    auto bad = [&](int no, const std::string& why) {
        if (listed < MAX_LISTED) {
            ++listed;
            problems.push_back("HORIZON.TXT line " + std::to_string(no) + ": " + why);
        } else {
            ++unlisted;
        }
    };
    int no = 0;
    for (std::string& line : text_lines(text, true)) {
        ++no;
        if (line.size() > MAX_LINE) {
            bad(no, "longer than " + std::to_string(MAX_LINE) + " characters");
            continue;
        }
        // The length limit above counts the comment too, but the character check below does not: a
        // comment may hold non-ASCII text.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::vector<std::string> fields;
        std::string f;
        bool control = false;
        for (char c : line) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (c == ' ' || c == '\t' || c == ',' || c == ';') {
                if (!f.empty()) fields.push_back(f);
                f.clear();
            } else {
                if (u < 32 || u >= 127) control = true;
                f += c;
            }
        }
        if (!f.empty()) fields.push_back(f);
        if (fields.empty() && !control) continue;
        if (control) {
            bad(no, "not plain text (control or non-ASCII characters)");
            continue;
        }
        double az = 0, alt = 0;
        if (fields.size() != 2 || !whole_real(fields[0], az) || !whole_real(fields[1], alt)) {
            bad(no, shown(line) + " is not an azimuth and an altitude (degrees, e.g. 135 20)");
            continue;
        }
        if (az < 0 || az > 360) {
            bad(no, "azimuth " + clipped(fields[0]) + " is outside 0 to 360");
            continue;
        }
        if (alt < -10 || alt > 90) {
            bad(no, "altitude " + clipped(fields[1]) + " is outside -10 to 90");
            continue;
        }
        // North has one form, so 360 after a 0 counts as a repeat.
        if (az == 360) az = 0;
        auto same = std::find_if(h.points.begin(), h.points.end(), [&](const Horizon::Point& p) { return p.az_deg == az; });
        if (same != h.points.end()) {
            bad(no, "azimuth " + clipped(fields[0]) + " given again (the first is kept)");
            continue;
        }
        if (h.points.size() >= MAX_POINTS) {
            bad(no, "more than " + std::to_string(MAX_POINTS) + " points; the rest is left out");
            // Only a valid new point beyond the limit gets here; the points already taken are
            // still sorted and returned.
            break;
        }
        h.points.push_back({az, alt});
    }
    if (unlisted > 0) problems.push_back("HORIZON.TXT: " + std::to_string(unlisted) + " more bad lines not listed");
    // altitude_at's binary search needs this order, whatever order the lines came in.
    std::sort(h.points.begin(), h.points.end(),
              [](const Horizon::Point& a, const Horizon::Point& b) { return a.az_deg < b.az_deg; });
    return h;
}

Horizon load_horizon(const std::string& dir, std::vector<std::string>& problems) {
    const std::string found = find_file_nocase(dir, "HORIZON.TXT");
    if (found.empty()) return {};
    std::string text;
    // One byte beyond the limit is asked for, so that a longer file can be told from one of
    // exactly the limit.
    const int err = read_file_head(dir + "/" + found, text, MAX_FILE_BYTES + 1);
    if (err) {
        problems.push_back("Cannot read " + found + ": " + error_text(err));
        return {};
    }
    if (text.size() > MAX_FILE_BYTES) {
        text.resize(MAX_FILE_BYTES);
        problems.push_back(found + " is larger than 1 MB; the rest was not read");
    }
    return parse_horizon(text, problems);
}
