// The search by name over the shipped catalogs and stars: names, parts of
// words, one wrong letter, catalog forms, no match and bad input; how the
// index puts an object's numbers under one row.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "align/catalog.h"
#include "align/sky_search.h"

namespace {

// Runs typed searches against an index of the shipped catalogs and stars and checks which object
// comes first, or which status comes back. The index is built on the first call and then shared by
// the tests, so they must leave it as it is. A search returns a status and hits, which are
// positions in the index's list of objects with the best one first. Other tests call the parts
// directly: folding of text, the one-error comparison, the star file parser, the sorting of types
// into kinds and the place of an object on a date.
const SkyIndex& shipped_index() {
    // A static local filled by a lambda: the load runs once however many tests ask for it, and
    // references into its objects stay valid to the end of the program.
    static const SkyIndex index = [] {
        std::vector<std::string> problems;
        // A folder that does not exist keeps a user's own catalog out of the index, so the results
        // rest on the shipped files alone.
        load_catalogs(VANTORIX_CATALOG_DIR, "/nonexistent", problems);
        SkyIndex i = load_sky_index(VANTORIX_CATALOG_DIR, problems);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(problems.empty()) << problems.front();
        return i;
    }();
    return index;
}

// An empty first_numbers fits any object, since an empty text is found at the start of any string;
// such a row then rests on its name, if it gives one.
struct Case {
    const char* typed;
    const char* first_numbers;  // the best hit's numbers hold this
    const char* first_name;     // and its name is this ("" for any)
};

void expect_first(const Case& c) {
    const SearchResult r = search_sky(shipped_index(), c.typed);
    // Leaves this function before hits.front() is read from an empty list. The caller's loop goes
    // on with its next case.
    ASSERT_EQ(r.status, SearchStatus::FOUND) << c.typed;
    const SkyObject& o = shipped_index().objects[r.hits.front()];
    // A plain search for a part of the text: "M31" would also be found in a longer number that
    // begins so.
    EXPECT_NE(o.numbers.find(c.first_numbers), std::string::npos)
        << "'" << c.typed << "' gave " << o.name << " (" << o.numbers << ")";
    if (*c.first_name) {
        EXPECT_EQ(o.name, c.first_name) << c.typed;
    }
}

}  // namespace

TEST(SkySearch, NamesFindTheirObjectFirst) {
    // The last two rows need more than an exact match: "archernar" has one letter too many, and
    // "rigil kent" is one letter off in its first word and only the start of the second.
    const Case cases[] = {
        {"ring", "M57", "Ring Nebula"},
        {"Ring Nebula", "M57", ""},
        {"the ring nebula", "M57", ""},
        {"RING", "M57", ""},
        {"andromeda", "M31", "Andromeda Galaxy"},
        {"north america", "NGC7000", "North America Nebula"},
        {"double cluster", "C14", "Double Cluster"},
        {"albireo", "HD183912", "Albireo"},
        {"horsehead", "IC434", ""},
        {"vega", "HD172167", "Vega"},
        // The reference table's own spellings.
        {"archernar", "HD10144", "Achernar"},
        {"rigil kent", "", "Rigel Kentaurus"},
    };
    for (const Case& c : cases) expect_first(c);
}

TEST(SkySearch, AWordMatchesByItsStart) {
    const Case cases[] = {
        {"androm", "M31", ""},
        {"north am", "NGC7000", ""},
        {"albi", "HD183912", ""},
        {"dumbb", "M27", ""},
        {"whirl", "M51", ""},
        {"amer north", "NGC7000", ""},  // the words in any order
        {"northamerica", "NGC7000", ""},  // run together
        {"alnair", "", ""},
    };
    for (const Case& c : cases) expect_first(c);
    // A start inside a word is no start.
    const SearchResult r = search_sky(shipped_index(), "erica");
    for (size_t i : r.hits) EXPECT_EQ(shipped_index().objects[i].numbers.find("NGC7000"), std::string::npos);
}

TEST(SkySearch, OneErrorInALongWordStillMatches) {
    // Two neighbours swapped count as one error, not two, or "albiero" would not reach "albireo".
    const Case cases[] = {
        {"albiero", "HD183912", "Albireo"},    // neighbours swapped
        {"andromida", "M31", ""},              // a letter changed
        {"andromda", "M31", ""},               // a letter missing
        {"andrommeda", "M31", ""},             // a letter added
        {"whirlpol", "M51", ""},
        {"north amerika", "NGC7000", ""},
        {"betelguese", "", "Betelgeuse"},
    };
    for (const Case& c : cases) expect_first(c);
    // Four letters take no error; two errors are too many.
    for (const char* typed : {"rign", "albeiro", "adnromdea"}) {
        const SearchResult r = search_sky(shipped_index(), typed);
        for (size_t i : r.hits) {
            const SkyObject& o = shipped_index().objects[i];
            EXPECT_NE(o.name, "Ring Nebula") << typed;
            EXPECT_NE(o.name, "Albireo") << typed;
            EXPECT_NE(o.name, "Andromeda Galaxy") << typed;
        }
    }
}

TEST(SkySearch, CatalogFormsFindTheirObjectFirst) {
    // The space in "M3 " belongs to the test: without it M31 or M33 would do as well. It also
    // means that another number has to follow M3 in that object's list.
    const Case cases[] = {
        {"m31", "M31", ""},      {"M 31", "M31", ""},      {"m-31", "M31", ""},     {"M031", "M31", ""},
        {"messier 57", "M57", ""}, {"ngc7000", "NGC7000", ""}, {"NGC 7000", "NGC7000", ""},
        {"n7000", "NGC7000", ""}, {"c14", "C14", ""},        {"caldwell 14", "C14", ""},
        {"ic434", "IC434", ""},  {"i434", "IC434", ""},     {"k1", "K1", ""},        {"king 1", "K1", ""},
        {"hd183912", "HD183912", "Albireo"}, {"bet cyg", "HD183912", ""}, {"alpha lyr", "HD172167", "Vega"},
        {"m3", "M3 ", ""},
    };
    for (const Case& c : cases) expect_first(c);
}

TEST(SkySearch, OneObjectIsOneRowUnderAllItsNumbers) {
    const SkyIndex& index = shipped_index();
    // Counts a number only as a whole word, with a space or an end of the text on both sides, so
    // "M2" is not counted in "M27". The search goes on from p + 1, so a number listed twice in one
    // row would show up as 2.
    auto rows_with = [&](const std::string& number) {
        int n = 0;
        for (const SkyObject& o : index.objects)
            for (size_t p = o.numbers.find(number); p != std::string::npos; p = o.numbers.find(number, p + 1))
                if ((p + number.size() == o.numbers.size() || o.numbers[p + number.size()] == ' ') &&
                    (p == 0 || o.numbers[p - 1] == ' '))
                    ++n;
        return n;
    };
    // Messier and NGC numbers of one object; a Caldwell number and its NGC
    // one; a King with its NGC twin; a second number at the same place.
    for (const char* number : {"M57", "NGC6720", "M31", "NGC224", "C20", "NGC7000", "M2", "NGC7089", "K3", "NGC609"})
        EXPECT_EQ(rows_with(number), 1) << number;
    const SearchResult r = search_sky(index, "m57");
    // Fixes the order and the form of the list: the Messier number first, one space between, no
    // space inside a number.
    EXPECT_EQ(index.objects[r.hits.front()].numbers, "M57 NGC6720");
    // The two halves of the Double Cluster stay objects of their own.
    const SearchResult h = search_sky(index, "ngc869");
    EXPECT_EQ(index.objects[h.hits.front()].numbers.find("C14"), std::string::npos);
    // Neighbouring galaxies are not taken for one.
    EXPECT_EQ(rows_with("NGC4038"), 1);
    EXPECT_EQ(index.objects[search_sky(index, "ngc4038").hits.front()].numbers.find("NGC4039"), std::string::npos);
}

TEST(SkySearch, NoMatchAndBadInput) {
    const struct {
        std::string typed;
        SearchStatus status;
    } cases[] = {
        {"", SearchStatus::EMPTY},
        {"    ", SearchStatus::EMPTY},
        {"!?-,.", SearchStatus::EMPTY},
        {"xqzvkw", SearchStatus::NO_MATCH},
        {"ngc9999", SearchStatus::NO_MATCH},  // digits take no error
        {"ngc78399", SearchStatus::NO_MATCH},
        {std::string(300, 'a'), SearchStatus::TOO_LONG},
        {std::string(SEARCH_MAX_CHARS, 'a'), SearchStatus::NO_MATCH},
        {"ri\x01ng", SearchStatus::CONTROL},
        {"ring\x1b", SearchStatus::CONTROL},
        {"\x7f", SearchStatus::CONTROL},
    };
    for (const auto& c : cases) EXPECT_EQ(search_sky(shipped_index(), c.typed).status, c.status) << c.typed;
}

TEST(SkySearch, FoldingTakesOffCaseAccentsAndPunctuation) {
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"Albïreo", {"albireo"}},          // UTF-8
        {"Alb\xefreo", {"albireo"}},       // a lone Latin-1 byte
        {"ÅNGSTRÖM", {"angstrom"}},
        {"Al Na'ir", {"al", "nair"}},
        {"Bow-Tie Nebula", {"bow", "tie", "nebula"}},
        {"M 2 (NGC 7089)", {"m", "2", "ngc", "7089"}},
        {"Łódź", {"lodz"}},
        {"星 Vega", {"vega"}},             // other scripts separate words
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(fold_words(c.text), c.words) << c.text;
    const Case accented[] = {{"Albïreo", "HD183912", ""}, {"Andrómeda", "M31", ""}};
    for (const Case& c : accented) expect_first(c);
}

TEST(SkySearch, OneEditTable) {
    const struct {
        const char* typed;
        const char* word;
        bool prefix;
        bool within;
    } cases[] = {
        {"albireo", "albireo", false, true}, {"albiero", "albireo", false, true}, {"albxreo", "albireo", false, true},
        {"albreo", "albireo", false, true},  {"albirreo", "albireo", false, true}, {"lbireo", "albireo", false, true},
        {"albierx", "albireo", false, false}, {"albi", "albireo", false, false},   {"albi", "albireo", true, true},
        {"andrm", "andromeda", true, true},  {"anrdo", "andromeda", true, true},  {"xxdro", "andromeda", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(within_one_edit(c.typed, c.word, c.prefix), c.within) << c.typed << " / " << c.word;
}

TEST(SkySearch, TheStarFileIsReadAndItsBadLinesNamed) {
    std::vector<std::string> problems;
    const std::string text =
        "name,bayer,constellation,ref,hd,ra_hours,dec_deg,pm_ra_cosdec_mas_yr,pm_dec_mas_yr,parallax_mas,magnitude\n"
        "Vega,alp Lyr,Lyra,5,172167,18.615607,+38.78299,201.0,287.5,128.0,0.03\n"
        "Broken,,,0,1,25.0,0,0,0,0,1\n"
        "short,line\n"
        "Albireo,bet2 Cyg,Cygnus,0,183912,19.512024,+27.95968,-1.5,-1.4,5.3,3.19\n";
    const std::vector<NamedStar> stars = parse_named_stars(text, problems);
    ASSERT_EQ(stars.size(), 2u);
    EXPECT_EQ(stars[1].name, "Albireo");
    EXPECT_EQ(stars[0].ref, 5);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], "stars.csv line 3: not a star's line");
    EXPECT_EQ(problems[1], "stars.csv line 4: not a star's line");
}

TEST(SkySearch, AStarIsMovedByItsProperMotionToTheDate) {
    const SearchResult r = search_sky(shipped_index(), "arcturus");
    const SkyObject& o = shipped_index().objects[r.hits.front()];
    double ra, dec;
    // 2451545.0 is the Julian date of J2000, and 365.25 days make a year, so this is 27 years
    // later. 27 * -1.9965 arcseconds gives the -53.9 expected below.
    object_place_on(o, 2451545.0 + 27 * 365.25, true, ra, dec);
    // Arcturus: -1996.5 mas a year in declination, 54 arcseconds in 27 years.
    EXPECT_NEAR((dec - o.dec_deg) * 3600, -53.9, 0.1);
    object_place_on(o, 2451545.0 + 27 * 365.25, false, ra, dec);
    // With the flag off the catalog place must come back unchanged, so the values are compared
    // exactly.
    EXPECT_EQ(dec, o.dec_deg);
    const Target t = object_target(o, 2451545.0, true);
    EXPECT_EQ(t.kind, Target::Kind::CATALOG);
    EXPECT_EQ(t.object.catalog, "HD");
    EXPECT_EQ(t.object.name, "Arcturus");
}

TEST(SkySearch, KindsOfTheCatalogTypes) {
    const struct {
        const char* type;
        unsigned kinds;
    } cases[] = {
        {"Galaxy", KIND_GALAXY},
        {"Galaxy cluster", KIND_GALAXY},
        {"Open cluster", KIND_CLUSTER},
        {"Globular cluster", KIND_CLUSTER},
        {"Cluster + nebula", KIND_CLUSTER | KIND_NEBULA},
        {"Planetary nebula", KIND_NEBULA},
        {"Supernova remnant", KIND_NEBULA},
        {"Star, bet2 Cyg", KIND_STAR},
        {"Multiple star", KIND_STAR},
        {"Asterism", KIND_STAR},
        {"Unknown type", KIND_OTHER},
        {"", KIND_OTHER},
    };
    for (const auto& c : cases) EXPECT_EQ(kinds_of_type(c.type), c.kinds) << c.type;
}

TEST(SkySearch, ABodyIsFoundAndStandsWhereItsDateSays) {
    SkySources src;
    // Built by hand, so the search fields have to agree with each other: one word, one word in the
    // name, the same text joined, and a word that starts at offset 0.
    SkyObject mars;
    mars.name = "Mars";
    mars.type = "Planet";
    mars.kinds = KIND_BODY;
    mars.words = {"mars"};
    mars.name_words = 1;
    mars.joined = "mars";
    mars.word_starts = {0};
    mars.object.name = "Mars";
    // An invented motion that is easy to check: RA grows by one hour in 100 days and wraps at 24,
    // and Dec stays at 10.
    mars.place_on = [](double jd, double& ra, double& dec) {
        ra = std::fmod((jd - 2451545.0) / 100, 24.0);
        dec = 10;
    };
    src.bodies = {mars};
    const SkyIndex index = build_sky_index(src);
    const SearchResult r = search_sky(index, "mars");
    ASSERT_EQ(r.hits.size(), 1u);
    const Target t = object_target(index.objects[r.hits[0]], 2451545.0 + 1000, true);
    // 1000 days / 100 = 10 hours. The object has no ra_hours set here, so this value can only come
    // from place_on having been called with the date.
    EXPECT_DOUBLE_EQ(t.ra_hours, 10);
    EXPECT_DOUBLE_EQ(t.dec_deg, 10);
}
