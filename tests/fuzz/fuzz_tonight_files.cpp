// Fuzzes what the user writes for the night: any HORIZON.TXT, any TOUR.TXT
// and any search line must be read without a crash, report bounded,
// readable problems, and leave only points and objects that can be used.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "align/horizon.h"
#include "align/sky_search.h"
#include "align/tour.h"

namespace {
// Built on the first call and kept for the process's life, so every input meets the same objects
// and the positions checked below refer to one fixed list.
const SkyIndex& small_index() {
    static const SkyIndex index = [] {
        SkySources src;
        auto obj = [](const char* cat, int n, const char* name, const char* type, double ra, double dec) {
            CatalogObject o;
            o.catalog = cat;
            o.number = n;
            o.name = name;
            o.description = type;
            o.ra_hours = ra;
            o.dec_deg = dec;
            o.mag_tenths = 88;
            return o;
        };
        // The Ring Nebula stands at one position under both M 57 and NGC 6720, while M 2 appears
        // only inside the name of NGC 7089.
        src.catalogs = {{obj("M", 57, "Ring Nebula", "Planetary nebula", 18.89, 33.03)},
                        {obj("NGC", 6720, "Ring Nebula", "Planetary nebula", 18.89, 33.03),
                         obj("NGC", 7089, "NGC 7089 (M 2)", "Globular cluster", 21.56, -0.82)}};
        NamedStar vega;
        vega.name = "Vega";
        vega.bayer = "alp Lyr";
        vega.hd = 172167;
        vega.ra_hours = 18.6;
        vega.dec_deg = 38.8;
        src.stars = {vega};
        return build_sky_index(src);
    }();
    return index;
}

// Traps on more than `most` messages, or on one that is empty, over 200 bytes or not printable
// ASCII. Bytes from 128 up fail whether char is signed or not.
void check_problems(const std::vector<std::string>& problems, size_t most) {
    if (problems.size() > most) __builtin_trap();
    for (const std::string& p : problems) {
        if (p.empty() || p.size() > 200) __builtin_trap();
        for (char c : p)
            if (c < 32 || c > 126) __builtin_trap();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> problems;
    const Horizon h = parse_horizon(text, problems);
    check_problems(problems, 11);
    for (size_t i = 0; i < h.points.size(); ++i) {
        const Horizon::Point& p = h.points[i];
        // Negating the whole range test makes a NaN trap too, since every comparison with NaN is
        // false.
        if (!(p.az_deg >= 0 && p.az_deg < 360 && p.alt_deg >= -10 && p.alt_deg <= 90)) __builtin_trap();
        // Azimuths must strictly rise, so two points at the same azimuth trap as well.
        if (i > 0 && !(h.points[i - 1].az_deg < p.az_deg)) __builtin_trap();
    }
    // Azimuths outside 0 to 360 and a horizon left without points must still give a usable
    // altitude.
    for (double az : {0.0, 45.5, 180.0, 359.99, -720.0, 1e9}) {
        const double alt = h.altitude_at(az);
        if (!std::isfinite(alt) || alt < -10 || alt > 90) __builtin_trap();
    }

    // Without this the horizon's messages would count toward the tour's limit.
    problems.clear();
    const std::vector<size_t> tour = resolve_tour_file(small_index(), text, problems);
    check_problems(problems, 11);
    for (size_t i : tour)
        if (i >= small_index().objects.size()) __builtin_trap();

    const SearchResult r = search_sky(small_index(), text);
    // Traps when both sides agree: FOUND without hits, or hits under another status.
    if ((r.status == SearchStatus::FOUND) == r.hits.empty()) __builtin_trap();
    for (size_t i : r.hits)
        if (i >= small_index().objects.size()) __builtin_trap();
    return 0;
}
