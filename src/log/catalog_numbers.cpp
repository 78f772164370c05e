/*
 * Finds an object's other catalog numbers by position alone: some 13,500 numbers are looked up on
 * each call, and those within 0.2 arcminute in both declination and right ascension are kept.
 */
#include "log/catalog_numbers.h"

#include <cmath>

#include "align/catalog.h"

namespace {
struct Span {
    const char* name;
    int most;
};
// Every number each catalog may hold.
constexpr Span CATALOGS[] = {{"M", 110}, {"NGC", 7838}, {"Caldwell", 110}, {"King", 26}, {"IC", 5338}, {"User", 100}};
constexpr double SAME_PLACE_DEG = 0.2 / 60;
}  // namespace

std::vector<std::string> other_catalog_numbers(const CatalogObject& o) {
    std::vector<std::string> out;
    // With NaN both distance tests below would be false, and every object would match.
    if (!std::isfinite(o.ra_hours) || !std::isfinite(o.dec_deg)) return out;
    const double cos_dec = std::cos(o.dec_deg * M_PI / 180);
    for (const Span& c : CATALOGS) {
        for (int n = 1; n <= c.most; ++n) {
            if (n == o.number && o.catalog == c.name) continue;
            const std::optional<CatalogObject> other = find_catalog_object(c.name, n);
            if (!other || std::fabs(other->dec_deg - o.dec_deg) > SAME_PLACE_DEG) continue;
            double dra = std::fabs(other->ra_hours - o.ra_hours) * 15;
            // Across 0h the difference wraps: 23.999 h and 0.001 h give 359.97 degrees, really
            // 0.03.
            if (dra > 180) dra = 360 - dra;
            if (dra * cos_dec > SAME_PLACE_DEG) continue;
            out.push_back(std::string(c.name) + " " + std::to_string(n));
        }
    }
    return out;
}
