// The reference star table and the choice of a star.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "align/reference_stars.h"
#include "support/harness.h"

namespace {
size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

const char* const TABLE_HEAD =
    "ref  Star name   Constellation   Magnitude     Ra    Dec\n"
    "___  _________   _____________   __________  _h__m  __d__m\n";
const char* const TABLE_TAIL =
    "21   Other ref obj - have epoch 2000 coordinates ready\n"
    "Select reference star, no selection=main menu: ";
}  // namespace

TEST(ReferenceStars, TablePrintedAsOneText) {
    Harness h(false);
    h.con.line("5");
    h.con.key(F1_KEY);
    ASSERT_EQ(select_reference_star(h.cal, h.axes, h.frame, h.night).entry, 5);

    std::string table = TABLE_HEAD;
    for (const ReferenceStar& s : REFERENCE_STARS) {
        EXPECT_EQ(std::string(s.row).size(), 58u) << s.row;
        table += s.row;
        table += "\n";
    }
    table += TABLE_TAIL;
    EXPECT_EQ(h.con.transcript.substr(0, table.size() + 1), "\f" + table);
    EXPECT_NE(table.find("16   Pollux      Gemini          +1.14        7 45  +28.02\n"), std::string::npos);
    // Then the main screen, the centring text and the pan's help.
    EXPECT_NE(h.con.transcript.find("\nUsing cursor keys, move to reference star then center it.\nF2 to change Pan size."),
              std::string::npos);
}

TEST(ReferenceStars, Choices) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // typed lines; a pan ended by F1 follows when a star is chosen
        int result;
        double ra, dec;
        int aligned_after;
        size_t tables;
    } cases[] = {
        {"Vega", {"5"}, 5, 18.615649, 38.78369, 0, 1},
        {"Pollux where the star is", {"16"}, 16, 7.755262, 28.02623, 0, 1},
        {"own star", {"21", "6,45", "-16,43"}, 21, 6.75, -(16 + 43 / 60.0), 0, 1},
        {"out of range asks again", {"0", "22", "-3", "1"}, 1, 6.752477, -16.71611, 0, 4},
        {"a bare Enter is no selection: back to the main menu", {""}, 0, 1.5, 2.5, 1, 1},
        {"blanks are no selection either", {"  "}, 0, 1.5, 2.5, 1, 1},
        {"a bare Enter after a bad one", {"40", ""}, 0, 1.5, 2.5, 0, 2},
        {"no number: nothing changes", {"abc"}, 0, 1.5, 2.5, 1, 1},
        {"no number after a bad one: only the alignment is cleared", {"40", "x"}, 0, 1.5, 2.5, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(false);
        h.frame.is_aligned = 1;
        h.night.ra_hours = 1.5;
        h.night.dec_deg = 2.5;
        h.axes.alt_steps = 100;
        for (const std::string& l : c.lines) h.con.line(l);
        if (c.result) h.con.key(F1_KEY);
        EXPECT_EQ(select_reference_star(h.cal, h.axes, h.frame, h.night).entry, c.result);
        EXPECT_EQ(h.con.pending(), 0u);
        EXPECT_DOUBLE_EQ(h.night.ra_hours, c.ra);
        EXPECT_DOUBLE_EQ(h.night.dec_deg, c.dec);
        EXPECT_EQ(h.frame.is_aligned, c.aligned_after);
        EXPECT_EQ(h.axes.alt_steps, 100);
        EXPECT_EQ(count(h.con.transcript, "Select reference star"), c.tables);
        EXPECT_EQ(count(h.con.transcript, "Using cursor keys"), c.result ? 1u : 0u);
    }
}

TEST(ReferenceStars, OwnStarPromptsFollowTheTable) {
    Harness h(false);
    h.con.line("21");
    h.con.line("6,45");
    h.con.line("-16,43");
    h.con.key(F1_KEY);
    const StarChoice c = select_reference_star(h.cal, h.axes, h.frame, h.night);
    EXPECT_NE(h.con.transcript.find("main menu: 21\nEnter Ra (H,M):6,45\nEnter Dec(H,M):-16,43\n\f"),
              std::string::npos);
    EXPECT_EQ(c.entry, 21);
    EXPECT_DOUBLE_EQ(c.ra_hours, 6.75);
    EXPECT_DOUBLE_EQ(c.dec_deg, -(16 + 43 / 60.0));
}

TEST(ReferenceStars, CentringPanFollowsTheTelescope) {
    Harness h;  // the simulated Steplink answers
    h.con.line("4");
    h.con.keys({UP_KEY, UP_KEY, RIGHT_KEY, F2_KEY, LEFT_KEY, F1_KEY});
    const StarChoice c = select_reference_star(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.axes.alt_steps, 512);
    EXPECT_EQ(h.axes.az_steps, 256 - 8);
    EXPECT_DOUBLE_EQ(c.ra_hours, 14.261020);
    EXPECT_DOUBLE_EQ(h.night.ra_hours, 14.261020);  // not aligned: the pan leaves the star's position
}

namespace {
// One row of the committed extraction from kstars-data.
struct FactRow {
    int ref;
    std::string name;
    double ra, dec, pm_ra, pm_dec;
};

std::vector<FactRow> committed_rows() {
    std::ifstream f(std::string(VANTORIX_SOURCE_DIR) + "/tools/catalog-facts/reference-stars.csv");
    std::vector<FactRow> rows;
    std::string line;
    std::getline(f, line);  // header
    while (std::getline(f, line)) {
        std::stringstream ss(line);
        std::string cell[9];
        for (std::string& c : cell) std::getline(ss, c, ',');
        rows.push_back({std::stoi(cell[0]), cell[1], std::stod(cell[3]), std::stod(cell[4]), std::stod(cell[5]),
                        std::stod(cell[6])});
    }
    return rows;
}
}  // namespace

TEST(ReferenceStars, TableHoldsTheCommittedExtraction) {
    const std::vector<FactRow> rows = committed_rows();
    ASSERT_EQ(rows.size(), 20u);
    for (size_t i = 0; i < rows.size(); ++i) {
        const ReferenceStar& s = REFERENCE_STARS[i];
        const FactRow& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.ref, static_cast<int>(i) + 1);
        EXPECT_NE(std::string(s.row).find(r.name), std::string::npos);
        EXPECT_EQ(s.ra_hours, r.ra);
        EXPECT_EQ(s.dec_deg, r.dec);
        EXPECT_EQ(s.pm_ra_cosdec_mas_yr, r.pm_ra);
        EXPECT_EQ(s.pm_dec_mas_yr, r.pm_dec);
    }
}

TEST(ReferenceStars, PrintedRowsAgreeWithThePositionsToTheMinute) {
    for (const ReferenceStar& s : REFERENCE_STARS) {
        SCOPED_TRACE(s.row);
        const std::string row = s.row;
        const int rh = std::stoi(row.substr(45, 2)), rm = std::stoi(row.substr(48, 2));
        // The declination: "-16 43", "+ 5 14", and Pollux's "+28.02".
        std::string d = row.substr(52);
        const double sign = d[0] == '-' ? -1 : 1;
        for (char& c : d) c = (c == '+' || c == '-' || c == '.') ? ' ' : c;
        std::stringstream ds(d);
        int dd = 0, dm = 0;
        ds >> dd >> dm;
        EXPECT_LE(std::fabs((rh + rm / 60.0) - s.ra_hours) * 60, 1.0);
        EXPECT_LE(std::fabs(sign * (dd + dm / 60.0) - s.dec_deg) * 60, 1.0);
    }
}

TEST(ReferenceStars, MovedByProperMotionToTheDate) {
    // 2027-03-01 0h UTC: 27.16 years after J2000.0.
    const double jd = 2461465.5, years = (jd - 2451545.0) / 365.25;
    const SkyFrame tonight = sky_frame(jd, SkySettings{});
    struct Case {
        int entry;
        double dra_arcsec, ddec_arcsec;  // on the sky: RA's times cos dec
    } cases[] = {
        {4, -1.0967 * years, -1.9965 * years},  // Arcturus, the fastest of the table's northern stars
        {3, -3.6781 * years, 0.4828 * years},   // Rigil Kent
        {18, -0.0001 * years, 0.0016 * years},  // Deneb hardly moves
    };
    for (const Case& c : cases) {
        const ReferenceStar& s = REFERENCE_STARS[c.entry - 1];
        double ra, dec;
        reference_star_position(s, tonight, ra, dec);
        EXPECT_NEAR((ra - s.ra_hours) * 15 * 3600 * std::cos(s.dec_deg * M_PI / 180), c.dra_arcsec, 0.01) << c.entry;
        EXPECT_NEAR((dec - s.dec_deg) * 3600, c.ddec_arcsec, 0.01) << c.entry;
        // The idealised sky takes the table as it stands.
        reference_star_position(s, SkyFrame{}, ra, dec);
        EXPECT_EQ(ra, s.ra_hours);
        EXPECT_EQ(dec, s.dec_deg);
    }
    // The choice of a star takes the position of the clock's date.
    Harness h(false);
    set_sky_settings(SkySettings{});
    h.con.line("4");
    h.con.key(F1_KEY);
    const StarChoice c = select_reference_star(h.cal, h.axes, h.frame, h.night);
    ASSERT_EQ(c.entry, 4);
    EXPECT_NEAR((c.dec_deg - REFERENCE_STARS[3].dec_deg) * 3600, -1.9965 * 27.0, 0.05);  // 2027-01-01
    EXPECT_EQ(h.night.dec_deg, c.dec_deg);
}

// In twilight a planet: p lists the planets, one is chosen by its number
// there (the table's own prompt takes 22 and on as out of range, as ever),
// and its place is the planet's of the moment; no selection goes back to
// the table.
TEST(ReferenceStars, APlanetFromTheList) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int result;
    } cases[] = {
        {"p, then Jupiter", {"p", "25"}, 25},
        {"P and blanks", {" P ", "22"}, 22},
        {"p, no selection: the table again", {"p", "", "5"}, 5},
        {"p, a star's number: the table again", {"p", "5", "5"}, 5},
        {"the Moon is not one", {"p", "21", "5"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(false);
        for (const std::string& l : c.lines) h.con.line(l);
        h.con.key(F1_KEY);
        const StarChoice chosen = select_reference_star(h.cal, h.axes, h.frame, h.night);
        EXPECT_EQ(chosen.entry, c.result);
        EXPECT_EQ(h.con.pending(), 0u);
        if (const std::optional<Body> b = planet_of_entry(c.result)) {
            EXPECT_NE(h.con.transcript.find("Planets for the alignment"), std::string::npos);
            const Equatorial e = body_road_place(current_sky_frame(), *b, Site{});
            EXPECT_NEAR(chosen.ra_hours, e.ra_hours, 1e-6);
            EXPECT_NEAR(chosen.dec_deg, e.dec_deg, 1e-6);
            EXPECT_NEAR(h.night.ra_hours, e.ra_hours, 1e-6);
        }
    }
}

namespace {
// A star of the second source: published positions at epoch 2000.0
// (tools/catalog-facts/bright-stars-epoch2000.csv, PyEphem's bright-star
// table computed with Skyfield), by its name and its other names.
struct PublishedStar {
    std::vector<std::string> names;
    double ra, dec;
};

std::vector<PublishedStar> published_stars() {
    std::ifstream f(std::string(VANTORIX_SOURCE_DIR) + "/tools/catalog-facts/bright-stars-epoch2000.csv");
    std::vector<PublishedStar> out;
    std::string line;
    std::getline(f, line);  // header
    while (std::getline(f, line)) {
        std::stringstream ss(line);
        std::string cell[7];
        for (std::string& c : cell) std::getline(ss, c, ',');
        PublishedStar s{{cell[0]}, std::stod(cell[2]), std::stod(cell[3])};
        std::stringstream other(cell[1]);
        for (std::string n; other >> n;) {
            for (char& c : n) c = c == '_' ? ' ' : c;
            s.names.push_back(n);
        }
        out.push_back(s);
    }
    return out;
}

// The table's spelling of a name as the published list spells it.
std::string published_name(std::string table_name) {
    if (table_name == "Rigil Kent") return "Rigil Kentaurus";
    if (table_name == "Archernar") return "Achernar";
    return table_name;
}
}  // namespace

// The table's positions are the epoch-2000 ones, held against a source that
// owes nothing to the program's extraction: a star left at the Hipparcos
// epoch (1991.25) is off by its proper motion times 8.75 years, 20" for
// Arcturus.
TEST(ReferenceStars, PositionsAgreeWithPublishedEpoch2000WithinAnArcsecond) {
    const std::vector<PublishedStar> published = published_stars();
    ASSERT_GT(published.size(), 100u);
    for (const ReferenceStar& s : REFERENCE_STARS) {
        std::string name = std::string(s.row).substr(5, 11);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        SCOPED_TRACE(name);
        const PublishedStar* match = nullptr;
        for (const PublishedStar& p : published)
            for (const std::string& n : p.names)
                if (n == published_name(name)) match = &p;
        ASSERT_NE(match, nullptr) << "no published row for " << name;
        const double d_ra = std::remainder(s.ra_hours - match->ra, 24.0) * 15 * 3600 * std::cos(match->dec * M_PI / 180);
        const double d_dec = (s.dec_deg - match->dec) * 3600;
        EXPECT_LE(std::hypot(d_ra, d_dec), 1.0) << "off by " << d_ra << "\" in RA, " << d_dec << "\" in Dec";
    }
}
