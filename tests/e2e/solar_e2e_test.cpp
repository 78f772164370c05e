// The Sun refused end to end, and a body reached: the real program in tmux,
// aligned on two table stars chosen (with their pans worked out here) so
// that the Sun stands two hours east of the meridian in the mount's frame
// whatever the date the test runs on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "align/reference_stars.h"
#include "protocols/lx200_protocol.h"
#include "sky/bodies.h"
#include "sky/time_scales.h"
#include "sky/transform.h"
#include "support/e2e_steps.h"
#include "support/loopback.h"
#include "support/tmux_driver.h"

namespace {
// Degrees between two places of the horizon's frame.
double apart(const Horizontal& a, const Horizontal& b) {
    const double k = M_PI / 180;
    const double c = std::sin(a.alt_deg * k) * std::sin(b.alt_deg * k) +
                     std::cos(a.alt_deg * k) * std::cos(b.alt_deg * k) * std::cos((a.az_deg - b.az_deg) * k);
    return std::acos(std::fmax(-1.0, std::fmin(1.0, c))) / k;
}

// Coarse presses of 2.56 degrees, then fine ones of 0.08, at 0.01 a step.
void presses(double deg, int& coarse, int& fine) {
    const double a = std::fabs(deg);
    coarse = static_cast<int>(a / 2.56);
    fine = static_cast<int>(std::lround((a - coarse * 2.56) / 0.08));
}

// Aligns at latitude 40 so that the mount's sidereal time is about lst:
// two table stars 25 to 65 degrees high and more than 45 apart, the first
// centred where the counters start, the second reached by the pan their
// places call for.
void align_at_lst(TmuxSession& t, double lst) {
    int first = 0, second = 0;
    Horizontal h1{}, h2{};
    for (int i = 0; i < 20 && !first; ++i) {
        for (int j = 0; j < 20 && !first; ++j) {
            if (i == j) continue;
            const Horizontal a = radec_to_altaz(REFERENCE_STARS[i].ra_hours, REFERENCE_STARS[i].dec_deg, lst, 40);
            const Horizontal b = radec_to_altaz(REFERENCE_STARS[j].ra_hours, REFERENCE_STARS[j].dec_deg, lst, 40);
            const double daz = std::remainder(b.az_deg - a.az_deg, 360.0);
            if (a.alt_deg < 25 || a.alt_deg > 65 || b.alt_deg < 25 || b.alt_deg > 65 || apart(a, b) < 50 ||
                std::fabs(daz) > 150)
                continue;
            first = i + 1;
            second = j + 1;
            h1 = a;
            h2 = b;
        }
    }
    ASSERT_NE(first, 0) << "no pair of table stars up at LST " << lst;
    const double daz = std::remainder(h2.az_deg - h1.az_deg, 360.0), dalt = h2.alt_deg - h1.alt_deg;
    int az_coarse, az_fine, alt_coarse, alt_fine;
    presses(daz, az_coarse, az_fine);
    presses(dalt, alt_coarse, alt_fine);
    t.type("2");
    ASSERT_TRUE(t.wait_for("Hit any key..."));
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("Select reference star, no selection=main menu:"));
    t.line(std::to_string(first));
    ASSERT_TRUE(t.wait_for("Using cursor keys, move to reference star then center it."));
    t.key("F1");
    ASSERT_TRUE(t.wait_for("Select reference star, no selection=main menu:"));
    t.line(std::to_string(second));
    ASSERT_TRUE(t.wait_for("Using cursor keys, move to reference star then center it."));
    const char* az_key = daz > 0 ? "Right" : "Left";
    const char* alt_key = dalt > 0 ? "Up" : "Down";
    if (az_coarse) t.key(az_key, az_coarse);
    if (alt_coarse) t.key(alt_key, alt_coarse);
    t.key("Tab");
    if (az_fine) t.key(az_key, az_fine);
    if (alt_fine) t.key(alt_key, alt_fine);
    const double alt_shown = (dalt > 0 ? 1 : -1) * (alt_coarse * 2.56 + alt_fine * 0.08);
    char want[32];
    std::snprintf(want, sizeof want, "Alt:  %5.2f", alt_shown);
    ASSERT_TRUE(t.wait_for(want, 15)) << want << "\n" << t.screen();
    t.key("F1");
    ASSERT_TRUE(t.wait_for("Hit Ret to commence tracking.", 10)) << t.screen();
    t.key("Enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
}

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
