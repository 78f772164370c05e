// What VX54.INI keeps of each scope: its section, the learned site, a park
// and what a damaged park gives.
#include <gtest/gtest.h>

#include <cmath>

#include "calib/cal_files.h"
#include "calib/scope_site.h"

TEST(ScopeSite, OneSectionPerScopeWithOrWithoutCal) {
    struct Case {
        const char* name;
        const char* section;
    } cases[] = {{"Lakes18", "Scope Lakes18"}, {"Lakes18.CAL", "Scope Lakes18"}, {"lakes18.cal", "Scope lakes18"},
                 {"new", "Scope new"},         {".CAL", ""},                     {"", ""},
                 {"A.CAL.CAL", "Scope A.CAL"},
                 // What a header cannot hold as it stands: a ']', blanks at
                 // the end, and '/' (which stands for them).
                 {"a]b", "Scope a/5Db"},       {"a]b.CAL", "Scope a/5Db"},       {" T ", "Scope  T/20"},
                 {"T  .cal", "Scope T/20/20"}, {"   ", "Scope /20/20/20"},    {"]", "Scope /5D"},
                 {"a/5Db", "Scope a/2F5Db"},   {"[x] ;#=\"'", "Scope [x/5D ;#=\"'"}};
    for (const Case& c : cases) EXPECT_EQ(scope_section(c.name), c.section) << c.name;
    // Sections match without regard to letter case: the name typed at
    // start-up and the one saved from the calibrations menu share one.
    SiteRecord s{38.5, -3.7, "2027-03-01"}, back;
    ASSERT_TRUE(site_from_ini(site_to_ini("", scope_section("lakes18"), s), scope_section("LAKES18.CAL"), back));
    EXPECT_EQ(back.latitude_deg, 38.5);
}

// Every name the prompts take keeps one section of its own: written twice
// it is still one, it reads back, and a name beside it reads nothing of it.
TEST(ScopeSite, EveryNameReadsBackThroughItsOwnSection) {
    const char* names[] = {"a]b", "a", " T ", " T", "T", "   ", "]", "[x]", "a] ;b", "a]]", "x=1", ";c", "#d", "\"q\""};
    ParkRecord p;
    p.DSAL = p.DSA = 0.01;
    p.park_unix = 1803939303;
    for (const char* name : names) {
        SCOPED_TRACE(std::string("[") + name + "]");
        const std::string section = scope_section(name);
        p.alt_steps = 1000 + static_cast<double>(std::string(name).size());
        std::string text = "[Settings]\nLST_TRIM=0.000100\n";
        for (int night = 0; night < 2; ++night) {
            text = site_to_ini(text, section, SiteRecord{40, -3, "2027-03-01"});
            text = park_to_ini(text, section, p);
        }
        size_t headers = 0;
        for (size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1)) ++headers;
        EXPECT_EQ(headers, 1u) << text;  // [Settings] is the text's first line
        ParkRecord back;
        std::string problem;
        ASSERT_TRUE(park_from_ini(text, section, back, problem)) << text;
        EXPECT_EQ(back.alt_steps, p.alt_steps);
        SiteRecord site;
        EXPECT_TRUE(site_from_ini(text, section, site)) << text;
        for (const char* other : names) {
            if (std::string(other) == name) continue;
            EXPECT_FALSE(park_present(text, scope_section(other))) << other;
        }
        EXPECT_EQ(ini_get(text, "Settings", "LST_TRIM"), "0.000100");
    }
}

// A name with a ']' was written as it stands before ("[Scope a]b]"): that
// section is read as a]b's, never as a's; a comment after a header stays a
// comment.
TEST(ScopeSite, OldHeadersOfANameWithABracketAreNotAnotherScopes) {
    const std::string text = "[Scope a]b]\nPARK_TIME=2027-03-01T22:15:03.250Z\nLATITUDE=40\nLONGITUDE=3\n"
                             "[Scope Dob] ; my dob\nLATITUDE=41\nLONGITUDE=4\n[Settings]# mine\nBEEP=off\n";
    SiteRecord s;
    EXPECT_FALSE(park_present(text, scope_section("a")));
    EXPECT_FALSE(site_from_ini(text, scope_section("a"), s));
    EXPECT_TRUE(park_present(text, "Scope a]b"));
    ASSERT_TRUE(site_from_ini(text, scope_section("Dob"), s));
    EXPECT_EQ(s.latitude_deg, 41);
    EXPECT_EQ(ini_get(text, "Settings", "BEEP"), "off");
}

TEST(ScopeSite, TheSiteIsKeptBesideEverythingElse) {
    const std::string before = "\xEF\xBB\xBF; my settings\n[Settings]\nLST_TRIM=0.001 ; summer\n\n[Scope Dob]\nLATITUDE=10\n";
    const SiteRecord s{40.123456789012, -3.70123456789, "2027-03-01"};
    const std::string after = site_to_ini(before, "Scope Dob", s);
    EXPECT_EQ(after.rfind("\xEF\xBB\xBF; my settings\n[Settings]\nLST_TRIM=0.001 ; summer\n", 0), 0u) << after;
    EXPECT_NE(after.find("LATITUDE=40.123456789012\n"), std::string::npos) << after;
    EXPECT_NE(after.find("DATE=2027-03-01"), std::string::npos);
    SiteRecord back;
    ASSERT_TRUE(site_from_ini(after, "Scope Dob", back));
    EXPECT_EQ(back.latitude_deg, s.latitude_deg);  // to the last bit
    EXPECT_EQ(back.longitude_deg, s.longitude_deg);
    // Missing or unusable: no site.
    for (const char* text : {"", "[Scope Dob]\nLATITUDE=40\n", "[Scope Dob]\nLATITUDE=91\nLONGITUDE=3\n",
                             "[Scope Dob]\nLATITUDE=forty\nLONGITUDE=3\n", "[Scope Dob]\nLATITUDE=nan\nLONGITUDE=3\n",
                             "[Scope Other]\nLATITUDE=40\nLONGITUDE=3\n"})
        EXPECT_FALSE(site_from_ini(text, "Scope Dob", back)) << text;
}

TEST(ScopeSite, AParkReadsBackExactlyAndClearsWhole) {
    ParkRecord p;
    p.alt_steps = 31234.5;
    p.az_steps = -77.25;
    p.alt_dir = 0;
    p.az_dir = 1;
    p.latitude_deg = 39.87654321;
    p.lst_offset_hours = -0.2467123456789;
    p.lst_trim = 0.002639;
    p.DSAL = 0.00107;
    p.DSA = 0.00131;
    p.park_unix = 1803939303.25;
    p.model_terms = {{"IA", "0.0123"}, {"NPAE", "-0.004"}};
    const std::string before = "[Scope Dob]\nLATITUDE=40 ; learned\n[Other]\nPARK_TIME=keep\n";
    const std::string text = park_to_ini(before, "Scope Dob", p);
    EXPECT_NE(text.find("PARK_TIME=2027-03-01T22:15:03.250Z"), std::string::npos) << text;
    ASSERT_TRUE(park_present(text, "Scope Dob"));
    ParkRecord b;
    std::string problem;
    ASSERT_TRUE(park_from_ini(text, "Scope Dob", b, problem)) << problem;
    EXPECT_EQ(b.alt_steps, p.alt_steps);
    EXPECT_EQ(b.az_steps, p.az_steps);
    EXPECT_EQ(b.alt_dir, 0);
    EXPECT_EQ(b.az_dir, 1);
    EXPECT_EQ(b.latitude_deg, p.latitude_deg);
    EXPECT_EQ(b.lst_offset_hours, p.lst_offset_hours);
    EXPECT_EQ(b.lst_trim, p.lst_trim);
    EXPECT_EQ(b.DSAL, p.DSAL);
    EXPECT_EQ(b.DSA, p.DSA);
    EXPECT_EQ(b.park_unix, p.park_unix);
    EXPECT_EQ(b.model_terms, p.model_terms);
    // A second park replaces the first whole (no model terms left over).
    ParkRecord q = p;
    q.model_terms.clear();
    ASSERT_TRUE(park_from_ini(park_to_ini(text, "Scope Dob", q), "Scope Dob", b, problem));
    EXPECT_TRUE(b.model_terms.empty());
    // Cleared: the scope's other keys and other sections stay.
    EXPECT_EQ(park_cleared(text, "Scope Dob"), before);
    EXPECT_FALSE(park_present(park_cleared(text, "Scope Dob"), "Scope Dob"));
}

TEST(ScopeSite, ADamagedParkNamesTheKey) {
    ParkRecord p;
    p.DSAL = p.DSA = 0.01;
    p.park_unix = 1803939303;
    const std::string good = park_to_ini("", "Scope S", p);
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {
        {"PARK_TIME", "yesterday"},         {"PARK_TIME", "2027-02-30T01:00:00.000Z"},
        {"PARK_TIME", "2027-03-01T25:00:00.000Z"}, {"PARK_TIME", "2027-03-01T22:15:03.250Zjunk"},
        {"PARK_ALT_STEPS", "12x"},          {"PARK_ALT_STEPS", "1e300"},
        {"PARK_AZ_STEPS", ""},              {"PARK_AZ_STEPS", "inf"},
        {"PARK_ALT_DIR", "2"},              {"PARK_AZ_DIR", "-1"},
        {"PARK_LATITUDE", "95"},            {"PARK_LST_OFFSET_H", "nan"},
        {"PARK_LST_TRIM", "5"},             {"PARK_DSAL", "0"},
        {"PARK_DSA", "-0.01"},
        // Counters beyond what the axes reach at the park's own factors
        // (0.01 degrees a step): altitude -90 to 180, azimuth two turns.
        {"PARK_ALT_STEPS", "999999999"},    {"PARK_ALT_STEPS", "18000.5"},
        {"PARK_ALT_STEPS", "-9000.5"},      {"PARK_AZ_STEPS", "-999999999"},
        {"PARK_AZ_STEPS", "72000.5"},       {"PARK_AZ_STEPS", "-72000.5"},
        // A trim beyond the LST rate menu's 20 seconds an hour.
        {"PARK_LST_TRIM", "0.99"},          {"PARK_LST_TRIM", "0.00556"},
        {"PARK_LST_TRIM", "-0.00556"},
    };
    for (const Case& c : cases) {
        ParkRecord b;
        b.alt_steps = 777;
        std::string problem;
        EXPECT_FALSE(park_from_ini(ini_set(good, "Scope S", c.key, c.value), "Scope S", b, problem)) << c.key << c.value;
        EXPECT_EQ(problem, c.key) << c.value;
        EXPECT_EQ(b.alt_steps, 777);  // nothing taken from a damaged park
        // A key missing altogether is damage too.
        EXPECT_FALSE(park_from_ini(ini_remove(good, "Scope S", c.key), "Scope S", b, problem)) << c.key;
    }
}

// The edges of what the mount reaches and the menu allows are a park; the
// same counters at twice the factors reach beyond them.
TEST(ScopeSite, AParkAtTheEdgesOfTheMountIsKept) {
    struct Case {
        double alt_steps, az_steps, trim;
        const char* doubled;  // the key damaged with both factors doubled
    } cases[] = {
        {18000, 0, 0.005556, "PARK_ALT_STEPS"},  // over the top; 20 s/h as VX54.INI keeps it
        {-9000, 36000, -0.005556, "PARK_ALT_STEPS"},  // straight down; two turns
        {0, -36000, 20 * (1.0 / 3600), "PARK_AZ_STEPS"},  // two turns the other way; 20 s/h as the menu sets it
    };
    for (const Case& c : cases) {
        ParkRecord p;
        p.DSAL = 0.01;
        p.DSA = 0.02;
        p.park_unix = 1803939303;
        p.alt_steps = c.alt_steps;
        p.az_steps = c.az_steps;
        p.lst_trim = c.trim;
        ParkRecord b;
        std::string problem;
        EXPECT_TRUE(park_from_ini(park_to_ini("", "Scope S", p), "Scope S", b, problem)) << problem << c.alt_steps;
        p.DSAL *= 2;
        p.DSA *= 2;
        EXPECT_FALSE(park_from_ini(park_to_ini("", "Scope S", p), "Scope S", b, problem));
        EXPECT_EQ(problem, c.doubled);
    }
}

TEST(ScopeSite, IniRemoveKeepsTheRest) {
    struct Case {
        const char* text;
        const char* out;
    } cases[] = {
        {"[A]\nK=1\nL=2\n", "[A]\nL=2\n"},
        {"[A]\r\nk = 1 ; c\r\nL=2\r\n", "[A]\r\nL=2\r\n"},
        {"[B]\nK=1\n[A]\nK=2\nK=3\n", "[B]\nK=1\n[A]\n"},
        {"[A]\n; K=1\n", "[A]\n; K=1\n"},
        {"[A]\nL=2", "[A]\nL=2"},  // nothing to take: the text as it was
    };
    for (const Case& c : cases) EXPECT_EQ(ini_remove(c.text, "A", "K"), c.out) << c.text;
}

// The user's own site: both keys or neither, each a number in its range;
// a longitude past 180 east is folded; what cannot be used says why.
TEST(ScopeSite, TheUsersOwnSite) {
    struct Case {
        const char* keys;
        bool taken;
        double lat, lon;
        const char* problem;  // a part of it; "" for none
    } cases[] = {
        {"SITE_LATITUDE=51.48\nSITE_LONGITUDE=-0.0015\n", true, 51.48, -0.0015, ""},
        {"SITE_LATITUDE=-33.9\nSITE_LONGITUDE=350\n", true, -33.9, -10, ""},
        {"", false, 0, 0, ""},
        {"SITE_LATITUDE=40\n", false, 0, 0, "SITE_LATITUDE in [Scope e2e] of VX54.INI has no SITE_LONGITUDE beside it"},
        {"SITE_LONGITUDE=10\n", false, 0, 0, "has no SITE_LATITUDE beside it"},
        {"SITE_LATITUDE=91\nSITE_LONGITUDE=10\n", false, 0, 0, "SITE_LATITUDE=91 in [Scope e2e] of VX54.INI is not a latitude"},
        {"SITE_LATITUDE=north\nSITE_LONGITUDE=10\n", false, 0, 0, "SITE_LATITUDE=north in"},
        {"SITE_LATITUDE=40\nSITE_LONGITUDE=12,5\n", false, 0, 0, "SITE_LONGITUDE=12,5 in [Scope e2e] of VX54.INI is not a longitude"},
        {"SITE_LATITUDE=40\nSITE_LONGITUDE=-200\n", false, 0, 0, "is not a longitude"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const std::string text = std::string("[Scope e2e]\nLATITUDE=40\nLONGITUDE=5\n") + c.keys;
        double lat = 0, lon = 0;
        std::string problem;
        EXPECT_EQ(user_site_from_ini(text, "Scope e2e", lat, lon, problem), c.taken);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        if (!*c.problem) EXPECT_EQ(problem, "");
        if (c.taken) {
            EXPECT_DOUBLE_EQ(lat, c.lat);
            EXPECT_NEAR(lon, c.lon, 1e-12);
        }
    }
}
