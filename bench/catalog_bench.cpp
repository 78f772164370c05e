// Start-up cost of the catalogs: the time to load every shipped catalog
// (and a full 100-object USER.CSV), and the time of one lookup.
//
// Usage: catalog_bench [runs] (default 50)
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "align/catalog.h"
#include "state/mount_state.h"

namespace {
// Seconds on the steady clock, which never steps back; its zero is arbitrary, so only differences
// between two calls mean anything.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Sorts its own copy of the samples. There must be at least one, since front() and back() of an
// empty vector are undefined.
void report(const char* what, std::vector<double> ms_each) {
    std::sort(ms_each.begin(), ms_each.end());
    std::printf("%-34s min %7.2f ms  median %7.2f ms  max %7.2f ms\n", what, ms_each.front(),
                ms_each[ms_each.size() / 2], ms_each.back());
}

std::vector<double> time_loads(const std::string& user_dir, int runs, size_t& problems_seen) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        // A new list for each run, so that the count handed back is the last run's alone and not a
        // running total.
        std::vector<std::string> problems;
        double t0 = now();
        load_catalogs(VANTORIX_CATALOG_DIR, user_dir, problems);
        t.push_back((now() - t0) * 1000.0);
        problems_seen = problems.size();
    }
    return t;
}
}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number; the floor of 1 keeps report() from getting an empty
    // vector.
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    char templ[] = "/tmp/vantorix_catalog_bench_XXXXXX";
    std::string dir = mkdtemp(templ);
    size_t problems = 0;
    report("load shipped catalogs", time_loads(dir, runs, problems));
    if (problems) std::printf("  (%zu problems: is VANTORIX_CATALOG_DIR right?)\n", problems);

    {
        // The stream's block ends before the next loads, so the file is flushed and closed by
        // then.
        std::ofstream user(dir + "/USER.CSV");
        user << "number,name,constellation,type,magnitude,ra_hours,dec_deg,chart\n";
        // Keeps the coordinates in range: 0.2 to 20 hours, and -83.3 to 85 degrees.
        for (int n = 1; n <= 100; ++n)
            user << n << ",Object " << n << ",Orion,Galaxy,9.5," << (n * 0.2) << "," << (n * 1.7 - 85) << ",\n";
    }
    report("load shipped + 100-line USER.CSV", time_loads(dir, runs, problems));
    std::filesystem::remove_all(dir);

    const int lookups = 1000000;
    const char* names[] = {"NGC", "M", "Caldwell", "King", "IC", "User"};
    const int limits[] = {7838, 110, 109, 26, 5338, 100};
    double t0 = now();
    long sum = 0;
    for (int i = 0; i < lookups; ++i) {
        int c = i % 6;
        // Scatters the numbers over 1 to the catalog's limit: i = 1 asks for M 110 (7919 % 110 =
        // 109). The product passes 32 bits, hence the long.
        const int number = 1 + static_cast<int>((static_cast<long>(i) * 7919) % limits[c]);
        const std::optional<CatalogObject> o = find_catalog_object(names[c], number);
        // Summing a field, printed below, keeps the lookups from being optimised away.
        if (o) sum += o->ra_millihours;
    }
    double per = (now() - t0) / lookups * 1e9;
    std::printf("%-34s %7.0f ns each (checksum %ld)\n", "find_catalog_object", per, sum);
    return 0;
}
