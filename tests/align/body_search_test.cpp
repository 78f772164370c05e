// The Sun, the Moon and the planets in the search by name and in tonight's
// tour: found by their names beside the catalogs' look-alikes, placed for
// the site kept for them, and a tour of bodies that takes those up and
// bright enough, never the Sun.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "align/body_goto.h"
#include "align/catalog.h"
#include "align/horizon.h"
#include "align/sky_search.h"
#include "align/tour.h"
#include "sky/bodies.h"
#include "sky/pointing.h"

namespace {

constexpr double JD_2026_06_01 = 2461192.5;
constexpr double DEG = 3.14159265358979323846 / 180;

// The shipped catalogs and stars with the bodies, as the program holds them.
struct BodyIndex {
    std::shared_ptr<Site> site = std::make_shared<Site>();
    SkyIndex index;
    BodyIndex() {
        std::vector<std::string> problems;
        load_catalogs(VANTORIX_CATALOG_DIR, "/nonexistent", problems);
        index = load_sky_index(VANTORIX_CATALOG_DIR, problems);
        for (SkyObject& b : searchable_bodies(site)) index.objects.push_back(b);
    }
    size_t of(const std::string& name) const {
        for (size_t i = 0; i < index.objects.size(); ++i)
            if (index.objects[i].body >= 0 && index.objects[i].name == name) return i;
        ADD_FAILURE() << "no body " << name;
        return 0;
    }
};

const BodyIndex& bodies() {
    static const BodyIndex b;
    return b;
}

}  // namespace

TEST(BodySearch, EachBodyIsFoundFirstByItsNameBesideTheCatalogsLookAlikes) {
    const struct {
        const char* typed;
        const char* name;
        const char* type;
    } cases[] = {
        {"moon", "Moon", "Moon"},
        {"MOON", "Moon", "Moon"},
        {"sun", "Sun", "Sun"},          // not the Sunflower Galaxy
        {"mercury", "Mercury", "Planet"},
        {"venus", "Venus", "Planet"},
        {"mars", "Mars", "Planet"},
        {"jupiter", "Jupiter", "Planet"},  // not the Ghost of Jupiter
        {"jupitr", "Jupiter", "Planet"},   // one letter missing
        {"saturn", "Saturn", "Planet"},    // not the Saturn Nebula
        {"uranus", "Uranus", "Planet"},
        {"neptune", "Neptune", "Planet"},
    };
    for (const auto& c : cases) {
        const SearchResult r = search_sky(bodies().index, c.typed);
        ASSERT_EQ(r.status, SearchStatus::FOUND) << c.typed;
        const SkyObject& o = bodies().index.objects[r.hits.front()];
        EXPECT_EQ(o.name, c.name) << c.typed;
        EXPECT_EQ(o.type, c.type) << c.typed;
        EXPECT_TRUE(o.kinds & KIND_BODY) << c.typed;
        EXPECT_EQ(o.sun, std::string(c.name) == "Sun") << c.typed;
        EXPECT_EQ(o.object.name, c.name) << c.typed;  // what the panel names
    }
    // The look-alikes are still found by their whole names.
    const SearchResult ghost = search_sky(bodies().index, "ghost of jupiter");
    ASSERT_EQ(ghost.status, SearchStatus::FOUND);
    EXPECT_NE(bodies().index.objects[ghost.hits.front()].numbers.find("NGC3242"), std::string::npos);
    // "planet" lists every planet and neither the Sun nor the Moon.
    const SearchResult planets = search_sky(bodies().index, "planet");
    int listed = 0;
    for (size_t i : planets.hits) {
        const SkyObject& o = bodies().index.objects[i];
        if (o.body < 0) continue;
        ++listed;
        EXPECT_EQ(o.type, "Planet") << o.name;
    }
    EXPECT_EQ(listed, 7);
}

TEST(BodySearch, ABodysPlaceIsItsPlaceOfTheDateForTheSiteKept) {
    BodyIndex b;
    const SkyObject& moon = b.index.objects[b.of("Moon")];
    double ra = 0, dec = 0;
    object_place_on(moon, JD_2026_06_01, false, ra, dec);
    const Equatorial geocentric = body_road_place(sky_frame(JD_2026_06_01, sky_settings()), Body::moon, Site{});
    EXPECT_NEAR(ra, geocentric.ra_hours, 1e-9);
    // The site set since moves the Moon by its parallax, up to a degree.
    *b.site = Site{true, 60, 10, 0};
    double ra2 = 0, dec2 = 0;
    object_place_on(moon, JD_2026_06_01, false, ra2, dec2);
    EXPECT_GT(std::hypot((ra2 - ra) * 15 * std::cos(dec * DEG), dec2 - dec), 0.1);
    // Outside the dated sky there is no place.
    object_place_on(moon, 2447892.5, false, ra, dec);  // 1990
    EXPECT_TRUE(std::isnan(ra) && std::isnan(dec));
}

TEST(BodyTour, TakesThePlanetsAndTheMoonThatAreUpAndBrightEnoughNeverTheSun) {
    BodyIndex b;
    const struct {
        const char* name;
        double alt_deg, mag;
        bool taken;
    } cases[] = {
        {"Sun", 50, -26.7, false},  // never, however high
        {"Moon", 30, -11.0, true},
        {"Venus", 25, -4.2, true},
        {"Mars", 19, 1.2, false},  // below the tour's lowest altitude
        {"Jupiter", 45, -2.3, true},
        {"Saturn", 40, 0.8, true},
        {"Uranus", 60, 5.8, false},  // fainter than the limit
        {"Neptune", -20, 7.9, false},
    };
    std::vector<double> alt(b.index.objects.size(), -90);
    for (const auto& c : cases) {
        alt[b.of(c.name)] = c.alt_deg;
        b.index.objects[b.of(c.name)].mag = c.mag;
    }
    TourSettings s;
    s.kinds = KIND_BODY;
    s.mag_limit = 5;
    s.min_alt_deg = 20;
    size_t found = 0;
    const auto place = [&](size_t i) { return Horizontal{alt[i], 180, 0}; };
    const std::vector<size_t> picked = select_tour(b.index, s, Horizon{}, place, found);
    for (const auto& c : cases) {
        const bool in = std::find(picked.begin(), picked.end(), b.of(c.name)) != picked.end();
        EXPECT_EQ(in, c.taken) << c.name;
    }
    EXPECT_EQ(picked.size(), 4u);  // bodies only
    // Without B the tour takes none of them.
    s.kinds = KIND_ALL & ~KIND_BODY;
    for (size_t i : select_tour(b.index, s, Horizon{}, place, found)) EXPECT_LT(b.index.objects[i].body, 0);
}
