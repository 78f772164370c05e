// An alignment for end-to-end tests that need the sky at a given sidereal
// time (the Sun, a planet on the meridian whatever the date): two table
// stars up then, with the pans their places call for at 0.01 degree a step.
#pragma once

#include <cmath>
#include <cstdio>

#include "align/reference_stars.h"
#include "sky/transform.h"
#include "support/e2e_steps.h"

// Degrees between two places of the horizon's frame.
inline double horizon_apart(const Horizontal& a, const Horizontal& b) {
    const double k = M_PI / 180;
    const double c = std::sin(a.alt_deg * k) * std::sin(b.alt_deg * k) +
                     std::cos(a.alt_deg * k) * std::cos(b.alt_deg * k) * std::cos((a.az_deg - b.az_deg) * k);
    return std::acos(std::fmax(-1.0, std::fmin(1.0, c))) / k;
}

// Coarse presses of 2.56 degrees, then fine ones of 0.08, at 0.01 a step.
inline void presses(double deg, int& coarse, int& fine) {
    const double a = std::fabs(deg);
    coarse = static_cast<int>(a / 2.56);
    fine = static_cast<int>(std::lround((a - coarse * 2.56) / 0.08));
}

// Aligns at latitude 40 so that the mount's sidereal time is about lst:
// two table stars 25 to 65 degrees high and more than 45 apart, the first
// centred where the counters start, the second reached by the pan their
// places call for.
inline void align_at_lst(TmuxSession& t, double lst) {
    int first = 0, second = 0;
    Horizontal h1{}, h2{};
    for (int i = 0; i < 20 && !first; ++i) {
        for (int j = 0; j < 20 && !first; ++j) {
            if (i == j) continue;
            const Horizontal a = radec_to_altaz(REFERENCE_STARS[i].ra_hours, REFERENCE_STARS[i].dec_deg, lst, 40);
            const Horizontal b = radec_to_altaz(REFERENCE_STARS[j].ra_hours, REFERENCE_STARS[j].dec_deg, lst, 40);
            const double daz = std::remainder(b.az_deg - a.az_deg, 360.0);
            if (a.alt_deg < 25 || a.alt_deg > 65 || b.alt_deg < 25 || b.alt_deg > 65 || horizon_apart(a, b) < 50 ||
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

