// Start-up and the main menu loop, driven through the virtual console.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "calib/calibrations_menu.h"
#include "drive/port_link.h"
#include "platform/files.h"
#include "state/position_feed.h"
#include "shell/event_loop.h"
#include "shell/main_loop.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "screen/screen.h"
#include "align/tracking.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
int clears(const std::string& transcript) { return static_cast<int>(std::count(transcript.begin(), transcript.end(), '\f')); }

// Start-up offline with the given name; the controller search finds nothing.
void script_startup(Harness& h, const std::string& name, bool file_missing = true) {
    h.con.line(name);
    if (file_missing) h.con.line("");  // "File not valid - hit return..."
    h.con.line("");                    // "No comm-link ..."
}
}  // namespace

TEST(Startup, NewScopeListsFilesAndRunsUncalibrated) {
    TempWorkDir dir;
    dir.write("Lakes18.CAL", "0.003100,0.001200,30,45\n");
    dir.write("other.cal", "1,2,3,4\n");
    dir.write("notes.txt", "x");
    Harness h(false);
    set_port_io(nullptr);  // nothing answers at any address
    h.axes.port_offline = 0;
    script_startup(h, "new");
    startup(h.cal, h.axes, h.frame, h.night);
    const std::string& t = h.con.transcript;
    EXPECT_NE(t.find("Calibration files found in this Vantorix folder...\nLakes18.CAL\nother.cal\nType name of scope"),
              std::string::npos);
    EXPECT_NE(t.find("Error# 2File not valid - hit return..."), std::string::npos);
    EXPECT_STREQ(h.cal.scope_name, "new");
    EXPECT_EQ(h.cal.DSA, 0);
    EXPECT_EQ(h.cal.az_steps_per_rev, 0);
    EXPECT_EQ(h.axes.port_offline, 1);
}

// The controller's time limit is read at start, whether or not the scope
// has a calibration file.
TEST(Startup, HandshakeTimeoutIsReadForANewScopeToo) {
    for (bool has_file : {false, true}) {
        SCOPED_TRACE(has_file ? "known scope" : "new scope");
        TempWorkDir dir;
        if (has_file) dir.write("Lakes18.CAL", "0.003100,0.001200,30,45\n");
        std::filesystem::create_directories(dir.path + "/config/vantorix");
        dir.write("config/vantorix/VX54.INI", "[Steplink]\nHANDSHAKE_TIMEOUT_S=0.5\n");
        Harness h(false);
        set_handshake_timeout(HANDSHAKE_TIMEOUT_DEFAULT_S);
        script_startup(h, has_file ? "Lakes18" : "new", !has_file);
        startup(h.cal, h.axes, h.frame, h.night);
        EXPECT_DOUBLE_EQ(handshake_timeout(), 0.5);
        set_handshake_timeout(HANDSHAKE_TIMEOUT_DEFAULT_S);
    }
}

TEST(Startup, NameMatchesFileInAnyCase) {
    TempWorkDir dir;
    dir.write("Lakes18.CAL", "0.003100,0.001200,30,45\n");
    Harness h(false);
    script_startup(h, "LAKES18", false);
    h.con.line("");
    startup(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.transcript.find("Error#"), std::string::npos);
    EXPECT_STREQ(h.cal.scope_name, "LAKES18");
    EXPECT_DOUBLE_EQ(h.cal.DSAL, 0.0031);
    EXPECT_DOUBLE_EQ(h.cal.DSA, 0.0012);
    EXPECT_EQ(h.cal.az_backlash, 45);
    EXPECT_EQ(h.cal.az_steps_per_rev, 300000);
}

TEST(Startup, EmptyNameLooksUpDotCal) {
    TempWorkDir dir;
    dir.write(".CAL", "0.5,0.25,1,2\n");
    Harness h(false);
    script_startup(h, "", false);
    startup(h.cal, h.axes, h.frame, h.night);
    EXPECT_STREQ(h.cal.scope_name, "");
    EXPECT_DOUBLE_EQ(h.cal.DSA, 0.25);
}

TEST(MainLoop, QuitNeedsYes) {
    for (int answer : {int('n'), int('N'), int('x'), 13}) {
        Harness h(false);
        h.con.keys({'5', answer, '5', 'y'});
        main_loop(h.cal, h.axes, h.frame, h.night);
        EXPECT_EQ(clears(h.con.transcript), 4) << answer;  // menu, question, menu again, question
    }
    Harness h(false);
    h.con.keys({'5', 'Y'});
    main_loop(h.cal, h.axes, h.frame, h.night);
    EXPECT_NE(h.con.transcript.find("Quit program - sure? (y/n)"), std::string::npos);
}

TEST(MainLoop, TerminateSaysSo) {
    Harness h(false);
    terminate_program();
    EXPECT_EQ(h.con.row(1).substr(0, 20), "PROGRAM TERMINATED. ");
}

TEST(MainLoop, UnalignedIgnoresOtherKeysWithoutRedrawingOrEcho) {
    Harness h(false);
    h.con.keys({UP_KEY, F1_KEY, 'm', 'x', 13, '5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(clears(h.con.transcript), 2);  // the first menu and the quit question
    EXPECT_EQ(h.axes.last_drive_code, 0);
    // Only the choice was echoed after the prompt.
    EXPECT_NE(h.con.transcript.find("Enter Selection (or cat# to slew):"), std::string::npos);
    const std::string menu = h.con.transcript.substr(0, h.con.transcript.find('\f', 1));
    EXPECT_EQ(menu.substr(menu.rfind("Dec: ")), "Dec: +0,  05");
}

TEST(MainLoop, AlignedCursorKeyNudgesWithoutRedrawing) {
    Harness h(true);
    h.frame.is_aligned = 1;
    h.con.keys({UP_KEY, '5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(clears(h.con.transcript), 2);  // the menu and the quit question
    EXPECT_EQ(h.take_codes(), seq({{1, 5}, rep(8, 20)}));
}

// After any byte that is not a choice, the next key is read as a selection
// again: nothing is swallowed, and a plain letter never moves a motor.
TEST(MainLoop, AlignedKeysThatAreNoChoiceMoveNothing) {
    struct Case {
        const char* what;
        std::vector<int> keys;
    } cases[] = {
        {"Return, then H (Up's scan code as a letter)", {13, 'H', 'P', '5', 'y'}},
        {"a function key", {F2_KEY, '5', 'y'}},
        {"digits and letters no catalog has", {'0', '9', 'x', 'H', '5', 'y'}},
    };
    for (const auto& c : cases) {
        Harness h(true);
        h.frame.is_aligned = 1;
        for (int k : c.keys) h.con.key(k);
        try {
            main_loop(h.cal, h.axes, h.frame, h.night);
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.what << ": " << e.what() << "\n" << h.con.text();
        }
        EXPECT_EQ(h.take_codes(), std::vector<int>{}) << c.what;
        EXPECT_EQ(clears(h.con.transcript), 2) << c.what;
        EXPECT_EQ(h.con.pending(), 0u) << c.what;
    }
}

namespace {
// Aligned at latitude 40 with the sidereal clock at 17.3 hours, the
// telescope level and pointing north, 0.01 degree a step.
void aligned_here(Harness& h) {
    h.cal.DSA = h.cal.DSAL = 0.01;
    h.cal.az_steps_per_rev = 36000;
    h.frame.latitude_deg = 40;
    set_clock_to_lst(17.3);
    h.frame.is_aligned = 1;
}

// The slew menu's keys for a target given as altitude and azimuth (high
// enough that the flying align offers nothing).
void slew_menu_altaz(Harness& h, double alt, double az) {
    h.con.key('3');
    h.con.line("1");
    h.con.line(std::to_string(alt));
    h.con.line(std::to_string(az));
}
}  // namespace

TEST(MainLoop, SlewMenuTargetWaitsForTheNextKeyButALinkTargetStartsAtOnce) {
    {
        // Menu keys leave it waiting: nothing moves.
        Harness h(false);
        aligned_here(h);
        slew_menu_altaz(h, 60, 90);
        int link_calls = 0;
        h.con.idle(5);
        h.con.keys({'5', 'n', '5', 'y'});
        main_loop(h.cal, h.axes, h.frame, h.night, [&] {
            ++link_calls;
            return std::optional<Target>();
        });
        EXPECT_EQ(h.axes.alt_steps, 0);
        EXPECT_GE(link_calls, 5);
    }
    {
        // A link's target starts while the menu waits, with no key.
        Harness h(false);
        aligned_here(h);
        bool given = false;
        h.con.idle(3);
        h.con.keys({'5', 'y'});
        main_loop(h.cal, h.axes, h.frame, h.night, [&] {
            if (given) return std::optional<Target>();
            given = true;
            read_clock(h.frame);
            const Equatorial e = mount_to_sky(60, 90, h.frame.lst_hours, h.frame.latitude_deg);
            return std::optional<Target>(Target::j2000(e.ra_hours, e.dec_deg));
        });
        EXPECT_NEAR(h.cal.DSAL * h.axes.alt_steps, 60, 0.02);
    }
}

TEST(MainLoop, SlewMenuTargetStartsAtTheNextByteWhichItTakes) {
    // Any byte that is not a menu choice starts the slew, t, a and Esc
    // included, and does nothing else; a cursor key also nudges.
    struct Case {
        const char* what;
        std::vector<int> keys;
        bool nudged;
    } cases[] = {
        {"t", {'t'}, false},
        {"a", {'a'}, false},
        {"Esc", {27}, false},
        {"Return", {13}, false},
        {"a letter", {'x'}, false},
        {"Up", {UP_KEY}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(false);
        aligned_here(h);
        slew_menu_altaz(h, 60, 90);
        for (int k : c.keys) h.con.key(k);
        h.con.keys({'5', 'y'});
        main_loop(h.cal, h.axes, h.frame, h.night);
        EXPECT_NEAR(h.cal.DSAL * h.axes.alt_steps, 60, 0.02);
        EXPECT_NEAR(h.cal.DSA * h.axes.az_steps, 90, 0.02);
        EXPECT_TRUE(tracking_is_on());  // t did not turn it off again
        EXPECT_EQ(h.con.transcript.find("Terms:"), std::string::npos);  // a opened no model screen
        EXPECT_EQ(h.con.transcript.find("Local ") != std::string::npos, c.nudged);
        EXPECT_EQ(h.con.pending(), 0u);
    }
}

TEST(MainLoop, ExtendedKeyAtQuitQuestionIsOneAnswer) {
    // Its scan code must not reach the aligned main menu as a byte: Right's
    // 77 is "M", which would open the direct goto; F1's 59 would start a nudge.
    for (int answer : {RIGHT_KEY, F1_KEY}) {
        Harness h(false);
        h.frame.is_aligned = 1;
        h.con.keys({'5', answer, '5', 'y'});
        main_loop(h.cal, h.axes, h.frame, h.night);
        EXPECT_EQ(h.con.transcript.find("Direct Goto"), std::string::npos) << answer;
        EXPECT_EQ(h.axes.last_drive_code, 0) << answer;
        EXPECT_EQ(clears(h.con.transcript), 4) << answer;  // menu, question, menu again, question
    }
}

TEST(MainLoop, UnalignedSlewEndsOnARedrawnMenu) {
    Harness h(false);
    h.cal.DSA = h.cal.DSAL = 0.01;
    h.cal.az_steps_per_rev = 36000;
    // The clock reads 21:00 before any alignment, the latitude is 0: this
    // target stands at the zenith, so the slew runs and offers nothing.
    h.con.key('3');
    h.con.line("2");
    h.con.line("21,0");
    h.con.line("0,0");
    h.con.keys({'x', '5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night);
    // The first menu, the slew menu, then a redraw after it, a redraw after
    // the slew, then the quit question.
    EXPECT_EQ(clears(h.con.transcript), 5);
    EXPECT_NEAR(h.cal.DSAL * h.axes.alt_steps, 90, 0.02);
}

// The controller goes silent during a manual pan. O ends the pan and the
// main menu comes back whole, offline; R goes on with the pan where it was.
TEST(MainLoop, SilentControllerDuringAPan) {
    for (const int answer : {'o', 'r'}) {
        Harness h;
        h.cal.DSA = h.cal.DSAL = 0.01;
        h.sim.clock = &h.clock;
        h.sim.seconds_per_read = 0.001;
        h.con.type("4");           // Manual pan
        h.con.call([&] { h.sim.silent_after_codes = h.sim.accepted; });  // the cable comes loose
        h.con.key(UP_KEY);
        if (answer == 'r') h.con.call([&] { h.sim.silent_after_codes = -1; });
        h.con.key(answer);
        if (answer == 'r') {
            h.con.key(UP_KEY);
            h.con.key(F1_KEY);     // the pan ends as usual
        }
        h.con.type("5");
        h.con.type("y");
        run_main_loop(h.cal, h.axes, h.frame, h.night);
        EXPECT_EQ(h.con.pending(), 0u);
        EXPECT_NE(h.con.transcript.find("R or O?"), std::string::npos);
        if (answer == 'o') {
            EXPECT_EQ(h.axes.port_offline, 1);
            EXPECT_NE(h.con.transcript.rfind("**** MAIN MENU ****"), std::string::npos);
            // The last menu drawn before the quit shows the whole frame.
            const std::string after = h.con.transcript.substr(h.con.transcript.rfind("R or O?"));
            EXPECT_NE(after.find("Offline"), std::string::npos);
            EXPECT_NE(after.find("**** MAIN MENU ****"), std::string::npos);
            EXPECT_NE(after.find("Cat:"), std::string::npos);
        } else {
            EXPECT_EQ(h.axes.port_offline, 0);
            EXPECT_DOUBLE_EQ(h.axes.alt_steps, 512);  // both coarse presses counted
        }
    }
}

// The controller goes silent during a nudge at the aligned main menu: O
// draws the menu whole again, offline, and the program goes on.
TEST(MainLoop, SilentControllerAtTheMainMenu) {
    Harness h;
    h.frame.is_aligned = 1;
    h.cal.DSA = h.cal.DSAL = 0.01;
    h.sim.clock = &h.clock;
    h.sim.seconds_per_read = 0.001;
    h.sim.silent_after_codes = 0;
    h.con.key(UP_KEY);  // a nudge
    h.con.key('o');
    h.con.type("5");
    h.con.type("y");
    run_main_loop(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.pending(), 0u);
    EXPECT_EQ(h.axes.port_offline, 1);
    const std::string after = h.con.transcript.substr(h.con.transcript.rfind("R or O?"));
    EXPECT_NE(after.find("**** MAIN MENU ****"), std::string::npos);
    EXPECT_NE(after.find("Offline"), std::string::npos);
    EXPECT_NE(after.find("Cat:"), std::string::npos);
    EXPECT_EQ(clears(h.con.transcript), 4);  // menu, question, menu again, quit question
}

// Each menu choice opens its own dialogue (the input then ends inside it).
TEST(MainLoop, EachChoiceOpensItsDialogue) {
    struct Case {
        int key;
        const char* shows;
    } cases[] = {
        {'1', "********** CALIBRATIONS ************"},
        {'2', "2-STAR ALIGN needs both axes calibrated"},
        {'3', "Slew to Coordinate..."},
        {'4', "Manual Pan..."},
        {'5', "Quit program - sure? (y/n)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        Harness h(false);
        h.con.key(c.key);
        h.con.end_input();
        EXPECT_THROW(main_loop(h.cal, h.axes, h.frame, h.night), InputEnded);
        EXPECT_NE(h.con.transcript.find(c.shows), std::string::npos);
        for (const Case& other : cases) {
            if (other.key != c.key) {
                EXPECT_EQ(h.con.transcript.find(other.shows), std::string::npos);
            }
        }
    }
}

TEST(MainLoop, ClockOutsideTheCenturyIsToldOnce) {
    struct Case {
        double unix_seconds;
        bool told;
    } cases[] = {
        {1798848000.0, false},  // 2027
        {0, true},              // 1970: a PC whose clock was never set
        {4133980800.0, true},   // 2101
    };
    for (const Case& c : cases) {
        Harness h(false);
        h.clock.utc_seconds = c.unix_seconds;
        if (c.told) h.con.line("");
        tell_clock_year();
        EXPECT_EQ(h.con.pending(), 0u);
        EXPECT_EQ(h.con.transcript.find("positions are used as J2000") != std::string::npos, c.told) << c.unix_seconds;
        // The road then takes J2000 as it stands.
        set_sky_settings(SkySettings{});
        EXPECT_EQ(current_sky_frame().apparent, !c.told);
    }
}

// A planetarium's arrow button at the main menu: a fine press every
// LINK_PAN_PACE_MS while it is held, shown on the panel; Esc at the
// telescope ends it, and a dialogue takes no motion.
TEST(MainLoop, ArrowButtonOfAPlanetariumAtTheMainMenu) {
    struct Case {
        const char* what;
        std::vector<int> after;  // keys once the button is held (0: a wait without a key)
        int presses;
    } cases[] = {
        {"held for 1 s, then Esc", {0, 0, 0, 0, 0, 27, 0, 0}, 11},
        {"the quit question comes first", {'5', 0, 0, 'n'}, 0},
    };
    for (const auto& c : cases) {
        Harness h(true);
        reset_position_feed();
        h.frame.is_aligned = 1;
        h.cal.DSA = h.cal.DSAL = 0.01;
        h.cal.az_steps_per_rev = 36000;
        h.axes.alt_dir_flag = 1;
        SteplinkSim::place(h.sim.alt, 0, 1);
        bool held = false;
        const LinkTake link = [&] {
            if (!held) set_link_motion({1, 0, false});
            held = true;
            return std::optional<Target>();
        };
        h.con.idle(1);
        for (int k : c.after) {
            if (k == 0) {
                h.con.idle(2);  // polls of LINK_PAN_PACE_MS while the button is held
            } else {
                h.con.key(k);
            }
        }
        h.con.keys({'5', 'y'});
        main_loop(h.cal, h.axes, h.frame, h.night, link);
        // The first press comes with the button; the pace allows one more each 100 ms.
        const double presses = h.axes.alt_steps / 8;
        EXPECT_GE(presses, c.presses == 0 ? 0 : c.presses - 2) << c.what;
        EXPECT_LE(presses, c.presses + 2) << c.what;
        EXPECT_EQ(h.sim.alt.output, h.axes.alt_steps) << c.what;
        EXPECT_FALSE(link_motion().moving()) << c.what;
        reset_position_feed();
    }
}

// Any name the start or Exit/Save takes keeps its park in a section of its
// own: the next start on it offers the park, night after night in the one
// section, and a scope of a name like it is offered nothing.
TEST(Startup, EveryNameTheNamePromptsTakeFindsItsOwnPark) {
    struct Case {
        const char* name;
        const char* neighbour;  // a name whose section an old header could be mistaken for
        bool exit_save;         // named at Exit/Save, else at the start
    } cases[] = {
        {"a]b", "a", false}, {"a]b", "a", true},  {" T ", " T", false}, {" T ", "T", true},
        {"[x] ;y", "[x", false}, {"  ", "", true}, {"Dob", "Do", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.name + (c.exit_save ? "] at Exit/Save" : "] at the start"));
        TempWorkDir dir;
        const std::string cal = std::string(c.name) + ".CAL";
        {
            Harness h(false);
            set_port_io(nullptr);  // no controller answers: offline
            if (c.exit_save) {
                script_startup(h, "new");
                startup(h.cal, h.axes, h.frame, h.night);
                h.cal.DSA = h.cal.DSAL = 0.01;
                h.con.keys({'6', 'y'});
                h.con.line(c.name);
                calibrations_menu(h.cal, h.axes, h.frame, h.night);
            } else {
                dir.write(cal, "0.010000,0.010000,0,0\n");
                script_startup(h, c.name, false);
                startup(h.cal, h.axes, h.frame, h.night);
            }
            ASSERT_EQ(dir.read(cal), "0.010000,0.010000,0,0\n");  // the calibration file of that name
            aligned_here(h);
            h.con.keys({'5', 'p'});
            main_loop(h.cal, h.axes, h.frame, h.night);
        }
        for (int night = 2; night <= 3; ++night) {
            SCOPED_TRACE(night);
            Harness h(false);
            set_port_io(nullptr);  // no controller answers: offline
            h.clock.advance(3600 * night);
            script_startup(h, c.name, false);
            h.con.key('y');
            h.con.line("");  // resumed
            startup(h.cal, h.axes, h.frame, h.night);
            EXPECT_DOUBLE_EQ(h.cal.DSA, 0.01);
            ASSERT_NE(h.con.transcript.find("Resumed from the park"), std::string::npos) << h.con.transcript;
            EXPECT_EQ(h.frame.is_aligned, 1);
            h.con.keys({'5', 'p'});
            main_loop(h.cal, h.axes, h.frame, h.night);
            tracking_set(h.cal, h.axes, h.frame, h.night, false);
            const std::string ini = dir.read("config/vantorix/VX54.INI");
            EXPECT_EQ(ini.rfind("\n["), std::string::npos) << "one section: " << ini;
        }
        // The neighbour's start finds no park (a new scope: no file either).
        Harness h(false);
        set_port_io(nullptr);
        script_startup(h, c.neighbour);
        startup(h.cal, h.axes, h.frame, h.night);
        EXPECT_EQ(h.con.transcript.find("parked"), std::string::npos) << h.con.transcript;
        EXPECT_EQ(h.con.pending(), 0u);
    }
}

// Aligned and named, the quit question offers a park beside its own text.
TEST(MainLoop, AlignedQuitOffersAPark) {
    struct Case {
        bool aligned;
        const char* scope;
        int answer;
        bool offered, parked;
    } cases[] = {
        {true, "Dob", 'p', true, true},
        {true, "Dob.CAL", 'P', true, true},
        {true, "Dob", 'y', true, false},
        {false, "Dob", 'p', false, false},  // no alignment to keep: p is no answer
        {true, "", 'p', false, false},      // no scope section to keep it in
    };
    for (const Case& c : cases) {
        TempWorkDir dir;
        Harness h(false);
        set_text(h.cal.scope_name, c.scope);
        h.cal.DSA = h.cal.DSAL = 0.01;
        h.frame.is_aligned = c.aligned;
        h.frame.latitude_deg = 40;
        set_clock_to_lst(17.3);
        h.con.keys({'5', c.answer});
        if (!c.offered || c.answer == 'y') h.con.keys({'5', 'y'});
        main_loop(h.cal, h.axes, h.frame, h.night);
        terminate_program();
        const std::string& t = h.con.transcript;
        EXPECT_EQ(t.find("Quit program - sure? (y/n)   p: park, keep the alignment for the next start") !=
                      std::string::npos,
                  c.offered)
            << c.scope;
        EXPECT_NE(t.find("Quit program - sure? (y/n)"), std::string::npos);
        const std::string ini = dir.read("config/vantorix/VX54.INI");
        EXPECT_EQ(ini.find("[Scope Dob]\nPARK_TIME=") != std::string::npos, c.parked) << ini;
        EXPECT_EQ(t.find("Parked: leave the telescope as it stands") != std::string::npos, c.parked);
    }
}

// A park that cannot be saved quits nothing and changes nothing: the
// message says so, and the night goes on as it was, tracking included.
TEST(MainLoop, AParkThatIsNotSavedLeavesTheNightAsItWas) {
    struct Case {
        const char* what;
        std::function<void(const TempWorkDir&)> make;
        const char* error;
    } cases[] = {
        {"a full disk", [](const TempWorkDir&) { set_atomic_write_fault([](const std::string&) { return 28; }); },
         "Error# 28 saving"},
        {"a read-only VX54.INI", [](const TempWorkDir& d) { chmod(d.ini_path().c_str(), 0444); }, "Error# 13 saving"},
        {"VX54.INI over 1 MB",
         [](const TempWorkDir& d) { std::ofstream(d.ini_path(), std::ios::app) << "; " << std::string(1 << 20, 'x') << "\n"; },
         "Error# 27 saving"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        std::filesystem::create_directories(dir.path + "/config/vantorix");
        std::ofstream(dir.ini_path()) << "; mine\n[Settings]\nLST_TRIM=0.000100\n";
        Harness h(false);
        EventLoop loop([&] { return night_timed_work(h.cal, h.axes, h.frame, h.night); });
        set_input_wait(&loop);
        set_text(h.cal.scope_name, "Dob");
        aligned_here(h);
        h.axes.alt_steps = 40 / h.cal.DSAL;
        h.axes.az_steps = 120 / h.cal.DSA;
        tracking_set(h.cal, h.axes, h.frame, h.night, true);
        h.night.last_target_known = 1;  // as after a goto the user keeps centred
        c.make(dir);
        const std::string ini_before = dir.read("config/vantorix/VX54.INI");
        h.con.keys({'5', 'p'});
        h.con.line("");  // the failed save's message
        h.con.line("");  // what it means
        h.con.advance(2);
        std::string row16, trk;
        bool tracking = false;
        h.con.call([&] {
            row16 = h.con.row(16);
            trk = h.con.row(21).substr(44, 3);
            tracking = tracking_is_on();
        });
        h.con.keys({'5', 'y'});
        main_loop(h.cal, h.axes, h.frame, h.night);
        terminate_program();
        set_atomic_write_fault(nullptr);
        const std::string& t = h.con.transcript;
        EXPECT_NE(t.find(c.error), std::string::npos) << t;
        EXPECT_NE(t.find("The telescope is not parked: the park was not saved. The night goes on as it\nwas. Hit "
                         "return..."),
                  std::string::npos)
            << t;
        EXPECT_EQ(h.con.pending(), 0u);
        EXPECT_TRUE(tracking);
        EXPECT_EQ(trk, "On ");
        EXPECT_EQ(row16, std::string(80, ' '));
        EXPECT_EQ(h.frame.is_aligned, 1);
        EXPECT_EQ(h.night.last_target_known, 1);
        EXPECT_EQ(t.find("Parked: leave the telescope"), std::string::npos);
        EXPECT_EQ(dir.read("config/vantorix/VX54.INI"), ini_before);
        tracking_set(h.cal, h.axes, h.frame, h.night, false);
    }
}

// The program told to end without a quit (a signal, Ctrl-C, a closed
// terminal: the input ends): aligned, the telescope is stopped and parked
// without a question, and the closing says so; not aligned, it ends as
// before. A park that cannot be made says why, and waits for nothing.
TEST(MainLoop, AnEndWithoutAQuitParksAnAlignedTelescope) {
    struct Case {
        const char* what;
        bool aligned;
        std::function<void(Harness&, TempWorkDir&)> setup;
        const char* closing;  // the line after "PROGRAM TERMINATED.", "" for none
    } cases[] = {
        {"aligned and tracking", true, [](Harness&, TempWorkDir&) {},
         "Parked: leave the telescope as it stands to resume at the next start."},
        {"not aligned", false, [](Harness&, TempWorkDir&) {}, ""},
        {"aligned, the settings folder cannot be made", true,
         [](Harness&, TempWorkDir& d) { d.write("config", "a file where the folder goes\n"); },
         "Not parked: Error# 20 saving @/config/vantorix/VX54.INI: Not a directory."},
        {"aligned, the controller silent and its question open", true,
         [](Harness& h, TempWorkDir&) {
             h.sim.clock = &h.clock;
             h.sim.seconds_per_read = 0.001;
             h.con.call([&] { h.sim.silent_after_codes = h.sim.accepted; });  // the cable comes loose
             h.con.key(UP_KEY);  // a nudge, which the time-out's question stops
         },
         "Not parked: the Steplink stopped answering, so where the telescope points is not known."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        Harness h;
        set_text(h.cal.scope_name, "Dob");
        h.cal.DSA = h.cal.DSAL = 0.01;
        h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
        h.frame.latitude_deg = 40;
        set_clock_to_lst(17.3);
        h.axes.alt_steps = 3500;  // 35 degrees up
        h.frame.is_aligned = c.aligned;
        EventLoop loop([&] { return night_timed_work(h.cal, h.axes, h.frame, h.night); });
        set_input_wait(&loop);
        tracking_set(h.cal, h.axes, h.frame, h.night, true);
        h.con.advance(60);
        h.con.idle(5);  // tracking steps while the menu waits
        c.setup(h, dir);
        h.con.end_input();
        EXPECT_THROW(main_loop(h.cal, h.axes, h.frame, h.night), InputEnded);
        park_before_ending(h.cal, h.axes, h.frame, h.night);
        terminate_program();
        std::string closing = c.closing;
        if (size_t at = closing.find('@'); at != std::string::npos) closing.replace(at, 1, dir.path);
        EXPECT_EQ(h.con.row(1).substr(0, 20), "PROGRAM TERMINATED. ");
        // The closing's lines after the first, broken at blanks.
        std::string rest;
        for (int r = 2; r <= 4; ++r) {
            std::string l = h.con.row(r);
            l.erase(l.find_last_not_of(' ') + 1);
            if (!l.empty()) rest += (rest.empty() ? "" : " ") + l;
        }
        EXPECT_EQ(rest, closing);
        const std::string ini = fs::is_regular_file(dir.ini_path()) ? dir.read("config/vantorix/VX54.INI") : "";
        const bool parked = c.closing[0] == 'P';
        EXPECT_EQ(ini.find("[Scope Dob]\nPARK_TIME=") != std::string::npos, parked) << ini;
        EXPECT_FALSE(tracking_is_on() && c.aligned && parked);
        if (parked) {
            // The counters as tracking's last step left them.
            EXPECT_NE(h.axes.az_steps, 0);
            for (const std::string& key : {"PARK_ALT_STEPS=" + std::to_string(static_cast<long>(h.axes.alt_steps)),
                                           "PARK_AZ_STEPS=" + std::to_string(static_cast<long>(h.axes.az_steps))})
                EXPECT_NE(ini.find(key + "\n"), std::string::npos) << key << "\n" << ini;
            EXPECT_EQ(h.sim.data_lines(), 0);
        }
    }
}

// Tracking runs while any screen waits for a key, and draws nothing: the
// program's wait shows its news only on a screen that carries the panel.
TEST(MainLoop, TrackingDrawsThePanelOnlyWhereThereIsOne) {
    Harness h(false);
    aligned_here(h);
    h.axes.alt_steps = 40 / h.cal.DSAL;
    h.axes.az_steps = 120 / h.cal.DSA;
    // A screen without the panel (the quit question, the star table...),
    // with text where the panel's fields would stand.
    clear_screen();
    for (int row = 18; row <= 21; ++row) {
        move_cursor(row, 1);
        cprint("%s", std::string(79, 'x').c_str());
    }
    tracking_set(h.cal, h.axes, h.frame, h.night, true);
    for (int i = 0; i < 40; ++i) {
        h.clock.advance(0.5);
        while (night_timed_work(h.cal, h.axes, h.frame, h.night) == 0) {
        }
    }
    tracking_set(h.cal, h.axes, h.frame, h.night, false);
    night_timed_work(h.cal, h.axes, h.frame, h.night);
    for (int row = 18; row <= 21; ++row) EXPECT_EQ(h.con.row(row).substr(0, 79), std::string(79, 'x')) << row;

    // The main menu's screen: the Trk field follows at the next wait.
    draw_screen(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.row(21).substr(44, 3), "Off");
    tracking_set(h.cal, h.axes, h.frame, h.night, true);
    night_timed_work(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.row(21).substr(44, 3), "On ");
}

// Why tracking stopped takes row 16 whole: a shorter reason after a longer
// one leaves no end of it standing.
TEST(MainLoop, TrackingsReasonTakesTheWholeRow) {
    Harness h(false);
    aligned_here(h);
    draw_screen(h.cal, h.axes, h.frame, h.night);
    show_main_menu(h.frame, h.night);  // the notice stands on the main menu
    h.axes.alt_steps = 108.48 / h.cal.DSAL;  // past the zenith: the next move is a jump
    h.axes.az_steps = 200 / h.cal.DSA;
    tracking_set(h.cal, h.axes, h.frame, h.night, true);
    h.clock.advance(0.5);
    night_timed_work(h.cal, h.axes, h.frame, h.night);
    const std::string jump = "Tracking stopped: the next move was larger than the sky can have moved.";
    EXPECT_EQ(h.con.row(16).substr(0, jump.size() + 1), jump + " ");
    // Just above the western horizon, setting.
    h.axes.alt_steps = 0.01 / h.cal.DSAL;
    h.axes.az_steps = 270 / h.cal.DSA;
    tracking_set(h.cal, h.axes, h.frame, h.night, true);
    for (int i = 0; i < 200 && tracking_is_on(); ++i) {
        h.clock.advance(0.5);
        while (night_timed_work(h.cal, h.axes, h.frame, h.night) == 0) {
        }
    }
    const std::string set = "Tracking stopped: the object has set below the horizon.";
    EXPECT_EQ(h.con.row(16).substr(0, 79), set + std::string(79 - set.size(), ' '));
}

// A reason for tracking's stop that comes while the slew menu asks for a
// number waits for the main menu: the prompt on row 16 stays as typed.
TEST(MainLoop, TrackingNoticeWaitsForTheMainMenu) {
    Harness h(false);
    aligned_here(h);
    EventLoop loop([&] { return night_timed_work(h.cal, h.axes, h.frame, h.night); });
    set_input_wait(&loop);
    h.axes.alt_steps = 40 / h.cal.DSAL;
    h.axes.az_steps = 120 / h.cal.DSA;
    tracking_set(h.cal, h.axes, h.frame, h.night, true);
    std::string during, after;
    h.con.key('3');
    h.con.line("1");
    h.con.line("60");
    h.con.type("9");
    h.con.call([&] {
        h.axes.alt_steps = 108.48 / h.cal.DSAL;  // the next tick finds a move no tracking needs
        h.axes.az_steps = 200 / h.cal.DSA;
    });
    h.con.advance(1.0);
    h.con.idle(3);
    h.con.call([&] { during = h.con.row(17); });  // the slew menu's fifth choice takes a row
    h.con.line("0");
    h.con.idle(2);  // the main menu again: the notice comes now
    h.con.call([&] { after = h.con.row(16); });
    h.con.keys({'5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night);
    set_input_wait(nullptr);
    EXPECT_EQ(during.substr(0, 32), "Enter azimuth target degrees...9") << during;
    EXPECT_FALSE(tracking_is_on());
    EXPECT_EQ(after.substr(0, 17), "Tracking stopped:") << after;
}

// After the controller's time-out question, R puts the screen back, and
// the panel on it follows the pan again.
TEST(MainLoop, ThePanelFollowsAgainAfterTheControllerIsTriedAgain) {
    Harness h;
    h.cal.DSA = h.cal.DSAL = 0.01;
    h.sim.clock = &h.clock;
    h.sim.seconds_per_read = 0.001;
    std::string alt_after_press, pan_field;
    h.con.type("4");  // the manual pan
    h.con.call([&] { h.sim.silent_after_codes = h.sim.accepted; });  // the cable comes loose
    h.con.key(UP_KEY);
    h.con.call([&] { h.sim.silent_after_codes = -1; });
    h.con.key('r');
    h.con.key(UP_KEY);
    h.con.key(F2_KEY);  // coarse to fine
    h.con.call([&] {
        alt_after_press = h.con.row(20).substr(55, 11);
        pan_field = h.con.row(20).substr(44, 7);
    });
    h.con.key(F1_KEY);
    h.con.type("5");
    h.con.type("y");
    run_main_loop(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(alt_after_press, "Alt:   5.12");
    EXPECT_EQ(pan_field, "Fine   ");
}
