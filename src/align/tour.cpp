#include "align/tour.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <numeric>

#include "console/text_format.h"
#include "calib/cal_files.h"

namespace {

constexpr const char* SECTION = "Tour";
constexpr size_t TOUR_FILE_MAX_OBJECTS = 500;
constexpr int TOUR_FILE_MAX_LISTED = 10;
// What the route weighs against a degree of slewing: an item below the
// lowest altitude at its turn (more than any route could save; how far
// below does not count, so that one that sets whatever the order costs
// no slewing to chase), and a
// degree of altitude an item that sets has lost by waiting (so that what
// sets goes first, while it is still high).
constexpr double BELOW_LIMIT_COST = 1000;
constexpr double LOST_ALTITUDE_COST = 1;

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

bool decimal(const std::string& s, double& v) {
    if (s.empty()) return false;
    const char* b = s.data();
    if (s[0] == '+') ++b;
    auto [end, ec] = std::from_chars(b, s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

std::string shown(const std::string& s) {
    std::string out = "'";
    for (size_t i = 0; i < s.size() && i < 24; ++i) out += (s[i] >= 32 && s[i] < 127) ? s[i] : '?';
    if (s.size() > 24) out += "...";
    return out + "'";
}

const struct {
    char letter;
    unsigned kind;
} KIND_LETTERS[] = {{'G', KIND_GALAXY}, {'C', KIND_CLUSTER}, {'N', KIND_NEBULA}, {'S', KIND_STAR}, {'B', KIND_BODY}};

// The route's cost over slots first..last: the legs into them (the leg
// into the first slot of all costs nothing) and what each slot's item
// costs there. P holds each item's place at each slot, item-major.
struct RouteCost {
    const std::vector<Horizontal>& P;
    size_t n;
    double min_alt;

    const Horizontal& at(size_t item, size_t slot) const { return P[item * n + slot]; }

    double slot_cost(size_t item, size_t slot) const {
        const Horizontal& h = at(item, slot);
        double c = 0;
        if (h.alt_deg < min_alt) c += BELOW_LIMIT_COST;
        const double lost = at(item, 0).alt_deg - h.alt_deg;
        if (lost > 0) c += LOST_ALTITUDE_COST * lost;
        return c;
    }
    double range(const std::vector<size_t>& order, size_t first, size_t last) const {
        double c = 0;
        for (size_t k = first; k <= last && k < n; ++k) {
            if (k > 0) c += leg_angle(at(order[k - 1], k), at(order[k], k));
            c += slot_cost(order[k], k);
        }
        // The leg out of the range's last slot, whose start moved.
        if (last + 1 < n) c += leg_angle(at(order[last], last + 1), at(order[last + 1], last + 1));
        return c;
    }
};

}  // namespace

double leg_angle(const Horizontal& from, const Horizontal& to) {
    double daz = std::fabs(std::fmod(to.az_deg - from.az_deg, 360.0));
    if (daz > 180) daz = 360 - daz;
    return std::max(std::fabs(to.alt_deg - from.alt_deg), daz);
}

std::string kind_letters(unsigned kinds) {
    std::string s;
    for (const auto& k : KIND_LETTERS)
        if (kinds & k.kind) s += k.letter;
    return s;
}

bool parse_kind_letters(const std::string& text, unsigned& kinds) {
    unsigned k = 0;
    for (char c : text) {
        if (c == ' ' || c == ',') continue;
        const char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        bool known = false;
        for (const auto& l : KIND_LETTERS)
            if (u == l.letter) {
                k |= l.kind;
                known = true;
            }
        if (!known) return false;
    }
    kinds = k;
    return true;
}

TourSettings tour_settings_from(const std::string& text, std::string& problem) {
    TourSettings s;
    problem.clear();
    bool found = false;
    double v = 0;
    const std::string alt = trimmed(ini_get(text, SECTION, "MIN_ALT_DEG", &found));
    if (found) {
        if (decimal(alt, v) && v >= TOUR_MIN_ALT_LOW && v <= TOUR_MIN_ALT_HIGH)
            s.min_alt_deg = v;
        else
            problem += "VX54.INI: [Tour] MIN_ALT_DEG=" + alt + " is not a number from 0 to 80; the tour takes 20.\n";
    }
    const std::string mag = trimmed(ini_get(text, SECTION, "MAG_LIMIT", &found));
    if (found) {
        if (decimal(mag, v) && v >= TOUR_MAG_LOW && v <= TOUR_MAG_HIGH)
            s.mag_limit = v;
        else
            problem += "VX54.INI: [Tour] MAG_LIMIT=" + mag + " is not a number from -2 to 16; the tour takes 9.\n";
    }
    const std::string kinds = trimmed(ini_get(text, SECTION, "KINDS", &found));
    if (found && !parse_kind_letters(kinds, s.kinds))
        problem += "VX54.INI: [Tour] KINDS=" + kinds + " is not made of the letters G C N S B; the tour takes GCNB.\n";
    const std::string list = trimmed(ini_get(text, SECTION, "LIST", &found));
    if (list == "sky")
        s.list = TourSettings::List::SKY;
    else if (list == "file")
        s.list = TourSettings::List::FILE;
    else if (list == "file-routed")
        s.list = TourSettings::List::FILE_ROUTED;
    else if (found)
        problem += "VX54.INI: [Tour] LIST=" + list + " is none of sky, file, file-routed; the tour takes sky.\n";
    return s;
}

std::string with_tour_settings(const std::string& text, const TourSettings& s) {
    char buf[32];
    std::string t = text;
    std::snprintf(buf, sizeof buf, "%g", s.min_alt_deg);
    t = ini_set(t, SECTION, "MIN_ALT_DEG", buf);
    std::snprintf(buf, sizeof buf, "%g", s.mag_limit);
    t = ini_set(t, SECTION, "MAG_LIMIT", buf);
    t = ini_set(t, SECTION, "KINDS", kind_letters(s.kinds));
    const char* list = s.list == TourSettings::List::SKY ? "sky" : s.list == TourSettings::List::FILE ? "file" : "file-routed";
    return ini_set(t, SECTION, "LIST", list);
}

namespace {

// Better orders, a step at a time, while one is found: a stretch of the
// route taken the other way round, or a stretch of up to three items
// moved elsewhere.
void improve(std::vector<size_t>& order, const RouteCost& cost) {
    const size_t n = order.size();
    auto at = [&](size_t k) { return order.begin() + static_cast<long>(k); };
    for (int pass = 0; pass < 50; ++pass) {
        bool better = false;
        for (size_t i = 0; i + 1 < n; ++i) {
            for (size_t j = i + 1; j < n; ++j) {
                const double before = cost.range(order, i, j);
                std::reverse(at(i), at(j + 1));
                if (cost.range(order, i, j) < before - 1e-9)
                    better = true;
                else
                    std::reverse(at(i), at(j + 1));
            }
        }
        for (size_t len = 1; len <= 3 && len < n; ++len) {
            for (size_t a = 0; a + len <= n; ++a) {
                for (size_t b = 0; b + len <= n; ++b) {
                    if (b == a) continue;
                    // The stretch a..a+len-1 moved to start at b.
                    const size_t first = std::min(a, b), last = std::max(a, b) + len - 1;
                    const double before = cost.range(order, first, last);
                    if (a < b)
                        std::rotate(at(a), at(a + len), at(b + len));
                    else
                        std::rotate(at(b), at(a), at(a + len));
                    if (cost.range(order, first, last) < before - 1e-9) {
                        better = true;
                    } else if (a < b) {
                        std::rotate(at(a), at(b), at(b + len));
                    } else {
                        std::rotate(at(b), at(b + len), at(a + len));
                    }
                }
            }
        }
        if (!better) break;
    }
}

}  // namespace

std::vector<size_t> route_order(const std::vector<double>& dec_deg, const PlaceAt& place, double dt, double min_alt) {
    const size_t n = dec_deg.size();
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (n < 2) return order;
    std::vector<Horizontal> P(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < n; ++k) P[i * n + k] = place(i, static_cast<double>(k) * dt);
    const RouteCost cost{P, n, min_alt};

    // Sweeps from the west: strips of hour angle, each taken north to
    // south and the next south to north (or the other way), in as many
    // strips as make sense for the number of items; each made better, the
    // cheapest kept.
    auto ha = [&](size_t i) {
        double h = std::fmod(P[i * n].hour_angle_hours, 24.0);
        if (h < 0) h += 24;
        return h > 12 ? h - 24 : h;
    };
    double lo = 12, hi = -12;
    for (size_t i = 0; i < n; ++i) {
        lo = std::min(lo, ha(i));
        hi = std::max(hi, ha(i));
    }
    std::vector<size_t> best;
    double best_cost = 0;
    const int most_strips = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
    for (int strips = 1; strips <= most_strips; ++strips) {
        for (int north_first = 0; north_first < 2; ++north_first) {
            const double width = std::max((hi - lo) / strips, 1e-6);
            auto strip = [&](size_t i) { return std::min<double>(strips - 1, std::floor((hi - ha(i)) / width)); };
            std::iota(order.begin(), order.end(), 0);
            std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                const double sa = strip(a), sb = strip(b);
                if (sa != sb) return sa < sb;
                const bool down = (static_cast<long>(sa) + north_first) % 2 == 0;
                if (dec_deg[a] != dec_deg[b]) return down ? dec_deg[a] > dec_deg[b] : dec_deg[a] < dec_deg[b];
                return a < b;
            });
            improve(order, cost);
            const double c = cost.range(order, 0, n - 1);
            if (best.empty() || c < best_cost - 1e-9) {
                best = order;
                best_cost = c;
            }
        }
    }
    return best;
}

std::vector<size_t> select_tour(const SkyIndex& index, const TourSettings& s, const Horizon& horizon,
                                const std::function<Horizontal(size_t)>& place_now, size_t& found) {
    std::vector<size_t> picked;
    for (size_t i = 0; i < index.objects.size(); ++i) {
        const SkyObject& o = index.objects[i];
        if (o.sun || !(o.kinds & s.kinds) || o.mag == MAG_NONE || o.mag > s.mag_limit) continue;
        const Horizontal h = place_now(i);
        if (!std::isfinite(h.alt_deg) || h.alt_deg < s.min_alt_deg || horizon.hides(h.alt_deg, h.az_deg)) continue;
        picked.push_back(i);
    }
    found = picked.size();
    std::stable_sort(picked.begin(), picked.end(),
                     [&](size_t a, size_t b) { return index.objects[a].mag < index.objects[b].mag; });
    if (picked.size() > TOUR_MAX_OBJECTS) picked.resize(TOUR_MAX_OBJECTS);
    return picked;
}

std::vector<size_t> resolve_tour_file(const SkyIndex& index, const std::string& text,
                                      std::vector<std::string>& problems) {
    std::vector<size_t> out;
    int listed = 0, unlisted = 0;
    auto bad = [&](int no, const std::string& why) {
        if (listed++ < TOUR_FILE_MAX_LISTED)
            problems.push_back("TOUR.TXT line " + std::to_string(no) + ": " + why);
        else
            ++unlisted;
    };
    int no = 0;
    for (std::string& line : text_lines(text, true)) {
        ++no;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = trimmed(line);
        if (line.empty()) continue;
        if (out.size() >= TOUR_FILE_MAX_OBJECTS) {
            bad(no, "more than " + std::to_string(TOUR_FILE_MAX_OBJECTS) + " objects; the rest is left out");
            break;
        }
        const SearchResult r = search_sky(index, line);
        switch (r.status) {
            case SearchStatus::FOUND:
                if ((r.top_tier <= 1 && r.top_count == 1) || r.hits.size() == 1)
                    out.push_back(r.hits.front());
                else
                    bad(no, shown(line) + " names " + std::to_string(r.hits.size()) +
                                " objects: give its catalog number or whole name");
                break;
            case SearchStatus::NO_MATCH: bad(no, shown(line) + ": no such object"); break;
            case SearchStatus::TOO_LONG:
                bad(no, "longer than " + std::to_string(SEARCH_MAX_CHARS) + " characters");
                break;
            case SearchStatus::CONTROL: bad(no, "not plain text (control characters)"); break;
            case SearchStatus::EMPTY: break;  // only punctuation
        }
    }
    if (unlisted > 0) problems.push_back("TOUR.TXT: " + std::to_string(unlisted) + " more lines not taken");
    return out;
}
