// The catalog data: real objects against known values, the chart rule,
// the user's own catalog and what the loader makes of bad files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "align/catalog.h"
#include "state/mount_state.h"

namespace fs = std::filesystem;

namespace {

// Loads star catalog files through the real loader and checks what comes out of it. A test names a
// catalog folder and a user folder, load() hands both to load_catalogs and gives back the problems
// it reported, and look_up then copies one object into the shared variable found, which the checks
// read. So load() has to come before look_up, and each look_up overwrites the result of the one
// before. Two tests pass the loader by and read the CSV files as text, to compare their columns
// with the fact tables and with the chart rule. Folders that a test fills itself live under /tmp
// and go away with their TempDir.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/vantorix_catalog_XXXXXX";
        path = mkdtemp(templ);
    }
    // The folder goes with this object, so a TempDir must outlive the load that reads from it. A
    // copy would hold the same path and delete the folder when the first of the two ends.
    ~TempDir() { fs::remove_all(path); }
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the
    // loader finds the whole file. Binary mode and a std::string keep \r\n, NUL and other odd
    // bytes just as the test wrote them.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }
};

// A std::string and not the bare macro, so that file names can be added to it with +.
const std::string SHIPPED = VANTORIX_CATALOG_DIR;

// Starts with an empty list on each call, so the result holds the problems of this load alone and
// can be compared whole, order included.
std::vector<std::string> load(const std::string& dir, const std::string& user_dir) {
    std::vector<std::string> problems;
    load_catalogs(dir, user_dir, problems);
    return problems;
}

// What the last look_up found; empty when the catalog does not hold it.
CatalogObject found;

// An object that is not held gives a blank CatalogObject instead of leaving the last one in place;
// otherwise a failed look-up would pass with the values of the one before.
void look_up(const char* cat, int number) { found = find_catalog_object(cat, number).value_or(CatalogObject{}); }

// The rows of a shipped or fact CSV file, header left out. These files
// hold no quoted columns, so a plain split will do.
std::vector<std::vector<std::string>> csv_rows(const std::string& path) {
    std::ifstream in(path);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. A
    // file that does not open fails the test here and then gives no rows.
    EXPECT_TRUE(in) << path;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::vector<std::string> col;
        std::stringstream ss(line);
        // The split has no notion of quotes. "5,a," yields "5" and "a" here, and the next line
        // adds the empty third column, so that a blank last column can still be reached by its
        // index.
        for (std::string f; std::getline(ss, f, ',');) col.push_back(f);
        if (line.back() == ',') col.push_back("");  // getline drops a last empty column
        rows.push_back(col);
    }
    return rows;
}

// Hours and minutes as decimal hours: hm(5, 35.3) is 5 + 0.5883 = 5.5883.
double hm(int h, double m) { return h + m / 60.0; }
// The minutes go the way of the sign of d: dm(-5, 23) is -5 - 0.3833 = -5.3833. As the sign is
// read from d, a place between 0 and -1 degree cannot be written with this.
double dm(int d, double m) { return d < 0 ? d - m / 60.0 : d + m / 60.0; }

}  // namespace

TEST(Catalog, ShippedCatalogsLoadCompleteWithoutProblems) {
    // An empty folder stands in for a user without a catalog of their own, which the loader must
    // not report as a problem.
    TempDir no_user;
    EXPECT_EQ(load(SHIPPED, no_user.path), std::vector<std::string>{});
    // Every number OpenNGC holds is there, to the last one the program takes.
    for (auto [cat, last] : {std::pair{"NGC", 7838}, {"IC", 5338}, {"M", 110}, {"Caldwell", 109}, {"King", 26}})
        for (int n : {1, last}) {
            // The first pair in the list above names its type and the others take it over, so that
            // one has to stay spelled out. An object that is not held reads as 0 and 0; one
            // coordinate alone may truly be 0, so the check asks only that they are not both 0.
            look_up(cat, n);
            EXPECT_TRUE(found.ra_millihours != 0 || found.dec_centideg != 0) << cat << " " << n;
        }
}

TEST(Catalog, RealObjectsMatchKnownValues) {
    TempDir no_user;
    // ASSERT stops the test here: without loaded catalogs each row below would only add a failure
    // of its own.
    ASSERT_EQ(load(SHIPPED, no_user.path), std::vector<std::string>{});
    struct Case {
        const char* cat;
        int number;
        double ra_hours, dec_deg;  // published J2000 positions
        const char* constellation;
        const char* description;
        const char* name;  // nullptr: not checked
    };
    // The spellings "m", "ngc" and "CALDWELL" are meant: a catalog is found whatever the case of
    // its name. M 31 and NGC 224 are one galaxy and must read alike.
    const Case cases[] = {
        {"M", 31, 0.712, 41.27, "Andromeda", "Galaxy", "Andromeda Galaxy"},
        {"m", 42, hm(5, 35.3), dm(-5, 23), "Orion", "Bright nebula", "Orion Nebula"},
        {"NGC", 224, 0.712, 41.27, "Andromeda", "Galaxy", "Andromeda Galaxy"},
        {"ngc", 7000, hm(20, 59.3), dm(44, 32), "Cygnus", "Bright nebula", "North America Nebula"},
        {"IC", 434, hm(5, 41.0), dm(-2, 27), "Orion", "Bright nebula", nullptr},
        {"Caldwell", 14, hm(2, 20.7), dm(57, 8), "Perseus", "Open cluster (pair)", "Double Cluster"},
        {"CALDWELL", 41, hm(4, 26.9), dm(15, 52), "Taurus", "Open cluster", "Hyades"},
        {"King", 1, hm(0, 22.1), dm(64, 23), "Cassiopeia", "Open cluster", "King 1"},
        {"M", 13, hm(16, 41.7), dm(36, 28), "Hercules", "Globular cluster", "Hercules Globular Cluster"},
        {"NGC", 6438, hm(18, 22.3), dm(-85, 24), "Octans", "Galaxy", "NGC 6438"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cat) + " " + std::to_string(c.number));
        look_up(c.cat, c.number);
        // The found position is in thousandths of an hour, so 5 h 35.3 m is expected as 5588.3 and
        // 5586 to 5591 pass. The margin is needed because the table is rounded to a tenth of a
        // minute.
        EXPECT_NEAR(found.ra_millihours, c.ra_hours * 1000, 3);
        // Three hundredths of a degree, or 1.8 arcminutes, which covers a table that gives whole
        // minutes.
        EXPECT_NEAR(found.dec_centideg, c.dec_deg * 100, 3);
        EXPECT_EQ(found.constellation, c.constellation);
        EXPECT_EQ(found.description, c.description);
        if (c.name) {
            EXPECT_EQ(found.name, c.name);
        }
        // Worked out from the table's position, not from the found one. The two may differ by the
        // margins above, so a new row should not lie close to the edge of a chart.
        EXPECT_EQ(found.chart, std::to_string(uranometria_chart(c.ra_hours, c.dec_deg)).c_str());
    }
    look_up("M", 31);
    // No margin here: 0.712 h must read as exactly 712 and 41.27 degrees as 4127.
    EXPECT_EQ(found.ra_millihours, 712);
    EXPECT_EQ(found.dec_centideg, 4127);
    EXPECT_EQ(found.chart, "60");
    look_up("Caldwell", 41);
    EXPECT_EQ(found.mag_tenths, 5);  // the Hyades, magnitude 0.5
    look_up("King", 1);
    EXPECT_EQ(found.mag_tenths, MAG_UNKNOWN_TENTHS);  // no magnitude known
    look_up("M", 73);                                  // no common name: both designations
    EXPECT_EQ(found.name, "M 73 (NGC 6994)");
}

// OpenNGC's magnitudes are not visual ones for many bright objects; the
// Messier and Caldwell figures win, and hold under every number.
TEST(Catalog, BrightObjectsShowVisualMagnitudesAndTypesUnderEveryNumber) {
    TempDir no_user;
    ASSERT_EQ(load(SHIPPED, no_user.path), std::vector<std::string>{});
    struct Case {
        const char* cat;
        int number;
        int mag_tenths;
        const char* description;  // nullptr: not checked
        const char* name;         // nullptr: not checked
    };
    // Most objects stand here under two numbers, and both rows must hold the same magnitude, in
    // tenths: 62 is 6.2. M 73 and NGC 6994 differ in name only, as each name begins with the
    // number that was asked for.
    const Case cases[] = {
        {"M", 15, 62, "Globular cluster", nullptr},
        {"NGC", 7078, 62, "Globular cluster", nullptr},
        {"M", 10, 66, nullptr, nullptr},
        {"NGC", 6254, 66, nullptr, nullptr},
        {"M", 22, 51, nullptr, nullptr},
        {"NGC", 6656, 51, nullptr, nullptr},
        {"M", 31, 34, "Galaxy", "Andromeda Galaxy"},
        {"NGC", 224, 34, "Galaxy", "Andromeda Galaxy"},
        {"NGC", 5139, 36, "Globular cluster", "Omega Centauri"},
        {"Caldwell", 80, 36, "Globular cluster", "Omega Centauri"},
        {"NGC", 104, 40, "Globular cluster", "47 Tucanae"},
        {"Caldwell", 106, 40, "Globular cluster", "47 Tucanae"},
        {"NGC", 4565, 96, "Galaxy", "Needle Galaxy"},
        {"Caldwell", 38, 96, "Galaxy", "Needle Galaxy"},
        {"NGC", 2244, 48, "Cluster + nebula", nullptr},
        {"Caldwell", 50, 48, "Cluster + nebula", nullptr},
        {"NGC", 2264, 39, "Cluster + nebula", "Christmas Tree Cluster"},
        {"M", 16, 64, "Cluster + nebula", "Eagle Nebula"},
        {"M", 73, 90, "Asterism", "M 73 (NGC 6994)"},
        {"NGC", 6994, 90, "Asterism", "NGC 6994 (M 73)"},
        {"IC", 1805, 70, "Bright nebula", "Heart Nebula"},
        {"IC", 1848, 69, "Bright nebula", "Soul Nebula"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cat) + " " + std::to_string(c.number));
        look_up(c.cat, c.number);
        // Compared without a margin, as a figure from the wrong source may be only a tenth or two
        // away.
        EXPECT_EQ(found.mag_tenths, c.mag_tenths);
        if (c.description) {
            EXPECT_EQ(found.description, c.description);
        }
        if (c.name) {
            EXPECT_EQ(found.name, c.name);
        }
    }
}

// Every Messier object shows the Messier table's magnitude, and so does
// its NGC or IC number (same position in the files); every Caldwell object
// that is one NGC or IC object shows the same magnitude under both numbers.
TEST(Catalog, MessierAndCaldwellObjectsShowOneMagnitudeUnderAllTheirNumbers) {
    // Magnitudes and positions are compared as text from here on, without the loader. "6.2" and
    // "6.20" would count as different, so the files have to write a figure in the same way.
    const std::string facts = std::string(VANTORIX_SOURCE_DIR) + "/tools/catalog-facts/";
    std::map<std::string, std::string> vmag;
    for (const auto& r : csv_rows(facts + "messier-vmag.csv")) vmag[r.at(0)] = r.at(1);
    // A number that is missing or given twice in the fact table makes the map smaller than 110.
    ASSERT_EQ(vmag.size(), 110u);

    std::map<std::pair<std::string, std::string>, std::string> ngc_ic_by_position;
    std::map<std::string, std::string> ngc_ic_by_designation;
    for (auto [prefix, file] : {std::pair{"NGC ", "ngc.csv"}, {"IC ", "ic.csv"}})
        for (const auto& r : csv_rows(SHIPPED + "/" + file)) {
            // Column 4 is the magnitude, 5 and 6 are RA and Dec. Where two rows share a position
            // the later one wins, and the IC file is read after the NGC one.
            ngc_ic_by_position[{r.at(5), r.at(6)}] = r.at(4);
            ngc_ic_by_designation[prefix + r.at(0)] = r.at(4);
        }

    int with_ngc_ic = 0;
    for (const auto& r : csv_rows(SHIPPED + "/messier.csv")) {
        SCOPED_TRACE("M " + r.at(0));
        // at() throws for a number the fact table lacks, which fails the test instead of comparing
        // with an empty text.
        EXPECT_EQ(r.at(4), vmag.at(r.at(0)));
        auto same = ngc_ic_by_position.find({r.at(5), r.at(6)});
        if (same == ngc_ic_by_position.end()) continue;  // M 40, M 45: no NGC number
        ++with_ngc_ic;
        EXPECT_EQ(same->second, r.at(4));
    }
    // Rows without a partner are skipped above, so if positions were written differently in the
    // two files nothing would be compared. This floor keeps the test from passing that way.
    EXPECT_GE(with_ngc_ic, 100);

    std::map<std::string, std::string> caldwell_shipped;
    for (const auto& r : csv_rows(SHIPPED + "/caldwell.csv")) caldwell_shipped[r.at(0)] = r.at(4);
    int compared = 0;
    for (const auto& r : csv_rows(facts + "caldwell.csv")) {
        SCOPED_TRACE("Caldwell " + r.at(0) + " " + r.at(1));
        // Matched by designation, such as "NGC 7000", and not by position as above: column 1 of
        // the fact table must be spelled like the prefix plus the number in the shipped file.
        auto same = ngc_ic_by_designation.find(r.at(1));
        if (same == ngc_ic_by_designation.end()) continue;  // C14 pair, Melotte 25, Sh2-155, Coalsack
        ++compared;
        EXPECT_EQ(caldwell_shipped.at(r.at(0)), same->second);
        // A blank magnitude in the fact table leaves only the check that both shipped files agree.
        if (!r.at(5).empty()) {
            EXPECT_EQ(same->second, r.at(5));
        }
    }
    // The Caldwell numbers run to 109, and the four objects named above drop out: 109 - 4 = 105.
    // An exact count shows it when a designation stops matching.
    EXPECT_EQ(compared, 105);
}

TEST(Catalog, ObjectNotHeldReadsAsRaZeroDecZeroAndClearsTheFields) {
    TempDir no_user;
    ASSERT_EQ(load(SHIPPED, no_user.path), std::vector<std::string>{});
    // Both sides of the range are tried: 110 and 7839 are one past the last Caldwell and NGC
    // numbers, 0 and -5 lie below the first. User 5 is in no file, as the user's folder is empty,
    // and "Herschel" is no catalog the program has.
    for (auto [cat, n] : {std::pair{"Caldwell", 110}, {"User", 5}, {"Caldwell", -5}, {"NGC", 0}, {"NGC", 7839},
                          {"Herschel", 1}}) {
        SCOPED_TRACE(std::string(cat) + " " + std::to_string(n));
        EXPECT_FALSE(find_catalog_object(cat, n).has_value());
        look_up(cat, n);
        EXPECT_EQ(found.ra_millihours, 0);
        EXPECT_EQ(found.dec_centideg, 0);
        EXPECT_EQ(found.name, "");
        EXPECT_EQ(found.chart, "");
    }
}

TEST(Catalog, UranometriaChartRule) {
    struct Case {
        double ra_hours, dec_deg;
        int chart;
    };
    // RA has to wrap: 23.9 h and 0 h on the equator share chart 215, and 24.0 h at -89 gives 473
    // as 0 h does at the pole, while 12.5 h gives 472.
    const Case cases[] = {
        // Published chart numbers.
        {hm(0, 42.7), dm(41, 16), 60},     // M31
        {hm(16, 41.7), dm(36, 28), 114},   // M13
        {hm(23, 47.6), dm(68, 38), 15},    // King 11
        {hm(10, 16.9), dm(73, 24), 8},     // NGC 3147
        {hm(17, 53.9), dm(-34, 48), 377},  // M7
        {hm(18, 22.3), dm(-85, 24), 472},  // NGC 6438
        {hm(0, 47.5), dm(85, 14), 1},      // NGC 188
        // Zone edges go to the zone nearer the pole; the caps and the wrap.
        {0, 5.5, 170},
        {0, -5.5, 260},
        {0, 0, 215},
        {23.9, 0, 215},
        {12.5, 90, 2},
        {0, -90, 473},
        {12.5, -89, 472},
        {24.0, -89, 473},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uranometria_chart(c.ra_hours, c.dec_deg), c.chart) << c.ra_hours << " " << c.dec_deg;
}

// The shipped chart column comes from the generator; the program works out
// blank charts itself. Both must give the same chart for every object.
TEST(Catalog, ShippedChartsAgreeWithTheRule) {
    for (const char* file : {"ngc.csv", "ic.csv", "messier.csv", "caldwell.csv", "king.csv"}) {
        std::ifstream in(SHIPPED + "/" + file);
        ASSERT_TRUE(in) << file;
        std::string line;
        std::getline(in, line);
        int rows = 0, wrong = 0;
        while (std::getline(in, line)) {
            std::vector<std::string> col;
            std::stringstream ss(line);
            for (std::string f; std::getline(ss, f, ',');) col.push_back(f);
            // This split adds no empty last column, so a row with a blank chart has 7 columns and
            // stops the test here, before col[7] is read.
            ASSERT_EQ(col.size(), 8u) << file << ": " << line;
            ++rows;
            // Counted and checked once for the whole file, so a change of the rule gives one
            // failure for each file and not thousands.
            if (uranometria_chart(std::stod(col[5]), std::stod(col[6])) != std::stoi(col[7])) ++wrong;
        }
        // A file with nothing but its header would have no wrong rows either.
        EXPECT_GT(rows, 20) << file;
        EXPECT_EQ(wrong, 0) << file;
    }
}

TEST(Catalog, UserCatalogKeepsGoodLinesAndNamesTheBadOnes) {
    TempDir user;
    user.write("user.csv",
               "number,name,constellation,type,magnitude,ra_hours,dec_deg,chart\r\n"
               "1,My galaxy,Andromeda,Galaxy,8.46,0.712,41.27,\r\n"
               "2,Too few,columns\r\n"
               "101,Out of range,,,,1,1,\r\n"
               "# a comment, and a blank line\r\n"
               "\r\n"
               "7,\"Smith, the elder\",,,,02:30:00,-10:30,X7\r\n"
               "8,,,,,23.5,-5\n");  // no newline at the end is fine too
    std::vector<std::string> expected = {
        "user.csv line 3: 8 columns expected, found 3",
        "user.csv line 4: number 101 is outside 1 to 100",
        "user.csv line 8: 8 columns expected, found 7",
    };
    EXPECT_EQ(load(SHIPPED, user.path), expected);

    look_up("user", 1);
    EXPECT_EQ(found.ra_millihours, 712);
    EXPECT_EQ(found.dec_centideg, 4127);
    EXPECT_EQ(found.name, "My galaxy");
    EXPECT_EQ(found.constellation, "Andromeda");
    EXPECT_EQ(found.description, "Galaxy");
    // 8.46 is rounded to the nearest tenth, 8.5, and not cut to 84.
    EXPECT_EQ(found.mag_tenths, 85);
    EXPECT_EQ(found.chart, "60");  // worked out from the position

    look_up("User", 7);
    // 02:30:00 is 2.5 h, so 2500, and -10:30 is -10.5 degrees, so -1050: the minus sign holds for
    // the minutes as well.
    EXPECT_EQ(found.ra_millihours, 2500);
    EXPECT_EQ(found.dec_centideg, -1050);
    EXPECT_EQ(found.name, "Smith, the elder");
    EXPECT_EQ(found.mag_tenths, MAG_UNKNOWN_TENTHS);
    EXPECT_EQ(found.chart, "X7");  // a given chart is kept as given

    look_up("User", 2);
    EXPECT_EQ(found.ra_millihours, 0);
    look_up("NGC", 7000);  // the shipped catalogs are untouched
    EXPECT_EQ(found.name, "North America Nebula");
}

TEST(Catalog, MalformedLinesAreReportedAndSkippedWithNothingElseLost) {
    TempDir user;
    std::string junk = "3,";
    // Added as a single char, since a NUL inside a literal would end the text when it is turned
    // into a std::string. The finished line has its 8 columns, so only its characters can be at
    // fault.
    junk += '\0';
    junk += "\x01\xff,,,,1,1,";
    // Each line goes with the problem it must give; an empty problem marks a good line. Number 3
    // is used in bad lines only, so that the look-up at the end can show that none of them got in.
    // The limits themselves are tried as well: RA 24 and minutes of 60 are refused.
    const std::pair<std::string, std::string> bad[] = {
        {"x1,a,,,,1,1,", "bad number 'x1'"},
        {"0,a,,,,1,1,", "number 0 is outside 1 to 100"},
        {"-3,a,,,,1,1,", "bad number '-3'"},
        {"99999999999,a,,,,1,1,", "bad number '99999999999'"},
        {"3,a,,,,24,1,", "bad RA '24' (hours, 0 to 24)"},
        {"3,a,,,,abc,1,", "bad RA 'abc' (hours, 0 to 24)"},
        {"3,a,,,,nan,1,", "bad RA 'nan' (hours, 0 to 24)"},
        {"3,a,,,,1:60,1,", "bad RA '1:60' (hours, 0 to 24)"},
        {"3,a,,,,,1,", "bad RA '' (hours, 0 to 24)"},
        {"3,a,,,,1,-90.5,", "bad Dec '-90.5' (degrees, -90 to +90)"},
        {"3,a,,,,1,1e1,", "bad Dec '1e1' (degrees, -90 to +90)"},
        {"3,a,,,bright,1,1,", "bad magnitude 'bright'"},
        {"3,a,,,,1,1,,", "8 columns expected, found 9"},
        {"3,\"a,,,,1,1,", "a quote is not closed"},
        {"3,\"a\"b,,,,1,1,", "text after a closing quote"},
        {junk, "not plain text (control or non-ASCII characters)"},
        {"3,a" + std::string(300, 'x') + ",,,,1,1,", "longer than 255 characters"},
        {"5,first,,,,1,1,", ""},
        {"5,again,,,,2,2,", "number 5 given again (the first is kept)"},
        {"6,last,,,,3,-3,", ""},
    };
    std::string text;
    std::vector<std::string> expected;
    int line = 0;
    for (const auto& [content, problem] : bad) {
        text += content + "\n";
        // Counts good lines too, because the loader names a line by its place in the file.
        ++line;
        if (!problem.empty()) expected.push_back("USER.CSV line " + std::to_string(line) + ": " + problem);
    }
    user.write("USER.CSV", text);
    EXPECT_EQ(load(SHIPPED, user.path), expected);
    // A repeated number leaves the first entry alone: "again" must not replace "first".
    look_up("User", 5);
    EXPECT_EQ(found.name, "first");
    look_up("User", 6);
    EXPECT_EQ(found.dec_centideg, -300);
    EXPECT_EQ(found.chart, std::to_string(uranometria_chart(3, -3)).c_str());
    look_up("User", 3);
    EXPECT_EQ(found.ra_millihours, 0);
}

TEST(Catalog, ManyBadLinesAreCountedNotAllListed) {
    TempDir user;
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "junk\n";
    // Stands after the bad lines on purpose: reading must go on when the loader has stopped
    // listing them.
    text += "9,kept,,,,4,4,\n";
    user.write("USER.CSV", text);
    std::vector<std::string> problems = load(SHIPPED, user.path);
    // Twenty lines are listed, then one line gives the rest: 1000 - 20 = 980, so 21 entries.
    ASSERT_EQ(problems.size(), 21u);
    EXPECT_EQ(problems.front(), "USER.CSV line 1: 8 columns expected, found 1");
    EXPECT_EQ(problems.back(), "USER.CSV: 980 more bad lines not listed");
    look_up("User", 9);
    EXPECT_EQ(found.name, "kept");
}

TEST(Catalog, MissingCatalogFilesAreNamedAndTheRestStillLoads) {
    TempDir dir, user;
    // Only this one catalog is there, so the other four must be named as missing.
    fs::copy_file(SHIPPED + "/king.csv", dir.path + "/king.csv");
    fs::create_directory(user.path + "/User.csv");  // a folder is no catalog
    // The comparison is sensitive to order, so this list also fixes the order in which the loader
    // goes through its files. "Is a directory" is the system's own text for the error.
    std::vector<std::string> expected = {
        "Missing catalog file " + dir.path + "/ngc.csv",
        "Missing catalog file " + dir.path + "/messier.csv",
        "Missing catalog file " + dir.path + "/caldwell.csv",
        "Missing catalog file " + dir.path + "/ic.csv",
        "Cannot read catalog file " + user.path + "/User.csv: Is a directory",
    };
    EXPECT_EQ(load(dir.path, user.path), expected);
    look_up("King", 11);
    EXPECT_EQ(found.constellation, "Cepheus");
    // messier.csv was missing from this load, so M 31 must not be found, even if a test before
    // this one in the same process had loaded it.
    look_up("M", 31);
    EXPECT_EQ(found.ra_millihours, 0);
    EXPECT_EQ(found.dec_centideg, 0);
}
