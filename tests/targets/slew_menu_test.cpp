// Naming a target: the slew menu and the direct catalog goto.
#include <string>
#include <vector>

#include "align/catalog.h"
#include "align/slew_menu.h"
#include "sky/bodies.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace {

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

void set_aligned(Harness& h, double lst_hours) {
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = 40;
    set_clock_to_lst(lst_hours);
}

}  // namespace

TEST(SlewMenu, Choices) {
    struct Case {
        const char* what;
        bool aligned;
        std::vector<std::string> lines;
        bool pending;
        double ra, dec;  // expected when pending
        int beeps;
        bool caution;
        size_t menus;  // how often the menu was shown
    } cases[] = {
        {"2 aligned", true, {"2", "6,30", "-10,15"}, true, 6.5, -10.25, 0, false, 1},
        {"2 unaligned: no caution", false, {"2", "6,30", "-10,15"}, true, 6.5, -10.25, 0, false, 1},
        {"3 unaligned: caution", false, {"3", "", "5,0", "20,0"}, true, 5, 20, 1, true, 1},
        {"3 aligned: no caution", true, {"3", "5,0", "20,0"}, true, 5, 20, 0, false, 1},
        {"1 unaligned: alt/az then RA/Dec", false, {"1", "30", "120", "6,30", "-10,15"}, true, 6.5, -10.25, 0, false, 1},
        {"1 unaligned, altitude not a number", false, {"1", "up", "30", "120", "6,30", "-10,15"}, true, 6.5, -10.25, 0,
         false, 1},
        {"4 changes nothing", true, {"4"}, false, 0, 0, 0, false, 1},
        {"0, 6, letters, a sign alone: menu again", false, {"0", "6", "x", "-", "4"}, false, 0, 0, 0, false, 5},
        {"unusable then 2", false, {"abc", "9999999999", "2", "1,0", "2,0"}, true, 1, 2, 0, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        if (c.aligned) set_aligned(h, 10);
        h.night.ra_hours = 3;
        h.night.dec_deg = 4;
        for (const auto& l : c.lines) h.con.line(l);
        const std::optional<Target> t = slew_menu(h.cal, h.axes, h.frame, h.night);
        EXPECT_EQ(h.con.pending(), 0u);
        ASSERT_EQ(t.has_value(), c.pending);
        if (t) {
            EXPECT_EQ(t->kind, Target::Kind::J2000);
            EXPECT_NEAR(t->ra_hours, c.ra, 1e-9);
            EXPECT_NEAR(t->dec_deg, c.dec, 1e-9);
        }
        EXPECT_NEAR(h.night.ra_hours, c.pending ? c.ra : 3, 1e-9);
        EXPECT_NEAR(h.night.dec_deg, c.pending ? c.dec : 4, 1e-9);
        EXPECT_EQ(h.con.beeps, c.beeps);
        const std::string& shown = h.con.transcript;
        EXPECT_EQ(shown.find("\nCaution - no alignment.\nHit return") != std::string::npos, c.caution);
        EXPECT_EQ(count_of(shown, "Slew to Coordinate...\n\n1. Enter ALT/AZ coordinates & go.\n2. Enter RA/DEC "
                              "coordinates & go.\n3. Use catalogs.\n4. Exit.\n5. Moon and planets.\n\nEnter selection..."),
                  c.menus);
        EXPECT_EQ(shown.find("Enter Ra (H,M):") != std::string::npos, c.pending);
        EXPECT_TRUE(h.take_codes().empty());  // naming a target never moves the mount
    }
}

TEST(SlewMenu, AltAzEntryShowsItsPromptsInOrder) {
    Harness h;
    for (const char* l : {"1", "up", "30", "120", "6,30", "-10,15"}) h.con.line(l);
    const std::optional<Target> t = slew_menu(h.cal, h.axes, h.frame, h.night);
    EXPECT_NE(h.con.transcript.find("Enter selection...1\n\nEnter altitude target degrees...up\nEnter altitude "
                                    "target degrees...30\nEnter azimuth target degrees...120\nEnter Ra (H,M):6,30\n"
                                    "Enter Dec (D,M):-10,15\n"),
              std::string::npos);
    // Unaligned, the altitude and azimuth are asked for as RA/Dec instead.
    ASSERT_TRUE(t.has_value());
    EXPECT_NEAR(t->ra_hours, 6.5, 1e-9);
}

// Aligned, the typed altitude and azimuth become the sky point that stands
// there when the entry ends (the clock is read then, not before).
TEST(SlewMenu, AltAzWithAlignmentIsTheSkyPointThereNow) {
    struct Case {
        double alt, az;
        double dec, ha;  // hour angle of that point
    } cases[] = {
        {90, 0, 40, 0},   // zenith
        {0, 90, 0, -6},   // east point, rising
        {0, 0, 50, 12},   // north horizon, below the pole
        {40, 180, -10, 0},  // on the meridian, south
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alt);
        SCOPED_TRACE(c.az);
        Harness h;
        set_aligned(h, 10);
        h.frame.lst_hours = 0;  // stale: must be read from the clock
        h.con.line("1");
        h.con.line(std::to_string(c.alt));
        h.con.advance(600);
        h.con.line(std::to_string(c.az));
        const std::optional<Target> t = slew_menu(h.cal, h.axes, h.frame, h.night);
        EXPECT_EQ(h.con.pending(), 0u);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->ra_hours, h.night.ra_hours);
        EXPECT_EQ(t->dec_deg, h.night.dec_deg);
        double lst = 10 + 600 * SIDEREAL_RATE / 3600;
        double ra = lst - c.ha;
        while (ra < 0) ra += 24;
        while (ra >= 24) ra -= 24;
        EXPECT_NEAR(h.night.dec_deg, c.dec, 1e-3);
        if (c.alt < 89) {  // at the zenith the RA is undefined
            EXPECT_NEAR(h.night.ra_hours, ra, 1e-3);
        }
        EXPECT_EQ(h.con.transcript.find("Enter Ra"), std::string::npos);
        EXPECT_EQ(h.con.beeps, 0);
    }
}

TEST(CommonPrefixLength, Cases) {
    struct Case {
        const char* entry;
        const char* name;
        int len;
    } cases[] = {
        {"ngc2030", "NGC", 3}, {"NGC2030", "NGC", 3}, {"Ngc2030", "NGC", 3}, {"n2030", "NGC", 1},
        {"ng2030", "NGC", 2},  {"m31", "NGC", 0},     {"", "NGC", 0},        {"ng", "NGC", 2},
        {"caldwell14", "Caldwell", 8}, {"i5", "IC", 1}, {"m31", "M", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(common_prefix_length(c.entry, c.name), c.len) << c.entry << " " << c.name;
}

namespace {

// The shipped catalogs and a user catalog of the test's own.
struct GotoFixture {
    TempWorkDir dir;
    Harness h;
    GotoFixture() {
        dir.write("user.csv",
                  "number,name,constellation,type,magnitude,ra_hours,dec_deg,chart\n"
                  "7,Origin,Pisces,Star,5.0,0,0,\n"
                  "100,Last One,Orion,Star,3.5,5.5,-1.25,\n");
        std::vector<std::string> problems;
        load_catalogs(VANTORIX_CATALOG_DIR, problems);  // USER.CSV from the working folder
        EXPECT_TRUE(problems.empty()) << problems.front();
        set_aligned(h, 10);
        h.night.ra_hours = 3;
        h.night.dec_deg = 4;
        h.night.shown_object.catalog = "Old";
        h.night.shown_object.number = 9;
    }
};

}  // namespace

TEST(DirectGoto, Entries) {
    enum Outcome { SLEW, RANGE, NOT_FOUND, SILENT };
    struct Case {
        const char* entry;  // the key letter, then what is typed
        Outcome outcome;
        const char* cat;
        int number;
        double ra = 0, dec = 0;  // for SLEW: as the file gives them, not as the panel shows them
    } cases[] = {
        {"m31", SLEW, "M", 31, 0.712319, 41.26906},
        {"M31", SLEW, "M", 31, 0.712319, 41.26906},
        {"M 31", SLEW, "M", 31, 0.712319, 41.26906},
        {"ngc2030", SLEW, "NGC", 2030, 5.583261, -67.55636},
        {"n2030", SLEW, "NGC", 2030, 5.583261, -67.55636},
        {"ng2030", SLEW, "NGC", 2030, 5.583261, -67.55636},
        {"NGC7838", SLEW, "NGC", 7838, 0.114986, 8.35086},
        {"caldwell14", SLEW, "Caldwell", 14, 2.345, 57.1375},
        {"u100", SLEW, "User", 100, 5.5, -1.25},
        {"ngc7839", RANGE, "NGC", 0},
        {"ic5339", RANGE, "IC", 0},
        {"k27", RANGE, "King", 0},
        {"u101", RANGE, "User", 0},
        {"m99999999999", RANGE, "M", 0},
        {"c0", SILENT, "Caldwell", 0},
        {"cx", SILENT, "Caldwell", 0},
        {"m ", SILENT, "M", 0},
        {"c-5", NOT_FOUND, "Caldwell", -5},
        {"u7", NOT_FOUND, "User", 7},    // held, but at RA 0 Dec 0
        {"u50", NOT_FOUND, "User", 50},  // not held
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        GotoFixture f;
        std::string typed = std::string(c.entry).substr(1);
        f.h.con.line(typed);
        if (c.outcome == RANGE || c.outcome == NOT_FOUND) f.h.con.line("");
        const std::optional<Target> t = direct_goto(f.h.frame, f.h.night, c.entry[0]);
        EXPECT_EQ(f.h.con.pending(), 0u);
        EXPECT_EQ(f.h.night.shown_object.catalog, c.cat);
        EXPECT_EQ(f.h.night.shown_object.number, c.number);
        const std::string& shown = f.h.con.transcript;
        EXPECT_EQ(shown.find("\nSLEWING TELESCOPE") != std::string::npos, c.outcome == SLEW);
        EXPECT_EQ(shown.find("Outside catalog range - Hit ret.") != std::string::npos, c.outcome == RANGE);
        EXPECT_EQ(shown.find("Not in Catalog - Hit Enter.") != std::string::npos, c.outcome == NOT_FOUND);
        EXPECT_EQ(f.h.con.beeps, c.outcome == NOT_FOUND ? 1 : 0);
        ASSERT_EQ(t.has_value(), c.outcome == SLEW);
        if (t) {
            EXPECT_EQ(t->kind, Target::Kind::CATALOG);
            EXPECT_NEAR(t->ra_hours, c.ra, 1e-9);
            EXPECT_NEAR(t->dec_deg, c.dec, 1e-9);
            EXPECT_EQ(t->object.catalog, c.cat);
            EXPECT_EQ(t->object.number, c.number);
        }
        EXPECT_NEAR(f.h.night.ra_hours, c.outcome == SLEW ? c.ra : 3, 1e-9);
        EXPECT_NEAR(f.h.night.dec_deg, c.outcome == SLEW ? c.dec : 4, 1e-9);
        EXPECT_TRUE(f.h.take_codes().empty());
    }
}

TEST(DirectGoto, PromptStartsTheLineWithTheKeyAsTyped) {
    GotoFixture f;
    f.h.con.line("31");
    direct_goto(f.h.frame, f.h.night, 'm');
    EXPECT_EQ(f.h.con.transcript,
              "\fDirect Goto - enter catalog number (m,ngc,caldwell,king,user)\nOne catalog character is ok, for "
              "example ngc2030 or n2030 are both valid.\nm31\n\nSLEWING TELESCOPE");
    EXPECT_EQ(f.h.con.row(12).substr(0, 11), "Direct Goto");
    EXPECT_EQ(f.h.con.row(14).substr(0, 3), "m31");
    EXPECT_EQ(f.h.night.shown_object.name, "Andromeda Galaxy");
}

TEST(DirectGoto, KeysThatStartNoEntry) {
    for (int key : {int('x'), int('A'), int('7'), int(' '), 0, 27, UP_KEY}) {
        SCOPED_TRACE(key);
        GotoFixture f;
        direct_goto(f.h.frame, f.h.night, key);
        EXPECT_EQ(f.h.con.transcript, "");
        EXPECT_EQ(f.h.night.shown_object.catalog, "Old");
        EXPECT_EQ(f.h.night.shown_object.number, 9);
    }
    // A bare letter: the entry opens and closes with nothing changed.
    GotoFixture f;
    f.h.con.line("");
    EXPECT_FALSE(direct_goto(f.h.frame, f.h.night, 'N').has_value());
    EXPECT_EQ(f.h.con.pending(), 0u);
    EXPECT_NE(f.h.con.transcript.find("Direct Goto"), std::string::npos);
    EXPECT_EQ(f.h.night.shown_object.catalog, "Old");
    EXPECT_EQ(f.h.night.shown_object.number, 9);
}

// The entry line holds the key letter and 30 typed characters; what is typed
// beyond is refused with a beep and never reaches the number.
TEST(DirectGoto, LongEntryIsCutAtThirtyTypedCharacters) {
    GotoFixture f;
    std::string typed = std::string(28, '0') + "31" + "999999999";  // 40 with the key letter
    f.h.con.line(typed);
    EXPECT_TRUE(direct_goto(f.h.frame, f.h.night, 'm').has_value());
    EXPECT_EQ(f.h.con.pending(), 0u);
    EXPECT_EQ(f.h.con.beeps, 9);
    EXPECT_NE(f.h.con.transcript.find("\nm" + typed.substr(0, 30) + "\n"), std::string::npos);
    EXPECT_EQ(f.h.night.shown_object.catalog, "M");
    EXPECT_EQ(f.h.night.shown_object.number, 31);
}

// A body by its name beside the catalog letters: m, n and u still start
// their catalogs' entries, a whole body's name is the body; s, v and j open
// the entry as well. The Sun only after the whole confirmation word.
TEST(DirectGoto, BodiesByName) {
    struct Case {
        const char* entry;         // the key letter, then what is typed
        const char* confirmation;  // typed at the Sun's question, or nullptr
        int body;                  // the target's body, -1: no target
        const char* shown;         // in the transcript
    } cases[] = {
        {"jupiter", nullptr, static_cast<int>(Body::jupiter), "\nSLEWING TELESCOPE"},
        {"JUPITER", nullptr, static_cast<int>(Body::jupiter), "\nSLEWING TELESCOPE"},
        {"moon", nullptr, static_cast<int>(Body::moon), "\nSLEWING TELESCOPE"},
        {"neptune", nullptr, static_cast<int>(Body::neptune), "\nSLEWING TELESCOPE"},
        {"uranus ", nullptr, static_cast<int>(Body::uranus), "\nSLEWING TELESCOPE"},
        {"sun", "y", -1, "\nNo goto to the Sun - Hit Enter."},
        {"sun", "filte", -1, "\nNo goto to the Sun - Hit Enter."},
        {"sun", "", -1, "\nNo goto to the Sun - Hit Enter."},
        {"sun", "Filter", static_cast<int>(Body::sun), "\nSLEWING TELESCOPE"},
        {"sx", nullptr, -1, "\nNot a catalog number nor a body's name - Hit Enter."},
        {"venuss", nullptr, -1, "\nNot a catalog number nor a body's name - Hit Enter."},
        {"moo", nullptr, -1, ""},  // the Messier entry with no number: silent as ever
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        GotoFixture f;
        f.h.con.line(c.entry + 1);
        if (c.confirmation) f.h.con.line(c.confirmation);
        if (c.body < 0) f.h.con.line("");  // the Return the message waits for
        const std::optional<Target> t = direct_goto(f.h.frame, f.h.night, c.entry[0]);
        EXPECT_NE(f.h.con.transcript.find(c.shown), std::string::npos) << f.h.con.transcript;
        if (c.body < 0) {
            EXPECT_FALSE(t.has_value());
            continue;
        }
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->kind, Target::Kind::BODY);
        EXPECT_EQ(t->body, c.body);
        EXPECT_EQ(t->sun_confirmed, c.body == static_cast<int>(Body::sun));
        EXPECT_EQ(f.h.night.shown_object.name, body_name(static_cast<Body>(c.body)));
        EXPECT_EQ(f.h.con.pending(), 0u);
    }
}

// The slew menu's fifth choice lists the Moon and the planets; with no site
// known the Moon is refused with why, and 9 goes back.
TEST(SlewMenu, MoonAndPlanets) {
    {
        Harness h;
        set_aligned(h, 10);
        h.con.line("5");
        h.con.line("5");  // Jupiter
        const std::optional<Target> t = slew_menu(h.cal, h.axes, h.frame, h.night);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->body, static_cast<int>(Body::jupiter));
        EXPECT_NE(h.con.transcript.find("Moon and planets...\n\n1. Moon"), std::string::npos);
        EXPECT_NE(h.con.transcript.find("8. Neptune"), std::string::npos);
        EXPECT_EQ(h.night.shown_object.name, "Jupiter");
    }
    {
        Harness h;  // never aligned: no site
        h.con.line("5");
        h.con.line("1");
        h.con.line("");
        EXPECT_FALSE(slew_menu(h.cal, h.axes, h.frame, h.night).has_value());
        EXPECT_NE(h.con.transcript.find("the Moon's place depends on where you are: align first - Hit Enter."),
                  std::string::npos);
        EXPECT_EQ(h.con.beeps, 1);
    }
    {
        Harness h;
        h.con.line("5");
        h.con.line("0");
        h.con.line("9");
        EXPECT_FALSE(slew_menu(h.cal, h.axes, h.frame, h.night).has_value());
        EXPECT_EQ(h.con.pending(), 0u);
    }
}
