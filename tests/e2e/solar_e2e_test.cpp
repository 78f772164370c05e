// The Sun refused end to end, and a body reached: the real program in tmux,
// aligned on two table stars chosen (with their pans worked out here) so
// that the Sun stands two hours east of the meridian in the mount's frame
// whatever the date the test runs on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "protocols/lx200_protocol.h"
#include "sky/bodies.h"
#include "sky/time_scales.h"
#include "support/e2e_align.h"
#include "support/e2e_steps.h"
#include "support/loopback.h"
#include "support/tmux_driver.h"

namespace {
std::string hm(double v) {
    const double a = std::fabs(v);
    int h = static_cast<int>(a), m = static_cast<int>(std::lround((a - h) * 60));
    if (m == 60) ++h, m = 0;
    return (v < 0 ? "-" : "") + std::to_string(h) + "," + std::to_string(m);
}
}  // namespace

TEST(SolarE2E, TheSunIsRefusedAtEveryEntryButTheConfirmedDirectGoto) {
    TmuxSession t;
    const int lx = free_port();
    t.set_settings("[Link]\nADDRESS=127.0.0.1\nLX200_PORT=" + std::to_string(lx) + "\nSTELLARIUM_PORT=0\n");
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    const double jd = clock_julian_date();
    ASSERT_TRUE(sky_date_usable(jd));
    const BodyPlace sun = body_place(Body::sun, jd, Site{});
    ASSERT_NO_FATAL_FAILURE(align_at_lst(t, std::fmod(sun.ra_hours - 2 + 24, 24)));

    // The LX200 goto over TCP: a bare 1.
    {
        Lx200Socket q(lx);
        ASSERT_TRUE(q.ok());
        EXPECT_EQ(q.ask(":Sr" + format_lx200_ra(sun.ra_hours, true)), "1");
        std::string dec = format_lx200_dec(sun.dec_deg, true);
        EXPECT_EQ(q.ask(":Sd" + dec), "1");
        EXPECT_EQ(q.ask(":MS#"), "1");  // no '#' follows: read until the socket's time-out
    }
    EXPECT_TRUE(t.wait_for("A planetarium's goto within 15 degrees of the Sun was refused.", 5)) << t.screen();
    // The slew menu's RA/Dec at the Sun (J2000 within a few arcminutes).
    t.type("3");
    ASSERT_TRUE(t.wait_for("Enter selection..."));
    t.line("2");
    ASSERT_TRUE(t.wait_for("Enter Ra (H,M):"));
    t.line(hm(sun.ra_hours));
    ASSERT_TRUE(t.wait_for("Enter Dec (D,M):"));
    t.line(" " + hm(sun.dec_deg));  // a blank first: tmux takes a leading - for an option
    t.type("x");  // the next key starts the slew
    ASSERT_TRUE(t.wait_for("No goto: that is within 15 degrees of the Sun", 10)) << t.screen();
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    // The search lists the Sun, and its goto is the Sun's guard's to refuse.
    t.type("/");
    ASSERT_TRUE(t.wait_for("Find:"));
    t.line("sun");
    ASSERT_TRUE(t.wait_for("Number to go to (Enter: 1, Esc: main menu):"));
    EXPECT_NE(t.screen().find(" 1 Sun                                 Sun"), std::string::npos) << t.screen();
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("No goto: that is within 15 degrees of the Sun", 10)) << t.screen();
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    // The direct goto without the whole word.
    t.type("s");
    ASSERT_TRUE(t.wait_for("Direct Goto"));
    t.line("un");
    ASSERT_TRUE(t.wait_for("Type filter to go to the Sun:"));
    t.line("y");
    ASSERT_TRUE(t.wait_for("No goto to the Sun - Hit Enter."));
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    EXPECT_EQ(t.screen().find("SUN"), std::string::npos);
    // With it: the telescope goes there, and the panel says so.
    t.type("s");
    ASSERT_TRUE(t.wait_for("Direct Goto"));
    t.line("un");
    ASSERT_TRUE(t.wait_for("Type filter to go to the Sun:"));
    t.line("FILTER");
    ASSERT_TRUE(t.wait_for("Nam: Sun", 20)) << t.screen();
    EXPECT_TRUE(t.wait_for("SUN", 5));
    EXPECT_EQ(t.row(17).substr(37, 3), "SUN") << t.screen();
    EXPECT_TRUE(t.program_running());
}
