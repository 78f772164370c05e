// The search by name: the time from the Enter that ends a typed line to
// the list on the screen, over all the shipped catalogs and stars (goal:
// 20 ms). Each run searches, works out the altitude now of every row the
// list shows (the sky of the date, refraction on) and prints the list on
// the virtual console, as the dialogue does. The index is built once, as
// the main menu first opens; its time is told apart.
//
// Usage: search_bench [runs] (default 200 of each line)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "align/catalog.h"
#include "align/sky_search.h"
#include "console/text_out.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/virtual_console.h"
#include "sky/pointing.h"
#include "support/harness.h"

namespace {
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Line {
    const char* typed;
    const char* first;  // the name the list must start with ("" for any)
};
// Lines a user types, and what the first row must be (from the charts, not
// from the program).
const Line LINES[] = {
    {"ring", "Ring Nebula"},          {"m 31", "Andromeda Galaxy"},   {"north america", "North America Nebula"},
    {"albiero", "Albireo"},           {"andromda", "Andromeda Galaxy"}, {"double cluster", "Double Cluster"},
    {"ngc7000", "North America Nebula"}, {"a", ""},                 {"nebula", ""},
    {"xqzvkwpt", ""},                 {"whirlpool galaxy", "Whirlpool Galaxy"},
};
}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::vector<std::string> problems;
    load_catalogs(VANTORIX_CATALOG_DIR, "/nonexistent", problems);
    VirtualConsole con;
    ManualClock clock;
    clock.utc_seconds = 1798848000.0 + 3600 * 21;  // 2027-01-01 21:00 UTC
    con.clock = &clock;
    set_console(&con);
    set_clock(&clock);
    set_sky_settings(SkySettings{});
    const SkyFrame& frame = current_sky_frame();

    double t0 = now();
    const SkyIndex index = load_sky_index(VANTORIX_CATALOG_DIR, problems);
    const double build_ms = (now() - t0) * 1000;
    std::printf("index: %zu objects, built in %.1f ms (once, as the main menu first opens)\n", index.objects.size(),
                build_ms);
    for (const std::string& p : problems) std::printf("  problem: %s\n", p.c_str());

    std::vector<double> all;
    int wrong = 0;
    for (const Line& l : LINES) {
        std::vector<double> t;
        size_t hits = 0;
        std::string first;
        for (int i = 0; i < runs; ++i) {
            const double s = now();
            const SearchResult r = search_sky(index, l.typed);
            clear_screen();
            for (size_t k = 0; k < r.hits.size() && k < 15; ++k) {
                const SkyObject& o = index.objects[r.hits[k]];
                double ra, dec;
                object_place_on(o, frame.jd_utc, frame.proper_motion, ra, dec);
                const Horizontal h = sky_to_mount(frame, ra, dec, 3.2, 48.0);
                cprint("%2zu %-20.20s %-14.14s %-16.16s %5.1f %2.0f\n", k + 1, o.name.c_str(), o.numbers.c_str(),
                       o.type.c_str(), o.mag, h.alt_deg);
            }
            t.push_back((now() - s) * 1000);
            hits = r.hits.size();
            first = r.hits.empty() ? "" : index.objects[r.hits.front()].name;
        }
        std::sort(t.begin(), t.end());
        all.insert(all.end(), t.begin(), t.end());
        const bool ok = !*l.first || first == l.first;
        wrong += ok ? 0 : 1;
        std::printf("%-18s %5zu hits  first %-22.22s %s  median %6.2f ms  max %6.2f ms\n", l.typed, hits,
                    first.c_str(), ok ? "  " : "!!", t[t.size() / 2], t.back());
    }
    std::sort(all.begin(), all.end());
    std::printf("all lines: median %.2f ms, 99%% %.2f ms, max %.2f ms (goal 20 ms); first row wrong: %d\n",
                all[all.size() / 2], all[all.size() * 99 / 100], all.back(), wrong);
    set_console(nullptr);
    set_clock(nullptr);
    return wrong ? 1 : 0;
}
