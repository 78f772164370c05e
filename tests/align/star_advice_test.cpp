// The advice beside the star table: which stars stand well for an
// alignment at a site and time, the pair and its order, and the table's own
// text left as it was.
#include <erfa.h>

#include <cmath>
#include <string>

#include "align/reference_stars.h"
#include "sky/time_scales.h"
#include "support/harness.h"

namespace {
constexpr double D2R = 3.14159265358979323846 / 180;

const char* name_of(int entry) { return entry ? REFERENCE_STARS[entry - 1].row + 5 : "none"; }
}  // namespace

// On the idealised sky (J2000 as it stands, no air), so that the cases
// read as the table's own positions.
TEST(StarAdvice, ThePairForASiteAndTime) {
    struct Case {
        double latitude, lst;
        int chosen_first;
        int first, second;
    } cases[] = {
        // Altair 44 degrees up in the SE and the star of row 14 nearer in
        // azimuth than Arcturus in the W (over 90 degrees of azimuth from
        // Altair); Vega is too high.
        {40, 17.3, 0, 12, 14},
        {40, 14, 0, 15, 20},
        {52, 17.3, 0, 4, 12},    // only two stars in the band
        {-35, 8, 0, 9, 19},      // among nine
        {0, 8, 0, 6, 7},         // nearer in azimuth than Canopus and Capella
        {52, 20, 0, 0, 0},       // one star in the band: no pair
        {40, 20, 0, 0, 0},       // none
        // With the first star centred already: its partner.
        {40, 17.3, 12, 12, 14},
        {40, 17.3, 5, 5, 14},    // Vega (too high itself) with Antares
        {40, 20, 5, 5, 0},       // no star in the band to pair with
    };
    for (const Case& c : cases) {
        Harness h(false);
        const StarAdvice a = advise_stars(current_sky_frame(), c.lst, c.latitude, c.chosen_first);
        EXPECT_EQ(a.first, c.first) << c.latitude << " " << c.lst << ": " << name_of(a.first);
        EXPECT_EQ(a.second, c.second) << c.latitude << " " << c.lst << ": " << name_of(a.second);
    }
}

TEST(StarAdvice, PlacesAgreeWithErfaAndThePairKeepsTheAdvice) {
    Harness h(false);
    for (double lat : {-35.0, 0.0, 40.0, 60.0})
        for (double lst = 0; lst < 24; lst += 1.5) {
            const StarAdvice a = advise_stars(current_sky_frame(), lst, lat);
            for (int i = 0; i < 20; ++i) {
                const ReferenceStar& s = REFERENCE_STARS[i];
                double az, el;
                eraHd2ae((lst - s.ra_hours) * 15 * D2R, s.dec_deg * D2R, lat * D2R, &az, &el);
                EXPECT_NEAR(a.place[i].alt_deg, el / D2R, 1e-4);  // the transform keeps its own constants
                EXPECT_NEAR(std::remainder(a.place[i].az_deg - az / D2R, 360.0), 0, 1e-4);
                EXPECT_EQ(a.place[i].well_placed, el / D2R >= 20 && el / D2R <= 50);
            }
            if (a.first == 0) continue;
            const StarPlace &p = a.place[a.first - 1], &q = a.place[a.second - 1];
            EXPECT_TRUE(p.well_placed && q.well_placed) << lat << " " << lst;
            EXPECT_GE(eraSeps(p.az_deg * D2R, p.alt_deg * D2R, q.az_deg * D2R, q.alt_deg * D2R) / D2R, 45);
            EXPECT_LT(a.first, a.second);  // the brighter first
        }
}

TEST(StarAdvice, CellsAndCompassPoints) {
    struct Case {
        double az;
        const char* point;
    } points[] = {{0, "N"}, {22.4, "N"}, {22.6, "NE"}, {90, "E"}, {135, "SE"}, {200, "S"},
                  {247.6, "W"}, {315, "NW"}, {359.9, "N"}, {-45, "NW"}, {720 + 180, "S"}};
    for (const Case& c : points) EXPECT_STREQ(compass_point(c.az), c.point) << c.az;
    StarAdvice a;
    a.place[0] = {38.4, 140, true};
    a.place[1] = {5.6, 300, false};
    a.place[2] = {-0.5, 10, false};
    a.place[3] = {49.6, 10, true};
    a.first = 4;
    a.second = 1;
    EXPECT_EQ(advice_cell(a, 1), "38 SE * 2nd");
    EXPECT_EQ(advice_cell(a, 2), " 6 NW  ");
    EXPECT_EQ(advice_cell(a, 3), "");  // below the horizon
    EXPECT_EQ(advice_cell(a, 4), "50 N  * 1st");
}

TEST(StarAdvice, BesideTheTableWhichStaysAsItWas) {
    // The table as it shows without a site, and again with one: the first
    // 60 columns of every row the same.
    std::string plain[25];
    {
        Harness h(false);
        h.con.line("abc");  // no number: back to the menu, the table still on the screen
        EXPECT_EQ(select_reference_star(h.cal, h.axes, h.frame, h.night).entry, 0);
        for (int r = 1; r <= 24; ++r) plain[r] = h.con.row(r);
        for (int r = 1; r <= 24; ++r) EXPECT_EQ(plain[r].find_first_not_of(' ', 60), std::string::npos) << r;
    }
    struct Case {
        int year;  // of the PC's clock
        bool site;
        bool shown;
    } cases[] = {{2027, true, true}, {2027, false, false}, {2019, true, false}, {2101, true, false}};
    for (const Case& c : cases) {
        Harness h(false);
        h.clock.utc_seconds = 1798848000.0 + 3600 * 21 + (c.year - 2027) * 365.25 * 86400;
        h.frame.site_known = c.site;
        h.frame.site_latitude_deg = 40;
        // The longitude that puts the sidereal time at 17.3 hours now.
        const double jd = 2440587.5 + h.clock.utc_seconds / 86400;
        h.frame.site_longitude_deg = longitude_from_lst(17.3, jd);
        h.con.line("abc");  // no number: back to the menu, the table still on the screen
        EXPECT_EQ(select_reference_star(h.cal, h.axes, h.frame, h.night).entry, 0);
        for (int r = 1; r <= 24; ++r) EXPECT_EQ(h.con.row(r).substr(0, 60), plain[r].substr(0, 60)) << r;
        // The Return after the answer scrolled the screen by a row.
        const std::string arcturus = h.con.row(5), altair = h.con.row(13), vega = h.con.row(6);
        if (!c.shown) {
            for (int r = 1; r <= 24; ++r) EXPECT_EQ(h.con.row(r), plain[r]) << c.year << " " << r;
            continue;
        }
        EXPECT_EQ(arcturus.substr(60, 11), "46 W  *    ") << arcturus;
        EXPECT_EQ(altair.substr(60, 11), "44 SE * 1st") << altair;
        EXPECT_EQ(h.con.row(15).substr(66, 5), "* 2nd") << h.con.row(15);
        EXPECT_EQ(vega.substr(60, 6), "75 E  ") << vega;
        // The cursor went back after the prompt: the answer stands there.
        EXPECT_EQ(h.con.row(23).substr(0, 50), "Select reference star, no selection=main menu: abc");
    }
}
