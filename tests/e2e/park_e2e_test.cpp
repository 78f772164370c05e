// Park and resume on the real program: a night aligns and parks; the next
// start resumes aligned and a goto lands where the first night's would
// have; a third start, after the telescope was moved on the second night
// and not parked again, is not resumed. The program's clock is the
// machine's own UTC clock, so the nights follow each other by seconds and
// the checks allow for how far the sky turns meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <string>

#include "support/e2e_steps.h"

namespace {
struct Panel {
    double alt = NAN, az = NAN, lat = NAN;
    double lst_s = NAN;  // seconds of the sidereal day
    double at_s = 0;     // the machine's clock when read
};

double now_s() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Panel read_panel(const TmuxSession& t) {
    Panel p;
    p.at_s = now_s();
    const std::string s = t.screen();
    std::smatch m;
    if (std::regex_search(s, m, std::regex("Alt: +(-?\\d+\\.\\d\\d)"))) p.alt = std::stod(m[1]);
    if (std::regex_search(s, m, std::regex("Az: +(-?\\d+\\.\\d\\d)"))) p.az = std::stod(m[1]);
    if (std::regex_search(s, m, std::regex("Lat: ?(-?\\d+\\.\\d\\d)"))) p.lat = std::stod(m[1]);
    if (std::regex_search(s, m, std::regex("LST: (\\d\\d):(\\d\\d):(\\d\\d)")))
        p.lst_s = std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
    return p;
}

// A goto to M31 from the aligned main menu, waited out.
void goto_m31(TmuxSession& t) {
    t.line("m31");
    ASSERT_TRUE(t.log_shows("SLEWING"));
    ASSERT_TRUE(t.wait_for("Andromeda", 10)) << t.screen();
    ASSERT_TRUE(t.wait_for("Trk: On", 10)) << t.screen();
    ASSERT_TRUE(t.wait_for("Enter Selection (or cat# to slew):", 10)) << t.screen();
}

// Up to the question a parked scope's start asks.
void start_on_e2e(TmuxSession& t) {
    t.start(VANTORIX_BINARY);
    ASSERT_TRUE(t.wait_for("Type name of scope"));
    t.line("e2e");
    ASSERT_TRUE(t.wait_for("No comm-link to Steplink found"));
    t.key("Enter");
}

// The sky turns by at most 15 degrees an hour on either axis at M31's
// altitude here (its azimuth changes faster near the zenith, which it is
// far from); the panel shows hundredths.
double drift_allowance(double seconds) { return 0.03 + 2 * 15.0 / 3600 * seconds; }
}  // namespace

TEST(ParkE2E, ANightParksTheNextResumesAndAThirdAfterAMoveDoesNot) {
    // Night one: align, goto, park.
    TmuxSession t1;
    t1.write_file("E2E.CAL", E2E_CAL);
    t1.start(VANTORIX_BINARY);
    ASSERT_NO_FATAL_FAILURE(to_main_menu(t1, "e2e", false));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t1));
    EXPECT_NE(t1.settings().find("[Scope e2e]\nLATITUDE="), std::string::npos) << t1.settings();
    ASSERT_NO_FATAL_FAILURE(goto_m31(t1));
    const Panel parked = read_panel(t1);  // tracking holds M31 from here to the park
    t1.type("5");
    ASSERT_TRUE(t1.wait_for("Quit program - sure? (y/n)   p: park, keep the alignment for the next start"));
    t1.type("p");
    ASSERT_EQ(t1.exit_status(5).value_or(-1), 0);
    ASSERT_TRUE(t1.wait_for("Parked: leave the telescope as it stands"));
    const std::string ini = t1.settings();
    ASSERT_NE(ini.find("PARK_TIME="), std::string::npos) << ini;
    ASSERT_FALSE(std::isnan(parked.alt) || std::isnan(parked.lst_s)) << t1.screen();

    // Night two, in a folder of its own with night one's files: resumed.
    TmuxSession t2;
    t2.write_file("E2E.CAL", E2E_CAL);
    t2.set_settings(ini);
    ASSERT_NO_FATAL_FAILURE(start_on_e2e(t2));
    ASSERT_TRUE(t2.wait_for("Has the telescope stayed exactly where it was parked")) << t2.screen();
    t2.type("y");
    ASSERT_TRUE(t2.wait_for("must be right to a few")) << t2.screen();
    t2.key("Enter");
    ASSERT_TRUE(t2.wait_for("Enter Selection (or cat# to slew):")) << t2.screen();
    ASSERT_TRUE(t2.wait_for("Trk: On"));
    EXPECT_EQ(t2.settings().find("PARK_TIME="), std::string::npos) << "a park is used once";
    {
        // Where night one left it, the sidereal clock on by the time between.
        const Panel p = read_panel(t2);
        const double gap = p.at_s - parked.at_s;
        EXPECT_NEAR(p.lat, parked.lat, 0.001);
        EXPECT_NEAR(p.alt, parked.alt, drift_allowance(gap));
        EXPECT_NEAR(std::remainder(p.az - parked.az, 360.0), 0, drift_allowance(gap));
        const double lst_gap = std::remainder(p.lst_s - parked.lst_s, 86400.0);
        EXPECT_NEAR(lst_gap, gap * 1.0027379, 2.5) << "the sidereal clock";
    }
    // A goto to the same object lands where night one's would have now:
    // where its goto put the counters, moved on with the sky.
    ASSERT_NO_FATAL_FAILURE(goto_m31(t2));
    {
        const Panel p = read_panel(t2);
        const double gap = p.at_s - parked.at_s;
        EXPECT_NEAR(p.alt, parked.alt, drift_allowance(gap));
        EXPECT_NEAR(std::remainder(p.az - parked.az, 360.0), 0, drift_allowance(gap));
    }
    // The telescope is moved by hand (a counted pan), and the night ends
    // without a park.
    t2.type("4");
    ASSERT_TRUE(t2.wait_for("F2 to change Pan size.")) << t2.screen();
    t2.key("Right", 5);
    t2.key("F1");
    ASSERT_TRUE(t2.wait_for("Enter Selection (or cat# to slew):")) << t2.screen();
    t2.type("5");
    ASSERT_TRUE(t2.wait_for("Quit program - sure? (y/n)"));
    t2.type("y");
    ASSERT_EQ(t2.exit_status(5).value_or(-1), 0);

    // Night three: no park to resume, not aligned.
    TmuxSession t3;
    t3.write_file("E2E.CAL", E2E_CAL);
    t3.set_settings(t2.settings());
    ASSERT_NO_FATAL_FAILURE(start_on_e2e(t3));
    ASSERT_TRUE(t3.wait_for("**** MAIN MENU ****")) << t3.screen();
    EXPECT_EQ(t3.screen().find("parked"), std::string::npos);
    EXPECT_EQ(t3.screen().find("Trk: On"), std::string::npos) << t3.screen();
    {
        // The panel of a scope not aligned: no latitude, the counters at zero.
        const Panel p = read_panel(t3);
        EXPECT_TRUE(std::isnan(p.lat)) << t3.screen();
        EXPECT_EQ(p.alt, 0);
        EXPECT_EQ(p.az, 0);
    }
    // The site stays known: the star table shows its advice.
    t3.type("2");
    ASSERT_TRUE(t3.wait_for("Hit any key..."));
    t3.key("Enter");
    ASSERT_TRUE(t3.wait_for("Select reference star, no selection=main menu:"));
    EXPECT_NE(t3.screen().find("Now: alt dir"), std::string::npos) << t3.screen();
}
