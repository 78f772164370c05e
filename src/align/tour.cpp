#include "align/tour.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <numeric>

#include "console/numbers.h"
#include "console/text_format.h"
#include "calib/cal_files.h"

namespace {

constexpr const char* SECTION = "Tour";
constexpr size_t TOUR_FILE_MAX_OBJECTS = 500;
constexpr int TOUR_FILE_MAX_LISTED = 10;

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

std::string shown(const std::string& s) { return quoted_field(s, 24); }

const struct {
    char letter;
    unsigned kind;
} KIND_LETTERS[] = {{'G', KIND_GALAXY}, {'C', KIND_CLUSTER}, {'N', KIND_NEBULA}, {'S', KIND_STAR}, {'B', KIND_BODY}};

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
        if (whole_real(alt, v) && v >= TOUR_MIN_ALT_LOW && v <= TOUR_MIN_ALT_HIGH)
            s.min_alt_deg = v;
        else
            problem += "VX54.INI: [Tour] MIN_ALT_DEG=" + alt + " is not a number from 0 to 80; the tour takes 20.\n";
    }
    const std::string mag = trimmed(ini_get(text, SECTION, "MAG_LIMIT", &found));
    if (found) {
        if (whole_real(mag, v) && v >= TOUR_MAG_LOW && v <= TOUR_MAG_HIGH)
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

// What the route weighs against a degree of slewing: an item down at its
// turn, below the lowest altitude or behind the user's horizon (more than
// any route could save; how far down does not count, so that one that sets
// whatever the order costs no slewing to chase), and a degree of altitude
// an item that sets has lost by waiting (a fraction of a degree of
// slewing: among routes that slew about alike, what sets goes first, while
// it is still high).
constexpr double DOWN_COST = 1000;
constexpr double LOST_ALTITUDE_COST = 0.2;
// Beyond this many items (a long TOUR.TXT) the route is made better from
// one start only, without kicks.
constexpr size_t MANY_ITEMS = 64;
// The routes made better from their starts, and the kicks tried on the
// best of them (each a double bridge followed by the local search, whose
// rounds take about n * n steps): as many as make up KICK_WORK.
constexpr size_t IMPROVED_STARTS = 4;
constexpr size_t KICK_WORK = 40 * 40 * 40;
constexpr int MOST_ROUNDS = 500;

// The route's places and costs: each item's place at each slot (item-major,
// the azimuth within 0..360) and what the item costs there.
struct Route {
    size_t n = 0;
    std::vector<Horizontal> P;
    std::vector<double> S;

    // The leg into slot k from item a to item b, both where they stand then.
    double leg(size_t k, size_t a, size_t b) const {
        const Horizontal& f = P[a * n + k];
        const Horizontal& t = P[b * n + k];
        double daz = std::fabs(t.az_deg - f.az_deg);
        if (daz > 180) daz = 360 - daz;
        return std::max(std::fabs(t.alt_deg - f.alt_deg), daz);
    }
    // Over slots first..last: the legs into them (into slot 0 there is
    // none), their items' costs, and the leg out of the last, whose start
    // may have moved.
    double range(const std::vector<size_t>& o, size_t first, size_t last) const {
        double c = 0;
        for (size_t k = first; k <= last; ++k) {
            if (k > 0) c += leg(k, o[k - 1], o[k]);
            c += S[o[k] * n + k];
        }
        if (last + 1 < n) c += leg(last + 1, o[last], o[last + 1]);
        return c;
    }
    double total(const std::vector<size_t>& o) const { return range(o, 0, n - 1); }
};

// Better orders while one is found: a stretch of the route taken the other
// way round, or a stretch of up to three items moved elsewhere, either way
// round; each change costed exactly over the slots it moves, at their
// times. The scans add a slot at a time to running sums, so that a change
// costs as little to weigh as a leg.
void improve(std::vector<size_t>& o, const Route& r) {
    const size_t n = o.size();
    constexpr double EPS = 1e-7;
    auto at = [&](size_t k) { return o.begin() + static_cast<long>(k); };
    auto sc = [&](size_t item, size_t k) { return r.S[item * n + k]; };
    // pre[k]: the cost of slots 0..k-1, each with the leg into it.
    std::vector<double> pre(n + 1);
    auto sums = [&] {
        pre[0] = 0;
        for (size_t k = 0; k < n; ++k) pre[k + 1] = pre[k] + (k > 0 ? r.leg(k, o[k - 1], o[k]) : 0) + sc(o[k], k);
    };
    // Slots first..last as they are, with the leg out of last.
    auto now = [&](size_t first, size_t last) {
        return pre[last + 1] - pre[first] + (last + 1 < n ? r.leg(last + 1, o[last], o[last + 1]) : 0);
    };
    sums();
    // Each change found makes the route cheaper; the rounds are bounded
    // all the same.
    bool better = true;
    for (int round = 0; better && round < MOST_ROUNDS; ++round) {
        better = false;
        // Reversals of o[i..j], by their middle c = i + j: widening one
        // about the same middle keeps each item's new slot, c - its own.
        auto widen = [&](size_t i, size_t j) {  // what o[i] and o[j] add at slots j and i
            return sc(o[j], i) + sc(o[i], j) + r.leg(i + 1, o[j], o[j - 1]) + r.leg(j, o[i + 1], o[i]);
        };
        for (size_t c = 1; c + 2 < 2 * n; ++c) {
            size_t i = c / 2, j = c - i;
            double inner = 0;
            if (i == j) {  // the middle item keeps its slot
                --i;
                ++j;
                inner = sc(o[i + 1], i + 1) + widen(i, j);
            } else {
                inner = sc(o[j], i) + sc(o[i], j) + r.leg(j, o[j], o[i]);
            }
            double best = -EPS;
            size_t bi = 0, bj = 0;
            for (;;) {
                const double d = (i > 0 ? r.leg(i, o[i - 1], o[j]) : 0) + inner +
                                 (j + 1 < n ? r.leg(j + 1, o[i], o[j + 1]) : 0) - now(i, j);
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
                if (i == 0 || j + 1 == n) break;
                --i;
                ++j;
                inner += widen(i, j);
            }
            if (best < -EPS) {
                std::reverse(at(bi), at(bj + 1));
                sums();
                better = true;
            }
        }
        // The stretch s = o[a..a+len-1] moved to start at b, either way
        // round; the items between shift by len slots.
        for (size_t len = 1; len <= 3 && len < n; ++len) {
            for (size_t a = 0; a + len <= n; ++a) {
                double best = -EPS;
                size_t bb = a;
                bool brev = false;
                auto seg = [&](size_t q, bool rev) { return o[a + (rev ? len - 1 - q : q)]; };
                // The stretch itself at slots b.., with the leg into b from
                // before (none from slot 0).
                auto placed = [&](size_t b, size_t before, bool rev) {
                    double c = (b > 0 ? r.leg(b, before, seg(0, rev)) : 0) + sc(seg(0, rev), b);
                    for (size_t q = 1; q < len; ++q) c += r.leg(b + q, seg(q - 1, rev), seg(q, rev)) + sc(seg(q, rev), b + q);
                    return c;
                };
                // Later: the items after it shift back to slots a...
                double block = 0;
                for (size_t b = a + 1; b + len <= n; ++b) {
                    const size_t t = b - 1;  // the item o[t + len] comes to slot t
                    block += (t > 0 ? r.leg(t, t == a ? o[a - 1] : o[t + len - 1], o[t + len]) : 0) + sc(o[t + len], t);
                    const double was = now(a, b + len - 1);
                    for (int rev = 0; rev < (len > 1 ? 2 : 1); ++rev) {
                        double c = block + placed(b, o[b + len - 1], rev != 0);
                        if (b + len < n) c += r.leg(b + len, seg(len - 1, rev != 0), o[b + len]);
                        if (c - was < best) {
                            best = c - was;
                            bb = b;
                            brev = rev != 0;
                        }
                    }
                }
                // Earlier: the items from b to a shift on to slots b+len...
                block = 0;
                const double tail = a > 0 && a + len < n ? r.leg(a + len, o[a - 1], o[a + len]) : 0;
                for (size_t b = a; b-- > 0;) {
                    block += sc(o[b], b + len) + (b + 1 < a ? r.leg(b + len + 1, o[b], o[b + 1]) : 0);
                    const double was = now(b, a + len - 1);
                    for (int rev = 0; rev < (len > 1 ? 2 : 1); ++rev) {
                        const bool rv = rev != 0;
                        double c = placed(b, b > 0 ? o[b - 1] : 0, rv);
                        c += r.leg(b + len, seg(len - 1, rv), o[b]) + block + tail;
                        if (c - was < best) {
                            best = c - was;
                            bb = b;
                            brev = rv;
                        }
                    }
                }
                if (best < -EPS) {
                    if (a < bb)
                        std::rotate(at(a), at(a + len), at(bb + len));
                    else
                        std::rotate(at(bb), at(a), at(a + len));
                    if (brev) std::reverse(at(bb), at(bb + len));
                    sums();
                    better = true;
                }
            }
        }
    }
}

// The order with its stretches p1.., p2.., p3.. swapped about (a double
// bridge): a change no single step of improve makes.
void kick(std::vector<size_t>& o, uint32_t& seed) {
    const size_t n = o.size();
    auto pick = [&](size_t m) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<size_t>(seed >> 8) % m;
    };
    size_t c[3];
    for (size_t& x : c) x = 1 + pick(n - 1);
    std::sort(c, c + 3);
    auto at = [&](size_t k) { return o.begin() + static_cast<long>(k); };
    if (c[0] == c[1] || c[1] == c[2])
        std::reverse(at(c[0]), at(c[2] == c[0] ? n : c[2]));
    else
        std::rotate(at(c[0]), at(c[1]), at(c[2]));
}

}  // namespace

std::vector<size_t> route_order(const std::vector<double>& dec_deg, const PlaceAt& place, double dt, double min_alt,
                                const Horizon& horizon) {
    const size_t n = dec_deg.size();
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (n < 2) return order;
    Route r;
    r.n = n;
    r.P.resize(n * n);
    r.S.resize(n * n);
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < n; ++k) {
            Horizontal h = place(i, static_cast<double>(k) * dt);
            if (!std::isfinite(h.alt_deg) || !std::isfinite(h.az_deg)) h = {-90, 0, h.hour_angle_hours};  // no place: down
            h.az_deg = std::fmod(h.az_deg, 360.0);
            if (h.az_deg < 0) h.az_deg += 360;
            r.P[i * n + k] = h;
            double c = 0;
            if (!(h.alt_deg >= min_alt) || horizon.hides(h.alt_deg, h.az_deg)) c += DOWN_COST;
            const double lost = r.P[i * n].alt_deg - h.alt_deg;
            if (lost > 0) c += LOST_ALTITUDE_COST * lost;
            r.S[i * n + k] = c;
        }
    }
    // The starts: sweeps from the west, in strips of hour angle, each taken
    // north to south and the next south to north (or the other way), in as
    // many strips as make sense for the number of items.
    auto ha = [&](size_t i) {
        double h = std::fmod(r.P[i * n].hour_angle_hours, 24.0);
        if (!std::isfinite(h)) return 0.0;
        if (h < 0) h += 24;
        return h > 12 ? h - 24 : h;
    };
    double lo = 12, hi = -12;
    for (size_t i = 0; i < n; ++i) {
        lo = std::min(lo, ha(i));
        hi = std::max(hi, ha(i));
    }
    std::vector<std::pair<double, std::vector<size_t>>> starts;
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
            starts.emplace_back(r.total(order), order);
        }
    }
    // And one that keeps the most items up: by the last slot each stands
    // up (the one-strip sweep among equals), an item that would be down
    // at its turn set aside to the end.
    {
        std::vector<size_t> last_up(n, n);
        for (size_t i = 0; i < n; ++i)
            for (size_t k = 0; k < n && last_up[i] == n; ++k)
                if (r.S[i * n + k] >= DOWN_COST) last_up[i] = k;  // the first slot down
        std::vector<size_t> by = starts.front().second;
        std::stable_sort(by.begin(), by.end(), [&](size_t a, size_t b) { return last_up[a] < last_up[b]; });
        std::vector<size_t> kept, set_aside;
        for (size_t i : by) (kept.size() < last_up[i] ? kept : set_aside).push_back(i);
        kept.insert(kept.end(), set_aside.begin(), set_aside.end());
        order = kept;
    }
    // That one and the cheapest sweeps made better.
    std::stable_sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const bool few = n <= MANY_ITEMS;
    starts.resize(std::min(starts.size(), few ? IMPROVED_STARTS : 1));
    starts.emplace_back(0, order);
    for (auto& [cost, o] : starts) {
        improve(o, r);
        cost = r.total(o);
    }
    // The kicks taken in turn from each start's best so far, so that one
    // start's valley does not hold them all.
    const size_t kicks = few && n >= 8 ? KICK_WORK / (n * n) : 0;
    uint32_t seed = 1;
    for (size_t k = 0; k < kicks; ++k) {
        auto& [cost, o] = starts[k % starts.size()];
        order = o;
        kick(order, seed);
        improve(order, r);
        const double c = r.total(order);
        if (c < cost - 1e-9) {
            o = order;
            cost = c;
        }
    }
    size_t best = 0;
    for (size_t s = 1; s < starts.size(); ++s)
        if (starts[s].first < starts[best].first - 1e-9) best = s;
    return starts[best].second;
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
