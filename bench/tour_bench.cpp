// Tonight's tour: how far the telescope slews along the route the program
// makes, against the best order an exhaustive search finds (10 objects:
// goal within 1.2 times; the best under the route's own rule, the fewest
// objects below 20 degrees at their turn first) and against the same
// objects taken in RA order (a night's 40: goal at most 0.6 times, on
// every night).
//
// A leg's slew angle is the larger of its two axis moves at the time the
// leg runs (the azimuth the short way round); a route's is the sum over its
// legs. Object k of a route is reached k * TOUR_MINUTES_PER_OBJECT minutes
// after the start (the slot the tour allows for the slew and the look
// together). The sky is the bench's own: the spherical altitude and
// azimuth of the catalogs' J2000 places at a sidereal time (no refraction,
// no precession, which move every object alike), written here and not
// taken from the program. The objects are the catalogs' galaxies, clusters
// and nebulae brighter than magnitude 9 that stand at least 20 degrees high
// at the start, drawn at random for each night (and, as the tour takes
// them, the 40 brightest); nights at latitudes -35, 0, 40 and 60 and a
// sidereal time drawn from the whole day.
//
// RA order is taken as an observer would: from the object that sets first,
// then east. Beside each night's ratio the bench gives a floor under the
// slewing of every order of the objects (whether it keeps them from setting
// or not), so that a night no route could bring under 0.6 is told apart
// from one the route misses.
//
// Usage: tour_bench [nights] (default 200 per latitude)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "align/catalog.h"
#include "align/sky_search.h"
#include "align/tour.h"

namespace {

constexpr double DEG = 3.14159265358979323846 / 180;
constexpr double MIN_ALT = 20;  // the tour's lowest altitude, its default
constexpr double GOAL_10 = 1.2, GOAL_40 = 0.6;

struct Place {
    double alt, az, ha;
};

// The bench's sky: altitude and azimuth (from north through east) of a
// place at a sidereal time and latitude.
Place sky(double ra_h, double dec_d, double lst_h, double lat_d) {
    const double ha = (lst_h - ra_h) * 15 * DEG, dec = dec_d * DEG, lat = lat_d * DEG;
    const double sin_alt = std::sin(dec) * std::sin(lat) + std::cos(dec) * std::cos(lat) * std::cos(ha);
    const double alt = std::asin(std::clamp(sin_alt, -1.0, 1.0));
    const double y = -std::cos(dec) * std::sin(ha);
    const double x = std::sin(dec) * std::cos(lat) - std::cos(dec) * std::sin(lat) * std::cos(ha);
    double az = std::atan2(y, x) / DEG;
    if (az < 0) az += 360;
    double hah = std::fmod(lst_h - ra_h, 24.0);
    if (hah < 0) hah += 24;
    return {alt / DEG, az, hah};
}

double leg(const Place& a, const Place& b) {
    double daz = std::fabs(a.az - b.az);
    if (daz > 180) daz = 360 - daz;
    return std::max(std::fabs(a.alt - b.alt), daz);
}

struct Obj {
    double ra, dec, mag;
};

struct TourNight {
    double lst, lat;
    std::vector<Obj> objs;
    Place at(size_t i, size_t slot) const {
        const double minutes = static_cast<double>(slot) * TOUR_MINUTES_PER_OBJECT;
        return sky(objs[i].ra, objs[i].dec, lst + minutes / 60 * 1.00273790935, lat);
    }
    double cost(const std::vector<size_t>& order) const {
        double c = 0;
        for (size_t k = 1; k < order.size(); ++k) c += leg(at(order[k - 1], k), at(order[k], k));
        return c;
    }
    int set_before_turn(const std::vector<size_t>& order, double min_alt) const {
        int n = 0;
        for (size_t k = 0; k < order.size(); ++k) n += at(order[k], k).alt < min_alt ? 1 : 0;
        return n;
    }
    // The best order of all under the route's rule: the fewest objects
    // below min_alt at their turn, then the least slewing. Over subsets,
    // the best route that ends at each object (a leg's time depends only
    // on how many came before).
    struct Best {
        int below;
        double slew;
        bool operator<(const Best& o) const { return below != o.below ? below < o.below : slew < o.slew - 1e-12; }
    };
    Best best(double min_alt) const {
        const size_t n = objs.size();
        const Best none{1 << 20, 0};
        std::vector<Best> d((size_t{1} << n) * n, none);
        for (size_t i = 0; i < n; ++i) d[(size_t{1} << i) * n + i] = {at(i, 0).alt < min_alt ? 1 : 0, 0};
        for (size_t set = 1; set < (size_t{1} << n); ++set) {
            const size_t slot = static_cast<size_t>(__builtin_popcountll(set));
            for (size_t last = 0; last < n; ++last) {
                const Best here = d[set * n + last];
                if (here.below == none.below) continue;
                for (size_t next = 0; next < n; ++next) {
                    if (set & (size_t{1} << next)) continue;
                    const size_t to = set | (size_t{1} << next);
                    const Place p = at(next, slot);
                    const Best c{here.below + (p.alt < min_alt ? 1 : 0), here.slew + leg(at(last, slot), p)};
                    if (c < d[to * n + next]) d[to * n + next] = c;
                }
            }
        }
        Best b = none;
        for (size_t last = 0; last < n; ++last) b = std::min(b, d[((size_t{1} << n) - 1) * n + last]);
        return b;
    }
};

std::vector<size_t> program_route(const TourNight& night, double min_alt = MIN_ALT) {
    std::vector<double> decs;
    for (const Obj& o : night.objs) decs.push_back(o.dec);
    return route_order(
        decs,
        [&](size_t i, double minutes) {
            const Place p = sky(night.objs[i].ra, night.objs[i].dec, night.lst + minutes / 60 * 1.00273790935, night.lat);
            return Horizontal{p.alt, p.az, p.ha};
        },
        TOUR_MINUTES_PER_OBJECT, min_alt, Horizon{});
}

// Sidereal hours until an object up now goes below min_alt (infinite for
// one that never does).
double hours_to_set(const Obj& o, double lst, double lat, double min_alt) {
    const double c = (std::sin(min_alt * DEG) - std::sin(o.dec * DEG) * std::sin(lat * DEG)) /
                     (std::cos(o.dec * DEG) * std::cos(lat * DEG));
    if (c <= -1) return std::numeric_limits<double>::infinity();
    double ha = std::fmod(lst - o.ra, 24.0);
    if (ha < 0) ha += 24;
    if (ha > 12) ha -= 24;
    return std::acos(std::min(1.0, c)) / DEG / 15 - ha;
}

// RA order as an observer takes it: from the object that sets first (the
// western-most, when none sets), then east, RA rising round the clock.
std::vector<size_t> ra_order(const TourNight& night) {
    const size_t n = night.objs.size();
    size_t first = 0;
    double soonest = std::numeric_limits<double>::infinity(), west = -24;
    for (size_t i = 0; i < n; ++i) {
        const double t = hours_to_set(night.objs[i], night.lst, night.lat, MIN_ALT);
        double ha = std::fmod(night.lst - night.objs[i].ra, 24.0);
        if (ha < 0) ha += 24;
        if (ha > 12) ha -= 24;
        if (t < soonest || (std::isinf(soonest) && std::isinf(t) && ha > west)) {
            if (std::isinf(t)) west = ha;
            soonest = t;
            first = i;
        }
    }
    auto after_first = [&](size_t i) {
        const double d = std::fmod(night.objs[i].ra - night.objs[first].ra, 24.0);
        return d < 0 ? d + 24 : d;
    };
    std::vector<size_t> o(n);
    for (size_t i = 0; i < n; ++i) o[i] = i;
    std::sort(o.begin(), o.end(), [&](size_t a, size_t b) { return after_first(a) < after_first(b); });
    return o;
}

// A floor under the slewing of every order of the night's objects, kept
// from setting or not: the Held-Karp bound (a spanning tree with degree
// penalties) on the open route, each pair's leg the least it costs at any
// time of the route.
double least_slewing(const TourNight& night, double a_route) {
    const size_t n = night.objs.size(), N = n + 1;  // node n joins the route's two ends at no cost
    std::vector<double> c(N * N, 0);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            double m = std::numeric_limits<double>::infinity();
            for (size_t k = 1; k < n; ++k) m = std::min(m, leg(night.at(a, k), night.at(b, k)));
            c[a * N + b] = c[b * N + a] = m;
        }
    std::vector<double> pi(N, 0), key(n);
    std::vector<size_t> from(n);
    std::vector<int> deg(N);
    std::vector<char> in(n);
    double best = 0, step = 2;
    int still = 0;
    for (int it = 0; it < 2000 && step > 1e-4; ++it) {
        // The least spanning tree of the objects, then node n's two cheapest.
        std::fill(key.begin(), key.end(), std::numeric_limits<double>::infinity());
        std::fill(in.begin(), in.end(), 0);
        std::fill(deg.begin(), deg.end(), 0);
        key[0] = 0;
        from[0] = n;
        double tree = 0;
        for (size_t s = 0; s < n; ++s) {
            size_t u = n;
            for (size_t v = 0; v < n; ++v)
                if (!in[v] && (u == n || key[v] < key[u])) u = v;
            in[u] = 1;
            tree += key[u];
            if (from[u] != n) ++deg[u], ++deg[from[u]];
            for (size_t v = 0; v < n; ++v) {
                const double w = c[u * N + v] + pi[u] + pi[v];
                if (!in[v] && w < key[v]) key[v] = w, from[v] = u;
            }
        }
        size_t e1 = 0, e2 = 1;
        if (pi[e2] < pi[e1]) std::swap(e1, e2);
        for (size_t v = 2; v < n; ++v) {
            if (pi[v] < pi[e1])
                e2 = e1, e1 = v;
            else if (pi[v] < pi[e2])
                e2 = v;
        }
        tree += pi[e1] + pi[e2] + 2 * pi[n];
        ++deg[e1], ++deg[e2];
        deg[n] = 2;
        double sum_pi = 0, g2 = 0;
        for (size_t v = 0; v < N; ++v) sum_pi += pi[v], g2 += (deg[v] - 2.0) * (deg[v] - 2.0);
        const double bound = tree - 2 * sum_pi;
        if (bound > best + 1e-9)
            best = bound, still = 0;
        else if (++still > 50)
            step /= 2, still = 0;
        if (g2 == 0) break;
        const double t = step * std::max(a_route - bound, 1e-3) / g2;
        for (size_t v = 0; v < N; ++v) pi[v] += t * (deg[v] - 2);
    }
    return best;
}

void report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("  %-34s median %.3f  90%% %.3f  max %.3f\n", what, v[v.size() / 2], v[v.size() * 9 / 10], v.back());
}

}  // namespace

int main(int argc, char** argv) {
    const int nights = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::vector<std::string> problems;
    load_catalogs(VANTORIX_CATALOG_DIR, "/nonexistent", problems);
    const SkyIndex index = load_sky_index(VANTORIX_CATALOG_DIR, problems);
    std::vector<Obj> bright;
    for (const SkyObject& o : index.objects)
        if ((o.kinds & (KIND_GALAXY | KIND_CLUSTER | KIND_NEBULA)) && o.mag <= 9) bright.push_back({o.ra_hours, o.dec_deg, o.mag});
    std::printf("%zu galaxies, clusters and nebulae brighter than magnitude 9; %d nights per latitude\n",
                bright.size(), nights);

    std::mt19937 rng(20270301);
    bool goals_met = true;
    for (double lat : {-35.0, 0.0, 40.0, 60.0}) {
        std::vector<double> vs_best, vs_ra, free_vs_ra, tour_vs_ra, floor_vs_ra;
        int set10 = 0, set10_best = 0, set40 = 0, set40_ra = 0, more_set = 0, over = 0, over_any = 0, over_free = 0,
            tour_over = 0;
        double time40 = 0;
        for (int n = 0; n < nights; ++n) {
            TourNight night{std::uniform_real_distribution<double>(0, 24)(rng), lat, {}};
            std::vector<Obj> up;
            for (const Obj& o : bright)
                if (sky(o.ra, o.dec, night.lst, lat).alt >= 20) up.push_back(o);
            std::shuffle(up.begin(), up.end(), rng);
            if (up.size() < 40) continue;
            night.objs.assign(up.begin(), up.begin() + 10);
            const std::vector<size_t> r10 = program_route(night);
            const auto best = night.best(MIN_ALT);
            const int below = night.set_before_turn(r10, MIN_ALT);
            vs_best.push_back(night.cost(r10) / best.slew);
            set10 += below;
            set10_best += best.below;
            more_set += below > best.below ? 1 : 0;
            night.objs.assign(up.begin(), up.begin() + 40);
            const auto t0 = std::chrono::steady_clock::now();
            const std::vector<size_t> r40 = program_route(night);
            time40 += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const std::vector<size_t> ra = ra_order(night);
            const double ra_cost = night.cost(ra);
            vs_ra.push_back(night.cost(r40) / ra_cost);
            set40 += night.set_before_turn(r40, MIN_ALT);
            set40_ra += night.set_before_turn(ra, MIN_ALT);
            // The same route with nothing to keep from setting, and the
            // floor under every route.
            const double free_cost = night.cost(program_route(night, -90));
            free_vs_ra.push_back(free_cost / ra_cost);
            floor_vs_ra.push_back(least_slewing(night, free_cost) / ra_cost);
            over += vs_ra.back() > GOAL_40 ? 1 : 0;
            over_free += free_vs_ra.back() > GOAL_40 ? 1 : 0;
            over_any += floor_vs_ra.back() > GOAL_40 ? 1 : 0;
            // The tour the program would take: the 40 brightest that are up.
            std::stable_sort(up.begin(), up.end(), [](const Obj& a, const Obj& b) { return a.mag < b.mag; });
            night.objs.assign(up.begin(), up.begin() + 40);
            tour_vs_ra.push_back(night.cost(program_route(night)) / night.cost(ra_order(night)));
            tour_over += tour_vs_ra.back() > GOAL_40 ? 1 : 0;
        }
        std::printf("latitude %+.0f (%zu nights)\n", lat, vs_best.size());
        report("10 objects: route / best (same rule)", vs_best);
        report("40 objects: route / RA order", vs_ra);
        report("  the same, nothing kept from setting", free_vs_ra);
        report("  the floor under every order / RA", floor_vs_ra);
        report("40 brightest up: route / RA order", tour_vs_ra);
        std::printf("  nights over %.1f x RA order: random 40 %d (nothing kept from setting %d; no order of the "
                    "objects can be under it %d), brightest 40 %d\n",
                    GOAL_40, over, over_free, over_any, tour_over);
        std::printf("  below 20 degrees at their turn, 10 objects: route %d, best %d of %zu (nights the route lets "
                    "more set: %d)\n",
                    set10, set10_best, vs_best.size() * 10, more_set);
        std::printf("  below 20 degrees at their turn, 40 objects: route %d, RA order %d of %zu\n", set40, set40_ra,
                    vs_ra.size() * 40);
        std::printf("  time to route 40: %.1f ms each\n", time40 / static_cast<double>(vs_ra.size()) * 1000);
        goals_met = goals_met && *std::max_element(vs_best.begin(), vs_best.end()) <= GOAL_10 &&
                    *std::max_element(vs_ra.begin(), vs_ra.end()) <= GOAL_40;
    }
    std::printf("goals on every night (10 within 1.2 x best, 40 at most 0.6 x RA order): %s\n",
                goals_met ? "met" : "not met");
    return 0;
}
