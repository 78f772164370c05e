// Tonight's tour: its settings as VX54.INI keeps them, the route's order,
// which objects a tour of the sky takes, TOUR.TXT; and the user's horizon.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "align/catalog.h"
#include "align/horizon.h"
#include "align/sky_search.h"
#include "align/tour.h"
#include "sky/transform.h"

namespace {

const SkyIndex& shipped_index() {
    static const SkyIndex index = [] {
        std::vector<std::string> problems;
        load_catalogs(VANTORIX_CATALOG_DIR, "/nonexistent", problems);
        return load_sky_index(VANTORIX_CATALOG_DIR, problems);
    }();
    return index;
}

// A small sky: items at J2000 places, seen from latitude 40 from a
// sidereal time on, the sky turning as the minutes pass.
struct SmallSky {
    std::vector<Equatorial> at;  // ra_hours, dec_deg
    double lst0 = 12, lat = 40;
    Horizontal place(size_t i, double minutes) const {
        return radec_to_altaz(at[i].ra_hours, at[i].dec_deg, lst0 + minutes / 60 * 1.00273790935, lat);
    }
    std::vector<size_t> route(double min_alt = 20, const Horizon& horizon = Horizon{}) const {
        std::vector<double> decs;
        for (const Equatorial& e : at) decs.push_back(e.dec_deg);
        return route_order(decs, [&](size_t i, double m) { return place(i, m); }, TOUR_MINUTES_PER_OBJECT, min_alt,
                           horizon);
    }
    // How many items of the order stand below min_alt or behind the
    // horizon at their turn.
    int down(const std::vector<size_t>& order, double min_alt = 20, const Horizon& horizon = Horizon{}) const {
        int d = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            const Horizontal h = place(order[k], static_cast<double>(k) * TOUR_MINUTES_PER_OBJECT);
            d += h.alt_deg < min_alt || horizon.hides(h.alt_deg, h.az_deg) ? 1 : 0;
        }
        return d;
    }
};

Equatorial radec(double ra, double dec) { return Equatorial{ra, dec, 0, 0}; }

}  // namespace

TEST(TourSettings, ReadFromTheIniAndWrittenBack) {
    std::string problem;
    TourSettings s = tour_settings_from("", problem);
    EXPECT_EQ(s.min_alt_deg, 20);
    EXPECT_EQ(s.mag_limit, 9);
    EXPECT_EQ(kind_letters(s.kinds), "GCNB");
    EXPECT_EQ(s.list, TourSettings::List::SKY);
    EXPECT_EQ(problem, "");

    s = tour_settings_from("[Tour]\nMIN_ALT_DEG=30 ; trees\nMAG_LIMIT=7.5\nKINDS=gs\nLIST=file-routed\n", problem);
    EXPECT_EQ(s.min_alt_deg, 30);
    EXPECT_EQ(s.mag_limit, 7.5);
    EXPECT_EQ(s.kinds, KIND_GALAXY | KIND_STAR);
    EXPECT_EQ(s.list, TourSettings::List::FILE_ROUTED);
    EXPECT_EQ(problem, "");

    // Written back, the comment and the other sections stay.
    const std::string ini = "[Settings]\nBEEP=bell\n[Tour]\nMIN_ALT_DEG=30 ; trees\n";
    s.min_alt_deg = 25;
    const std::string written = with_tour_settings(ini, s);
    EXPECT_NE(written.find("BEEP=bell"), std::string::npos);
    EXPECT_NE(written.find("MIN_ALT_DEG=25 ; trees"), std::string::npos);
    const TourSettings again = tour_settings_from(written, problem);
    EXPECT_EQ(again.min_alt_deg, 25);
    EXPECT_EQ(again.mag_limit, 7.5);
    EXPECT_EQ(again.kinds, s.kinds);
    EXPECT_EQ(again.list, s.list);
}

TEST(TourSettings, AValueNotTakenIsToldAndTheDefaultStays) {
    const struct {
        const char* ini;
        const char* told;
    } cases[] = {
        {"[Tour]\nMIN_ALT_DEG=90\n", "MIN_ALT_DEG=90 is not a number from 0 to 80"},
        {"[Tour]\nMIN_ALT_DEG=twenty\n", "MIN_ALT_DEG=twenty"},
        {"[Tour]\nMAG_LIMIT=nan\n", "MAG_LIMIT=nan is not a number from -2 to 16"},
        {"[Tour]\nMAG_LIMIT=\n", "MAG_LIMIT= is not"},
        {"[Tour]\nKINDS=GX\n", "KINDS=GX is not made of the letters G C N S B"},
        {"[Tour]\nLIST=all\n", "LIST=all is none of sky, file, file-routed"},
    };
    for (const auto& c : cases) {
        std::string problem;
        const TourSettings s = tour_settings_from(c.ini, problem);
        EXPECT_NE(problem.find(c.told), std::string::npos) << c.ini << problem;
        const TourSettings d;
        EXPECT_EQ(s.min_alt_deg, d.min_alt_deg);
        EXPECT_EQ(s.mag_limit, d.mag_limit);
        EXPECT_EQ(s.kinds, d.kinds);
        EXPECT_EQ(s.list, d.list);
    }
}

TEST(TourRoute, ASettingObjectGoesAheadOfOneThatRises) {
    // At sidereal time 12 from latitude 40: one object low in the west,
    // setting (hour angle +5), one as low in the east, rising (hour angle
    // -5); and the same with a third high in the south between them. Both
    // orders slew alike; only the west first keeps the setting one up.
    SmallSky sky;
    sky.at = {radec(12 + 5, 20), radec(12 - 5, 20)};  // east first in the input
    EXPECT_GT(sky.place(0, 0).alt_deg, 20);
    EXPECT_GT(sky.place(1, 0).alt_deg, 20);
    EXPECT_EQ(sky.route(), (std::vector<size_t>{1, 0}));

    sky.at = {radec(12, 30), radec(12 - 4.5, 10), radec(12 + 4.5, 10), radec(12 + 4, 15)};
    const std::vector<size_t> r = sky.route();
    ASSERT_EQ(r.size(), 4u);
    // The western pair first, then the south, then the east.
    EXPECT_TRUE((r[0] == 2 && r[1] == 3) || (r[0] == 3 && r[1] == 2)) << r[0] << r[1] << r[2] << r[3];
    EXPECT_EQ(r[2], 0u);
    EXPECT_EQ(r[3], 1u);
    for (size_t k = 0; k < r.size(); ++k) EXPECT_GE(sky.place(r[k], k * TOUR_MINUTES_PER_OBJECT).alt_deg, 20);
}

TEST(TourRoute, ObjectJustAboveTheLimitInTheWestIsTakenBeforeItSets) {
    // Ten objects spread over the south-east, and one in the west that
    // stands 21 degrees high and sets below 20 within ten minutes.
    SmallSky sky;
    for (int i = 0; i < 10; ++i) sky.at.push_back(radec(12 - 0.5 * i, 5 + 3 * i));
    double ha = 4;
    while (radec_to_altaz(12 - ha, 0, 12, 40).alt_deg > 21) ha += 0.01;
    sky.at.push_back(radec(12 - ha, 0));
    ASSERT_LT(sky.place(10, 10).alt_deg, 20);
    const std::vector<size_t> r = sky.route();
    EXPECT_EQ(r.front(), 10u);
    std::vector<size_t> sorted = r;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], i);  // each once
}

TEST(TourRoute, NoMoreSetBeforeTheirTurnThanInTheBestOrder) {
    // Eight objects, some low in the west and setting within minutes (more
    // than can all be taken in time, in some skies), the others spread
    // over the south and east. No order lets fewer set than the route.
    const struct {
        double west_alt[4];  // the setting ones' altitudes now (0: none)
    } skies[] = {
        {{20.5, 21.5, 22.5, 0}},
        {{20.3, 20.6, 21.0, 23}},
        {{20.2, 20.4, 20.6, 20.8}},
        {{21, 0, 0, 0}},
    };
    const double west_dec[4] = {-5, 10, 25, 0};
    for (const auto& c : skies) {
        SmallSky sky;
        for (int w = 0; w < 4; ++w) {
            if (c.west_alt[w] == 0) continue;
            double ha = 2;
            while (radec_to_altaz(12 - ha, west_dec[w], 12, 40).alt_deg > c.west_alt[w]) ha += 0.001;
            sky.at.push_back(radec(12 - ha, west_dec[w]));
        }
        for (size_t i = 0; sky.at.size() < 8; ++i) sky.at.push_back(radec(12 + 0.7 * i - 1, 30 - 7.0 * i));
        for (size_t i = 0; i < sky.at.size(); ++i) ASSERT_GE(sky.place(i, 0).alt_deg, 20) << i;

        std::vector<size_t> order(sky.at.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        int fewest = static_cast<int>(order.size());
        do fewest = std::min(fewest, sky.down(order));
        while (std::next_permutation(order.begin(), order.end()));

        const std::vector<size_t> r = sky.route();
        std::vector<size_t> sorted = r;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);  // each once
        EXPECT_EQ(sky.down(r), fewest) << c.west_alt[0] << " " << c.west_alt[1];
    }
}

TEST(TourRoute, AnObjectGoingBehindTheHorizonGoesFirst) {
    // From latitude 40 at sidereal time 12: one object setting in the west,
    // one rising in the south-east, which the sky carries behind a house
    // within five minutes, one high in the south. Without the house the
    // setting one would go first.
    SmallSky sky;
    sky.at = {radec(12 + 3, 20), radec(12 - 2, 15), radec(12, 35)};
    const Horizontal east = sky.place(1, 0), soon = sky.place(1, TOUR_MINUTES_PER_OBJECT);
    ASSERT_GT(soon.az_deg, east.az_deg);  // moving south
    Horizon house;
    house.points = {{0, 0}, {east.az_deg + 0.1, 0}, {east.az_deg + 0.2, 80}, {east.az_deg + 10, 80},
                    {east.az_deg + 10.1, 0}};
    ASSERT_FALSE(house.hides(east.alt_deg, east.az_deg));
    ASSERT_TRUE(house.hides(soon.alt_deg, soon.az_deg));
    EXPECT_EQ(sky.route().front(), 0u);
    const std::vector<size_t> r = sky.route(20, house);
    EXPECT_EQ(r.front(), 1u);
    EXPECT_EQ(sky.down(r, 20, house), 0);
}

TEST(TourRoute, SmallAndEmptyRoutes) {
    SmallSky sky;
    EXPECT_TRUE(sky.route().empty());
    sky.at = {radec(10, 10)};
    EXPECT_EQ(sky.route(), (std::vector<size_t>{0}));
}

TEST(TourRoute, LegAngleIsTheLargerAxisMoveTheShortWayRound) {
    const struct {
        double alt1, az1, alt2, az2, angle;
    } cases[] = {
        {20, 10, 30, 20, 10}, {20, 10, 25, 40, 30}, {20, 350, 20, 10, 20}, {20, 10, 20, 350, 20},
        {10, 0, 80, 180, 180}, {45, 90, 45, 90, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(leg_angle({c.alt1, c.az1, 0}, {c.alt2, c.az2, 0}), c.angle) << c.az1 << " " << c.az2;
}

TEST(TourSelection, KindsMagnitudeAltitudeAndHorizon) {
    const SkyIndex& index = shipped_index();
    // The whole sky at 45 degrees, but for the west behind a wall.
    auto place = [&](size_t i) {
        const SkyObject& o = index.objects[i];
        return Horizontal{o.dec_deg > 0 ? 45.0 : 10.0, o.ra_hours * 15, 0};
    };
    Horizon wall;
    wall.points = {{0, 0}, {179, 0}, {180, 60}, {359, 60}};
    TourSettings s;
    s.kinds = KIND_CLUSTER;
    s.mag_limit = 6;
    size_t found = 0;
    const std::vector<size_t> picked = select_tour(index, s, wall, place, found);
    ASSERT_FALSE(picked.empty());
    EXPECT_LE(picked.size(), TOUR_MAX_OBJECTS);
    for (size_t i : picked) {
        const SkyObject& o = index.objects[i];
        EXPECT_TRUE(o.kinds & KIND_CLUSTER) << o.name;
        EXPECT_LE(o.mag, 6) << o.name;
        EXPECT_GT(o.dec_deg, 0) << o.name;
        EXPECT_LT(o.ra_hours * 15, 180) << o.name;
    }
    // The brightest first, when there are more than the tour takes.
    s.kinds = KIND_ALL;
    s.mag_limit = 16;
    const std::vector<size_t> many = select_tour(index, s, Horizon{}, place, found);
    EXPECT_EQ(many.size(), TOUR_MAX_OBJECTS);
    EXPECT_GT(found, TOUR_MAX_OBJECTS);
    EXPECT_TRUE(std::is_sorted(many.begin(), many.end(), [&](size_t a, size_t b) {
        return index.objects[a].mag < index.objects[b].mag;
    }));
}

TEST(TourFile, LinesAreResolvedAndTheOthersNamed) {
    std::vector<std::string> problems;
    const std::string text =
        "# tonight\n"
        "m13\n"
        "  Albireo   # the double\n"
        "\n"
        "ring nebula\n"
        "nebula\n"
        "xqzvkw\n"
        "ngc 7000\n"
        "Markab\n"
        "ri\x01ng\n";
    const std::vector<size_t> objects = resolve_tour_file(shipped_index(), text, problems);
    std::vector<std::string> names;
    for (size_t i : objects) names.push_back(shipped_index().objects[i].name);
    EXPECT_EQ(names, (std::vector<std::string>{"Hercules Globular Cluster", "Albireo", "Ring Nebula",
                                               "North America Nebula"}));
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_EQ(problems[0].rfind("TOUR.TXT line 6: 'nebula' names ", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1], "TOUR.TXT line 7: 'xqzvkw': no such object");
    EXPECT_EQ(problems[2].rfind("TOUR.TXT line 9: 'Markab' names 2 objects", 0), 0u) << problems[2];
    EXPECT_EQ(problems[3], "TOUR.TXT line 10: not plain text (control characters)");
}

TEST(Horizon, InterpolatedAlongTheAzimuthRoundThroughNorth) {
    std::vector<std::string> problems;
    const Horizon h = parse_horizon("# trees\n90 10\n180, 30\n270\t20 # house\n", problems);
    EXPECT_TRUE(problems.empty());
    const struct {
        double az, alt;
    } cases[] = {
        {90, 10}, {135, 20}, {180, 30}, {225, 25}, {270, 20}, {0, 15}, {360, 15}, {315, 17.5}, {45, 12.5}, {-45, 17.5},
        {720 + 135, 20},
    };
    for (const auto& c : cases) EXPECT_NEAR(h.altitude_at(c.az), c.alt, 1e-9) << c.az;
    EXPECT_TRUE(h.hides(24, 180));
    EXPECT_FALSE(h.hides(31, 180));
    const Horizon one = parse_horizon("100 12\n", problems);
    EXPECT_EQ(one.altitude_at(300), 12);
    EXPECT_FALSE(Horizon{}.hides(-5, 0));  // no file: the goto's own horizon holds
}

TEST(Horizon, BadLinesAreNamedAndTheRestKept) {
    std::vector<std::string> problems;
    const Horizon h = parse_horizon(
        "0 5\n"
        "abc\n"
        "90\n"
        "400 10\n"
        "120 95\n"
        "0 7\n"
        "180 1 2\n"
        "200 x\x01\n"
        "360 9\n"
        + std::string(300, '1') + "\n"
        "10 " + std::string(200, '6') + "\n"
        "270 15\r\n",
        problems);
    ASSERT_EQ(h.points.size(), 2u);
    EXPECT_EQ(h.points[0].az_deg, 0);
    EXPECT_EQ(h.points[0].alt_deg, 5);
    EXPECT_EQ(h.points[1].az_deg, 270);
    const std::vector<std::string> told = {
        "HORIZON.TXT line 2: 'abc' is not an azimuth and an altitude (degrees, e.g. 135 20)",
        "HORIZON.TXT line 3: '90' is not an azimuth and an altitude (degrees, e.g. 135 20)",
        "HORIZON.TXT line 4: azimuth 400 is outside 0 to 360",
        "HORIZON.TXT line 5: altitude 95 is outside -10 to 90",
        "HORIZON.TXT line 6: azimuth 0 given again (the first is kept)",
        "HORIZON.TXT line 7: '180 1 2' is not an azimuth and an altitude (degrees, e.g. 135 20)",
        "HORIZON.TXT line 8: not plain text (control or non-ASCII characters)",
        "HORIZON.TXT line 9: azimuth 360 given again (the first is kept)",
        "HORIZON.TXT line 10: longer than 255 characters",
        "HORIZON.TXT line 11: altitude 66666666666666666666... is outside -10 to 90",
    };
    EXPECT_EQ(problems, told);
}
