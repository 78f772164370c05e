// The search, the tour and the horizon at the aligned main menu, through
// the main loop: what each key opens, where the telescope goes, what bad
// input is told, and that a slew-menu target still starts at the next key.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "align/catalog.h"
#include "align/goto_slew.h"
#include "align/tracking.h"
#include "calib/cal_files.h"
#include "console/keyboard.h"
#include "platform/console.h"
#include "shell/main_loop.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "state/mount_state.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace {

// Aligned at latitude 40 with the sidereal clock at 17.3 hours (Lyra and
// Hercules high in the east), 0.01 degree a step.
void aligned_here(Harness& h) {
    h.cal.DSA = h.cal.DSAL = 0.01;
    // 36000 steps of 0.01 degree make one full turn of 360, so this number has to change together
    // with the step size above.
    h.cal.az_steps_per_rev = 36000;
    h.frame.latitude_deg = 40;
    set_clock_to_lst(17.3);
    h.frame.is_aligned = 1;
}

// The problems list is local and dropped, so a catalog that fails to load is not told here. It
// shows up later, as a search or goto that does not find its object.
void load_shipped() {
    std::vector<std::string> problems;
    load_catalogs(VANTORIX_CATALOG_DIR, problems);
}


// The stream is a temporary, closed at the end of the statement, so the file is complete before
// main_loop runs. Binary mode keeps each line end as the test wrote it. The name is relative, so
// the tests make their TempWorkDir first.
void write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

// Looks at the program each time a read waits for a key: the panel's
// object and the altitude the counters give, once for each object.
struct GotoWatch : InputWait {
    // Held by reference and read afresh at each wait, so the harness has to outlive the watch. The
    // tests declare the watch after it, which destroys the watch first.
    const Harness& h;
    std::vector<std::string> names;
    std::vector<double> alts;
    // Registers this object as the input wait, and the destructor takes it out again so that no
    // pointer to a dead watch stays behind for the next test.
    explicit GotoWatch(const Harness& harness) : h(harness) { set_input_wait(this); }
    ~GotoWatch() override { set_input_wait(nullptr); }
    int wait_key(int timeout_ms, bool) override {
        const std::string& name = h.night.shown_object.name;
        // Only a change of name is recorded, however many reads wait while one object is shown.
        // Going A, B, A gives three entries, since the comparison is with the last name alone. An
        // empty name, before the first object, is skipped.
        if (!name.empty() && (names.empty() || names.back() != name)) {
            names.push_back(name);
            alts.push_back(h.cal.DSAL * h.axes.alt_steps);
        }
        // The scripted key is handed on unchanged, so watching does not alter what the program
        // reads.
        return console_next_key(timeout_ms);
    }
};

}  // namespace

TEST(Tonight, SearchForRingThenEnterGoesToM57) {
    TempWorkDir dir;
    Harness h(false);
    load_shipped();
    aligned_here(h);
    h.con.key('/');
    h.con.line("ring");
    // Return without a number takes the entry the list offers; the next test picks by typing the
    // number instead.
    h.con.key(RETURN_KEY);
    h.con.keys({'5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night);
    EXPECT_NE(h.con.transcript.find("Found for 'ring'"), std::string::npos);
    EXPECT_NE(h.con.transcript.find("Ring Nebula          M57 NGC6720"), std::string::npos);
    EXPECT_EQ(h.night.shown_object.catalog, "M");
    EXPECT_EQ(h.night.shown_object.number, 57);
    // The arguments are right ascension in hours and declination in degrees. The tolerance of 0.05
    // degree is five steps of the mount set up by aligned_here.
    EXPECT_LT(counters_off_deg(h, 18.893058, 33.02858), 0.05);
    EXPECT_TRUE(tracking_is_on());
    // Nothing left in the queue shows that the search and the goto took just their own keys, and
    // that the closing 5 and y were read too.
    EXPECT_EQ(h.con.pending(), 0u);
}

TEST(Tonight, ANumberPicksFromTheList) {
    TempWorkDir dir;
    Harness h(false);
    load_shipped();
    aligned_here(h);
    h.con.key('/');
    h.con.line("vega");
    h.con.line("1");
    h.con.keys({'5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.night.shown_object.name, "Vega");
    EXPECT_EQ(h.night.shown_object.catalog, "HD");
    EXPECT_LT(counters_off_deg(h, 18.615607, 38.78299), 0.1);  // moved by its proper motion, a few arcseconds
}

TEST(Tonight, BadSearchesAreToldAndTheMenuComesBack) {
    const struct {
        const char* what;
        // An empty list stands for the long input: the loop fills in 300 times 'a' and a Return.
        std::vector<int> keys;  // after '/'
        const char* told;       // "" for no message
    } cases[] = {
        {"an empty line", {RETURN_KEY}, "Nothing to search for: type a name or a catalog number - Hit ret."},
        {"only blanks", {' ', ' ', RETURN_KEY}, "Nothing to search for"},
        {"only punctuation", {'-', '!', RETURN_KEY}, "Nothing to search for"},
        {"Esc", {'r', 'i', F1_KEY}, ""},
        {"no match", {'x', 'q', 'z', 'v', 'k', 'w', RETURN_KEY}, "Nothing is named 'xqzvkw' - Hit ret."},
        {"a control key", {'r', 1, 'i', 'n', 'g', RETURN_KEY}, "A control key is no part of a name"},
        {"300 characters", {}, "A search takes at most 60 characters"},
        {"a number not in the list", {'r', 'i', 'n', 'g', RETURN_KEY, '9', RETURN_KEY}, "9 is no number of the list (1 to 1)"},
        {"a word for a number", {'r', 'i', 'n', 'g', RETURN_KEY, 'x', 'y', RETURN_KEY}, "xy is no number of the list"},
        {"Esc at the list", {'r', 'i', 'n', 'g', RETURN_KEY, F1_KEY}, ""},
    };
    // Each case gets its own folder, harness and main loop, so neither settings nor counters carry
    // over from the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        Harness h(false);
        load_shipped();
        aligned_here(h);
        h.con.key('/');
        std::vector<int> keys = c.keys;
        if (keys.empty()) {
            keys.assign(300, 'a');
            keys.push_back(RETURN_KEY);
        }
        for (int k : keys) h.con.key(k);
        // A message waits for a Return of its own. Without this key the message would meet the '5'
        // meant for the main menu; cases without a message must not send it.
        if (*c.told) h.con.key(RETURN_KEY);
        h.con.keys({'5', 'y'});
        main_loop(h.cal, h.axes, h.frame, h.night);
        if (*c.told) {
            EXPECT_NE(h.con.transcript.find(c.told), std::string::npos) << h.con.transcript;
        }
        // Both counters still at 0 show that a refused or abandoned search moved neither axis.
        EXPECT_EQ(h.axes.alt_steps, 0);
        EXPECT_EQ(h.axes.az_steps, 0);
        EXPECT_EQ(h.con.pending(), 0u);
    }
}

// The slew menu only sets the target, and the next key at the main menu starts the slew. That key
// is used up by the start, so none of the four may also open its search, tour or step; the three
// texts looked for below would give that away.
TEST(Tonight, ASlewMenuTargetStartsAtTheNewKeysWhichItTakes) {
    for (int key : {'/', 'o', '.', ','}) {
        SCOPED_TRACE(static_cast<char>(key));
        TempWorkDir dir;
        Harness h(false);
        load_shipped();
        aligned_here(h);
        h.con.key('3');
        h.con.line("1");
        h.con.line("60");
        h.con.line("90");
        h.con.key(key);
        h.con.keys({'5', 'y'});
        main_loop(h.cal, h.axes, h.frame, h.night);
        // 60 degrees are 6000 steps of 0.01, and the tolerance allows two steps.
        EXPECT_NEAR(h.cal.DSAL * h.axes.alt_steps, 60, 0.02);
        EXPECT_EQ(h.con.transcript.find("Find by name"), std::string::npos);
        EXPECT_EQ(h.con.transcript.find("TONIGHT'S TOUR"), std::string::npos);
        EXPECT_EQ(h.con.transcript.find("No tour yet"), std::string::npos);
    }
}

// aligned_here is left out on purpose: the same four keys must then leave no trace in the
// transcript.
TEST(Tonight, NotAlignedTheNewKeysDoNothing) {
    TempWorkDir dir;
    Harness h(false);
    load_shipped();
    h.con.keys({'/', 'o', '.', ',', '5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.transcript.find("Find by name"), std::string::npos);
    EXPECT_EQ(h.con.transcript.find("TONIGHT'S TOUR"), std::string::npos);
    EXPECT_EQ(h.con.transcript.find("No tour yet"), std::string::npos);
}

TEST(Tonight, TheTourStepsThroughObjectsAllAboveItsLimit) {
    TempWorkDir dir;
    // High objects only, so that no goto ends where the flying align offers
    // its recentring (20 to 50 degrees high).
    ASSERT_TRUE(update_settings_file([](const std::string&) { return std::string("[Tour]\nMIN_ALT_DEG=55\n"); }));
    Harness h(false);
    load_shipped();
    aligned_here(h);
    h.con.key('o');
    h.con.key(RETURN_KEY);  // the first object
    // Return goes to object 1, five steps forward reach objects 2 to 6, and the ',' goes back to
    // 5, which makes seven stops.
    for (int i = 0; i < 5; ++i) h.con.key('.');
    h.con.key(',');
    h.con.keys({'5', 'y'});
    // Each goto's place, as the panel shows it when the slew is done.
    GotoWatch watch(h);
    main_loop(h.cal, h.axes, h.frame, h.night);
    const std::vector<std::string>& names = watch.names;
    const std::vector<double>& alts = watch.alts;
    EXPECT_NE(h.con.transcript.find("TONIGHT'S TOUR"), std::string::npos);
    EXPECT_NE(h.con.transcript.find("1 Lowest altitude 55 degrees"), std::string::npos);
    // This has to be an ASSERT: with fewer than seven names, names.end() - 7 below would point
    // before the start of the vector.
    ASSERT_GE(names.size(), 7u) << h.con.transcript;
    // Six different objects, then back to the fifth.
    const std::vector<std::string> stops(names.end() - 7, names.end());
    // Compares each of the first six stops with all those before it. The seventh is left out
    // because it repeats the fifth, index 4.
    for (size_t i = 1; i < 6; ++i)
        for (size_t j = 0; j < i; ++j) EXPECT_NE(stops[i], stops[j]);
    EXPECT_EQ(stops[6], stops[4]);
    // names and alts are filled together, so one index gives an altitude and the object it belongs
    // to.
    for (size_t i = 0; i < alts.size(); ++i) EXPECT_GE(alts[i], 55) << names[i];
    EXPECT_EQ(h.con.pending(), 0u);
}

TEST(Tonight, TourSettingsAreKeptInTheIni) {
    TempWorkDir dir;
    Harness h(false);
    load_shipped();
    aligned_here(h);
    h.con.key('o');
    h.con.key('1');
    h.con.line("30");
    h.con.key('2');
    h.con.line("7.5");
    h.con.key('s');  // stars on
    h.con.key('g');  // galaxies off
    h.con.key('3');  // TOUR.TXT, its own order
    h.con.key('1');
    h.con.line("95");  // refused
    h.con.key(RETURN_KEY);
    h.con.key(F1_KEY);
    h.con.keys({'5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night);
    const std::string ini = read_settings_text();
    EXPECT_NE(ini.find("[Tour]"), std::string::npos);
    // Still 30 after the later 95, so a refused value does not reach the file.
    EXPECT_NE(ini.find("MIN_ALT_DEG=30"), std::string::npos) << ini;
    EXPECT_NE(ini.find("MAG_LIMIT=7.5"), std::string::npos);
    EXPECT_NE(ini.find("KINDS=CNSB"), std::string::npos);
    // The choice of the file list is saved even though the folder has no TOUR.TXT; the missing
    // file is only told.
    EXPECT_NE(ini.find("LIST=file\n"), std::string::npos);
    EXPECT_NE(h.con.transcript.find("Not a number from 0 to 80: the setting stays 30"), std::string::npos);
    EXPECT_NE(h.con.transcript.find("There is no TOUR.TXT in this folder"), std::string::npos);
    EXPECT_EQ(h.axes.alt_steps, 0);
}

TEST(Tonight, TourFileInItsOwnOrderWithItsBadLinesNamed) {
    TempWorkDir dir;
    ASSERT_TRUE(update_settings_file([](const std::string&) { return std::string("[Tour]\nLIST=file\n"); }));
    write("TOUR.TXT", "# high in the east at 17.3 h\nVega\nm13\nxqzvkw\nm57\nsirius\n");
    Harness h(false);
    load_shipped();
    aligned_here(h);
    h.con.key('o');
    h.con.key(RETURN_KEY);  // the lines not taken, on a screen of their own
    h.con.key(RETURN_KEY);
    h.con.key('.');
    h.con.key('.');
    h.con.key('.');  // past the end
    h.con.keys({'5', 'y'});
    GotoWatch watch(h);
    main_loop(h.cal, h.axes, h.frame, h.night);
    const std::vector<std::string>& names = watch.names;
    EXPECT_NE(h.con.transcript.find("TOUR.TXT line 4: 'xqzvkw': no such object"), std::string::npos);
    EXPECT_NE(h.con.transcript.find("TOUR.TXT: 1 of its objects are not up now"), std::string::npos);
    // The whole list is compared: the file's order is kept, the unknown and the set object are
    // passed over, and the step past the end adds no fourth goto.
    EXPECT_EQ(names, (std::vector<std::string>{"Vega", "Hercules Globular Cluster", "Ring Nebula"}));
    EXPECT_NE(h.con.transcript.find("The tour is at its end: o makes it again from now."), std::string::npos);
}

TEST(Tonight, WithoutATourTheStepKeysSaySo) {
    TempWorkDir dir;
    Harness h(false);
    load_shipped();
    aligned_here(h);
    h.con.keys({'.', '5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night);
    EXPECT_NE(h.con.transcript.find("No tour yet: o opens tonight's tour."), std::string::npos);
    EXPECT_EQ(h.axes.alt_steps, 0);
}

TEST(Tonight, AGotoBehindTheHorizonAsksFirst) {
    // Trees 80 degrees high all round: M57, 70 degrees up, is behind them.
    for (int answer : {'n', 'y'}) {
        SCOPED_TRACE(static_cast<char>(answer));
        TempWorkDir dir;
        // Each line is an azimuth and an altitude. Two points of equal height give 80 degrees
        // between them as well, so the east, where M57 stands, is covered.
        write("HORIZON.TXT", "# trees\n0 80\n180 80\n");
        Harness h(false);
        load_shipped();
        aligned_here(h);
        h.con.key('m');
        h.con.line("57");
        h.con.key(answer);
        h.con.keys({'5', 'y'});
        main_loop(h.cal, h.axes, h.frame, h.night);
        // M57 is 1.59 hours, or 23.9 degrees, east of the meridian; at latitude 40 that puts it
        // 69.7 degrees high, shown as 70.
        EXPECT_NE(h.con.transcript.find("Ring Nebula stands 70 degrees high in the E, behind your horizon (80"),
                  std::string::npos)
            << h.con.transcript;
        EXPECT_NE(h.con.transcript.find("Slew anyway? (y/n)"), std::string::npos);
        if (answer == 'n') {
            // Answering n leaves the counters untouched, while y lets the same goto run to its
            // end.
            EXPECT_EQ(h.axes.alt_steps, 0);
        } else {
            EXPECT_LT(counters_off_deg(h, 18.893058, 33.02858), 0.05);
        }
    }
}

TEST(Tonight, TheListsMarkWhatStandsBehindTheHorizon) {
    TempWorkDir dir;
    write("HORIZON.TXT", "0 80\n180 80\nnot a point\n");
    Harness h(false);
    load_shipped();
    aligned_here(h);
    // This Return has to come first, since the message is shown before the main menu reads the
    // '/'.
    h.con.key(RETURN_KEY);  // the horizon's bad line, told at start
    h.con.key('/');
    h.con.line("ring");
    h.con.key(F1_KEY);
    h.con.keys({'5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night);
    EXPECT_NE(h.con.transcript.find("HORIZON.TXT line 3: 'not a point' is not an azimuth and an altitude"),
              std::string::npos);
    // The mark also shows that the bad third line did not cost the two good points before it.
    EXPECT_NE(h.con.transcript.find("70 behind horizon"), std::string::npos);
}
