// A Moon goto on a tilted mount, both ways: the Moon's place worked out for
// the mount frame's site (what the alignment learned: a tilted azimuth axis
// points at the zenith of a place the tilt away, so its latitude and the
// longitude from its sidereal time are off by that much) and for the
// user's own site (SITE_LATITUDE, SITE_LONGITUDE, the true one), each
// against the Moon's true place for the true site (from liberfa alone,
// tests/support/true_bodies.h). The stars' part of the pointing error is
// the same both ways (the alignment takes up the tilt for them); this is
// what the Moon adds, by its parallax.
//
// For tilts of 0.25, 0.5 and 1 degree towards a random azimuth, over 2000
// moments from 2026 to 2040 at random latitudes (-60 to 60), with the Moon
// above 15 degrees.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "sky/bodies.h"
#include "support/true_bodies.h"

namespace {
double apart_arcmin(double ra1, double dec1, double ra2, double dec2) {
    const double k = M_PI / 180;
    const double s_dec = std::sin((dec2 - dec1) * k / 2), s_ra = std::sin((ra2 - ra1) * 15 * k / 2);
    const double hav = s_dec * s_dec + std::cos(dec1 * k) * std::cos(dec2 * k) * s_ra * s_ra;
    return 2 * std::asin(std::sqrt(std::fmin(1.0, hav))) / k * 60;
}
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}
}  // namespace

int main() {
    std::mt19937 rng(20261225);
    std::uniform_real_distribution<double> u(0, 1);
    std::printf("A Moon goto on a tilted mount: the Moon's place against its true place (')\n");
    std::printf("%6s %6s | %-28s | %-28s\n", "tilt", "n", "mount frame's site", "user's site");
    std::printf("%6s %6s | %9s %9s %8s | %9s %9s %8s\n", "(deg)", "", "median", "95 %", "max", "median", "95 %", "max");
    for (double tilt : {0.25, 0.5, 1.0}) {
        std::vector<double> frame, user;
        for (int i = 0; i < 2000; ++i) {
            const double jd = 2461041.5 + u(rng) * 365.25 * 14;
            const double lat = -60 + 120 * u(rng), lon = -180 + 360 * u(rng);
            double tra, tdec;
            true_body_place(Body::moon, jd, lat, lon, tra, tdec);
            Site truth{true, lat, lon, 0};
            if (body_altitude(Body::moon, jd, truth) < 15) continue;
            const double towards = 2 * M_PI * u(rng);
            Site tilted{true, lat + tilt * std::cos(towards), lon + tilt * std::sin(towards) / std::cos(lat * M_PI / 180), 0};
            const BodyPlace a = body_place(Body::moon, jd, tilted), b = body_place(Body::moon, jd, truth);
            frame.push_back(apart_arcmin(a.ra_hours, a.dec_deg, tra, tdec));
            user.push_back(apart_arcmin(b.ra_hours, b.dec_deg, tra, tdec));
        }
        std::printf("%6.2f %6zu | %9.3f %9.3f %8.3f | %9.3f %9.3f %8.3f\n", tilt, frame.size(), quantile(frame, 0.5),
                    quantile(frame, 0.95), quantile(frame, 1), quantile(user, 0.5), quantile(user, 0.95),
                    quantile(user, 1));
    }
    return 0;
}
