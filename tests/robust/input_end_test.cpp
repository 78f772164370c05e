// End of input in the middle of every dialogue: each procedure is run with
// its whole script cut short after every key, idle poll or clock step. The
// read that finds the end must unwind the procedure with InputEnded and
// nothing else, and leave every file either as it was or whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "align/catalog.h"
#include "align/flying_align.h"
#include "align/goto_slew.h"
#include "align/slew_menu.h"
#include "align/two_star_align.h"
#include "calib/cal_files.h"
#include "calib/calibrations_menu.h"
#include "calib/lst_rate.h"
#include "drive/port_link.h"
#include "state/position_feed.h"
#include "platform/files.h"
#include "shell/main_loop.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/transform.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A console script held apart from the console, so that it can be fed in
// part.
class Script {
public:
    // One item for each key, so the script can be cut between any two keys.
    Script& key(int v) { return add({Item::KEY, v, 0}); }
    Script& keys(std::initializer_list<int> vs) {
        for (int v : vs) key(v);
        return *this;
    }
    // Each character becomes an item of its own, followed by Return. line("25") adds three items,
    // so the input can also end halfway through a number, and line("") adds a lone Return. The
    // cast keeps character codes above 127 from turning into negative key values.
    Script& line(std::string_view text) {
        for (char c : text) key(static_cast<unsigned char>(c));
        return key(RETURN_KEY);
    }
    // The polls form a single item however many there are. idle(300) therefore adds one place to
    // cut, after the whole wait, and not three hundred.
    Script& idle(int polls) { return add({Item::IDLE, polls, 0}); }
    Script& advance(double s) { return add({Item::ADVANCE, 0, s}); }

    // Counts items, not polls or seconds; this is the number of places where the script can be cut
    // short.
    size_t size() const { return items_.size(); }
    // The first n items, then (when cut) the end of input.
    void feed(VirtualConsole& con, size_t n, bool cut) const {
        for (size_t i = 0; i < n && i < items_.size(); ++i) {
            const Item& it = items_[i];
            if (it.kind == Item::KEY) con.key(it.value);
            if (it.kind == Item::IDLE) con.idle(it.value);
            if (it.kind == Item::ADVANCE) con.advance(it.seconds);
        }
        // The end is queued behind the items already fed, so the procedure first takes the n items
        // it was given and meets the end only on a later read.
        if (cut) con.end_input();
    }

private:
    // value holds the key code or the number of polls and seconds is used only by ADVANCE; the
    // field that a kind does not use is set to zero.
    struct Item {
        enum Kind { KEY, IDLE, ADVANCE } kind;
        int value;
        double seconds;
    };
    Script& add(Item it) {
        items_.push_back(it);
        return *this;
    }
    std::vector<Item> items_;
};

// The tables below fill this by position, so a change in the order of the fields must be made in
// each entry as well.
struct Scenario {
    const char* name;
    bool online;
    // May be null when the harness needs no preparation. It is called again for each cut, because
    // each run has a new harness.
    std::function<void(Harness&)> setup;
    std::function<void(Harness&)> run;
    Script script;
    const char* reached;  // what the whole script shows at its end
};

// The dialogues the scenarios run, on the harness's values.
void calibrations(Harness& h) { calibrations_menu(h.cal, h.axes, h.frame, h.night); }
void alignment(Harness& h) { two_star_align(h.cal, h.axes, h.frame, h.night); }
void slews(Harness& h) { slew_menu(h.cal, h.axes, h.frame, h.night); }

const char* OLD_CAL = "0.002000,0.002000,10,20\n";
// The note and the section heading are there to be preserved: a rewrite of the settings that drops
// either one fails the comparison in expect_files_whole.
const char* OLD_INI = "; my notes\n[Settings]\nLST_TRIM=0.000000\n";

// Every file in the folder is one the test put there, as it was, or one the
// program wrote whole; no temporary file is left.
void expect_files_whole(const TempWorkDir& dir) {
    // Matched against the entire text, so a record cut off before its newline, or one followed by
    // anything else, is rejected. The scales need exactly six decimals and the two backlash counts
    // are whole numbers.
    static const std::regex cal_record(R"(-?\d+\.\d{6},-?\d+\.\d{6},-?\d+,-?\d+\n)");
    for (const auto& e : fs::recursive_directory_iterator(dir.path)) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        // A leading dot is what marks a file as temporary here.
        EXPECT_NE(name[0], '.') << "temporary file left: " << e.path();
        std::ifstream f(e.path());
        std::stringstream ss;
        ss << f.rdbuf();
        // An empty file gives an empty string, which matches none of the accepted contents, so a
        // file truncated and never filled is caught too.
        const std::string text = ss.str();
        if (name == "VX54.INI") {
            // An alignment adds the site it learned, in the scope's section.
            static const std::regex site(
                R"(\n\[Scope Lakes18\]\nLATITUDE=[-+.e\d]+\nLONGITUDE=[-+.e\d]+\nDATE=\d{4}-\d\d-\d\d\n$)");
            // Only a complete site section at the end of the file is taken out. A half-written one
            // does not match, stays in the text and makes the comparison below fail.
            const std::string rest = std::regex_replace(text, site, "");
            // Two settings are accepted: the original, and the one left by the trim scenario,
            // which enters 5 seconds per hour: 5 / 3600 = 0.001389.
            EXPECT_TRUE(rest == OLD_INI || rest == "; my notes\n[Settings]\nLST_TRIM=0.001389\n") << text;
        } else {
            EXPECT_TRUE(text == OLD_CAL || std::regex_match(text, cal_record)) << name << ": " << text;
        }
    }
}

// Each run starts with a fresh position feed for the link.
void close_open_slews() {
    // The feed is reached without the harness, so a new Harness does not clear it and it has to be
    // reset between runs.
    reset_position_feed();
}

// Runs the whole script once (it must finish the procedure and be used up),
// then once cut after each of its items.
void expect_input_end_at_every_read(const Scenario& s) {
    SCOPED_TRACE(s.name);
    // Cut 0 ends the input at the very first read, and the last pass feeds the whole script. A
    // script of four items thus makes five runs, four that must throw and one that must finish.
    for (size_t cut = 0; cut <= s.script.size(); ++cut) {
        const bool whole = cut == s.script.size();
        // A new folder and harness for each cut, so nothing that one run saved or changed can
        // affect the next. The folder is declared first and so outlives the harness.
        TempWorkDir dir;
        Harness h(s.online);
        dir.write("Lakes18.CAL", OLD_CAL);
        // An output stream does not create missing folders, so this comes before the settings are
        // written.
        make_dirs(dir.path + "/config/vantorix");
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before the procedure starts.
        std::ofstream(dir.ini_path()) << OLD_INI;
        if (s.setup) s.setup(h);
        s.script.feed(h.con, cut, !whole);
        if (whole) {
            EXPECT_NO_THROW(s.run(h)) << "the whole script";
            // A key left over would mean that the procedure returned before the script was done,
            // and that the script does not describe the dialogue it claims to.
            EXPECT_EQ(h.con.pending(), 0u) << "the whole script is not used up";
            EXPECT_NE(h.con.transcript.find(s.reached), std::string::npos) << h.con.transcript;
        } else {
            // This also limits what a script may contain: after any shorter part of it the
            // procedure must still want input. An item added behind the last read would let a cut
            // run return normally and fail here.
            EXPECT_THROW(s.run(h), InputEnded) << "cut after item " << cut << " of " << s.script.size();
        }
        close_open_slews();
        expect_files_whole(dir);
        // HasFailure looks at the whole test, not at this scenario alone, so after one failure
        // each later scenario in the same TEST stops after its first run.
        if (testing::Test::HasFailure()) return;  // one cut is enough to show a fault
    }
}

void calibrated(Harness& h) {
    set_text(h.cal.scope_name, "Lakes18.CAL");
    h.cal.DSAL = 0.01;
    h.cal.DSA = 0.01;
    h.cal.alt_backlash = 30;
    h.cal.az_backlash = 45;
    // Derived from DSA, so it must be set after it, and worked out again wherever a test changes
    // DSA.
    h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
}

// Aligned at latitude 40 with the sidereal clock at 17.3 hours, the
// telescope level and pointing north.
void aligned(Harness& h) {
    calibrated(h);
    h.frame.latitude_deg = 40;
    set_clock_to_lst(17.3);
    h.frame.is_aligned = 1;
    // Zero steps on both axes stand for altitude 0 and azimuth 0, that is, level and north.
    h.axes.alt_steps = 0;
    h.axes.az_steps = 0;
}

// Aims at the sky position of the given altitude and azimuth now.
void aim_at(Harness& h, double alt, double az) {
    // The conversion uses the sidereal time and latitude in the frame. The time is refreshed here,
    // but the latitude must already be set, so aligned() has to run first.
    read_clock(h.frame);
    const Equatorial e = mount_to_sky(alt, az, h.frame.lst_hours, h.frame.latitude_deg);
    h.night.ra_hours = e.ra_hours;
    h.night.dec_deg = e.dec_deg;
}

}  // namespace

// Only the two exit scenarios press 6. The others must finish as well, so an entry that has run to
// its end has to leave the menu by itself. In the trim scenario 25 is refused, the empty line
// answers the message, and 5 is accepted.
TEST(InputEndMidDialogue, CalibrationsMenuEntries) {
    const Scenario scenarios[] = {
        {"azimuth scale with its coarse run", true, [](Harness& h) { calibrated(h); }, calibrations,
         Script().keys({'7', '1', '1', F1_KEY}).idle(3).keys({F1_KEY, RIGHT_KEY, RIGHT_KEY, F1_KEY, 'x'}),
         "NEW DEGREES/MICROSTEP:"},
        {"altitude scale", true, [](Harness& h) { calibrated(h); }, calibrations,
         Script().key('2').line("1").key(F1_KEY).idle(2).keys({F1_KEY, UP_KEY, F1_KEY, 'x'}), "NEW DEGREES/MICROSTEP:"},
        {"altitude scale refused", false, [](Harness& h) { calibrated(h); }, calibrations,
         Script().key('2').line("2"), "1. Continue."},
        {"azimuth backlash", true, [](Harness& h) { calibrated(h); }, calibrations,
         Script().key('3').idle(2).keys({'i', 'i', 'd'}).idle(1).key(RETURN_KEY), "Current Backlash Steps:"},
        {"altitude backlash", true, [](Harness& h) { calibrated(h); }, calibrations,
         Script().keys({'4', 'I', 'd', RETURN_KEY}), "Calibrate Altitude backlash..."},
        {"clock rate trim, too large then saved", false, [](Harness& h) { calibrated(h); }, calibrations,
         Script().key('5').line("").line("25").line("").line("5"),
         "Your value is over 20 seconds per hour"},
        {"exit and save", false, [](Harness& h) { calibrated(h); }, calibrations,
         Script().keys({'6', 'y'}).line("Lakes18"), "Saving...Lakes18.CAL"},
        {"exit without saving", false, [](Harness& h) { calibrated(h); }, calibrations,
         Script().keys({'6', UP_KEY}), "Save changes to disk? (y/n)"},
    };
    for (const Scenario& s : scenarios) expect_input_end_at_every_read(s);
}

TEST(InputEndMidDialogue, AlignmentSlewsAndCatalogGoto) {
    {
        // The catalog goto finds M31 whatever other tests loaded before.
        TempWorkDir empty;
        std::vector<std::string> problems;
        // Loaded once for all the scenarios below, since the runs do not load catalogs themselves.
        // The list of problems is needed for the call but is not checked.
        load_catalogs(VANTORIX_CATALOG_DIR, empty.path, problems);
    }
    // direct_goto receives the first letter as an argument and the script types the rest: 'm' and
    // "31" ask for M31, 'n' and "gc99999" for NGC 99999, which is out of range.
    const Scenario scenarios[] = {
        {"two-star alignment, the second star typed in", false, [](Harness& h) { calibrated(h); }, alignment,
         Script()
             .key('x')
             .line("99")
             .line("5")
             .keys({RIGHT_KEY, F1_KEY})
             .line("21")
             .line("abc")
             .line("14,15.7")
             .line("19,11")
             .keys({RIGHT_KEY, DOWN_KEY, F2_KEY, LEFT_KEY})
             .idle(2)
             .key(F1_KEY)
             .line(""),
         "Math Altaz Warp Degrees:"},
        {"two-star alignment given up at the second star", false, [](Harness& h) { calibrated(h); }, alignment,
         Script().key(' ').line("4").key(F1_KEY).line("q").line(""), "alignment abandoned"},
        {"slew menu: alt/az", false, [](Harness& h) { aligned(h); }, slews,
         Script().line("9").line("1").line("abc").line("45").line("180"), "Enter azimuth target degrees..."},
        {"slew menu: RA/Dec", false, [](Harness& h) { aligned(h); }, slews,
         Script().line("2").line("x").line("5,30").line("-10,15"), "Enter Dec (D,M):"},
        {"slew menu: catalogs without an alignment", false, [](Harness& h) { calibrated(h); }, slews,
         Script().line("3").line("").line("5").line("10,0"), "Caution - no alignment."},
        {"slew menu: exit", false, [](Harness& h) { aligned(h); }, slews, Script().line("4"), "4. Exit."},
        {"direct goto found", false, [](Harness& h) { aligned(h); }, [](Harness& h) { direct_goto(h.frame, h.night, 'm'); },
         Script().line("31"), "SLEWING TELESCOPE"},
        {"direct goto out of range", false, [](Harness& h) { aligned(h); },
         [](Harness& h) { direct_goto(h.frame, h.night, 'n'); }, Script().line("gc99999").line(""),
         "Outside catalog range - Hit ret."},
        {"direct goto not in the catalog", false, [](Harness& h) { aligned(h); },
         [](Harness& h) { direct_goto(h.frame, h.night, 'u'); }, Script().line("5").line(""), "Not in Catalog - Hit Enter."},
        {"slew below the horizon", false,
         [](Harness& h) {
             aligned(h);
             h.night.ra_hours = 5;
             // From latitude 40 a declination of -80 climbs no higher than 90 - 40 - 80 = -30
             // degrees, so the target is below the horizon whatever the sidereal time or right
             // ascension.
             h.night.dec_deg = -80;
         },
         [](Harness& h) {
             flying_align(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
         },
         Script().line(""), "Target below horizon - Hit ret."},
        {"flying align offered and used", false,
         [](Harness& h) {
             aligned(h);
             aim_at(h, 35, 180);
         },
         [](Harness& h) {
             flying_align(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
         },
         Script().keys({RIGHT_KEY, RIGHT_KEY, RIGHT_KEY}).idle(300).key(F1_KEY).line(""),
         "Factored  az cal (DSA)  by:"},
        {"controller silent during a slew", true,
         [](Harness& h) {
             aligned(h);
             aim_at(h, 35, 90);
             // Ties the simulated controller to the test's clock: each status read moves it on by
             // a tenth of a millisecond, so the time-out is reached by counting reads and not by
             // waiting.
             h.sim.clock = &h.clock;
             h.sim.seconds_per_read = 0.0001;
             h.sim.silent_after_codes = 2;
         },
         [](Harness& h) {
             // Going offline is how this slew ends when the script is whole, so that exception is
             // absorbed to satisfy the no-throw check. InputEnded is not caught here and still
             // reaches the runner.
             try {
                 goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
             } catch (const ControllerOffline&) {
             }
         },
         Script().key('o'), "The Steplink stopped answering"},
    };
    for (const Scenario& s : scenarios) expect_input_end_at_every_read(s);
}

TEST(InputEndMidDialogue, StartupMainMenuAndMessages) {
    // A null setup leaves the harness as it was built, without calibration or alignment. In the
    // quit scenario the first question is answered with n, so the menu has to carry on and take a
    // second 5 before y ends it.
    const Scenario scenarios[] = {
        {"start-up: unknown scope, no controller, catalog problems", true, [](Harness& h) { h.sim.silent = true; },
         [](Harness& h) { startup(h.cal, h.axes, h.frame, h.night, {"USER.CSV line 3: bad RA 'x' (hours, 0 to 24)"}); },
         Script().line("nosuch").line("").line("").line(""), "Some catalog data could not be read:"},
        {"start-up: known scope", true, nullptr, [](Harness& h) { startup(h.cal, h.axes, h.frame, h.night); },
         Script().line("LAKES18"), "Searching for Steplink"},
        {"main menu: quit asked twice", false, [](Harness& h) { calibrated(h); },
         [](Harness& h) { main_loop(h.cal, h.axes, h.frame, h.night); }, Script().keys({'5', 'n', UP_KEY, '5', 'y'}),
         "Quit program - sure? (y/n)"},
        {"main menu aligned: nudge and quit", false, [](Harness& h) { aligned(h); },
         [](Harness& h) { main_loop(h.cal, h.axes, h.frame, h.night); }, Script().keys({'x', LEFT_KEY, '5', 'Y'}),
         "Local "},
        {"link problem", false, nullptr, [](Harness&) { report_link_problem("port 4030 is in use"); },
         Script().line(""), "port 4030 is in use"},
        {"clock rate trim: no entry", false, nullptr, [](Harness& h) { lst_rate_correction(h.cal); },
         Script().line("0"), "Enter the +/- time offset"},
    };
    for (const Scenario& s : scenarios) expect_input_end_at_every_read(s);
}
