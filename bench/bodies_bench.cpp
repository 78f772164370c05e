// How close the program's places of the Sun, the Moon and the planets come
// to Stellarium 0.22's (Debian's, with its VSOP87 and ELP2000-82B): the
// topocentric apparent places of the date, without refraction, for 13
// dates from 2020 to 2050 at three sites (bench/data/stellarium-bodies.csv,
// written by tools/stellarium-bodies from the real Stellarium with its
// Delta T set to the program's TT - UT1 of 69.184 s).
//
// Goal: within 0.5' for the Moon and 0.25' for the planets and the Sun.
// Prints, per body, the median and the largest difference, and whether
// the goal is met; the exit status is 1 when a body misses it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sky/bodies.h"

namespace {
double apart_arcmin(double ra1_deg, double dec1_deg, double ra2_deg, double dec2_deg) {
    const double k = M_PI / 180;
    const double s_dec = std::sin((dec2_deg - dec1_deg) * k / 2), s_ra = std::sin((ra2_deg - ra1_deg) * k / 2);
    const double hav = s_dec * s_dec + std::cos(dec1_deg * k) * std::cos(dec2_deg * k) * s_ra * s_ra;
    return 2 * std::asin(std::sqrt(std::fmin(1.0, hav))) / k * 60;
}
}  // namespace

int main(int argc, char** argv) {
    const std::string path =
        argc > 1 ? argv[1] : std::string(VANTORIX_CATALOG_DIR) + "/../bench/data/stellarium-bodies.csv";
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 2;
    }
    std::map<std::string, std::vector<double>> diffs;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::stringstream s(line);
        std::string date, jd, lat, lon, name, ra, dec;
        std::getline(s, date, ',');
        std::getline(s, jd, ',');
        std::getline(s, lat, ',');
        std::getline(s, lon, ',');
        std::getline(s, name, ',');
        std::getline(s, ra, ',');
        std::getline(s, dec, ',');
        const auto body = body_named(name);
        if (!body) continue;
        Site site;
        site.known = true;
        site.latitude_deg = std::stod(lat);
        site.longitude_deg = std::stod(lon);
        const BodyPlace p = body_place(*body, std::stod(jd), site);
        diffs[name].push_back(apart_arcmin(p.ra_hours * 15, p.dec_deg, std::stod(ra), std::stod(dec)));
    }
    std::printf("%-8s %5s %10s %10s %7s  %s\n", "body", "n", "median'", "max'", "goal'", "");
    bool all = true;
    for (Body b : ALL_BODIES) {
        std::vector<double> v = diffs[body_name(b)];
        if (v.empty()) continue;
        std::sort(v.begin(), v.end());
        const double goal = b == Body::moon ? 0.5 : 0.25;
        const bool met = v.back() <= goal;
        all = all && met;
        std::printf("%-8s %5zu %10.3f %10.3f %7.2f  %s\n", body_name(b), v.size(), v[v.size() / 2], v.back(), goal,
                    met ? "met" : "MISSED");
    }
    return all ? 0 : 1;
}
