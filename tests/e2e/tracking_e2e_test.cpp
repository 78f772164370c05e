// Tracking in the real program: after the alignment the panel's RA and Dec
// stay on the star while Alt and Az follow the sky; t turns it off, and the
// RA then drifts as the sky turns; a goto turns it on again.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/e2e_steps.h"

namespace {
struct Panel {
    std::string ra, dec, alt, az, trk;
};

Panel read_panel(const TmuxSession& t) {
    const std::string s = t.screen();
    Panel p;
    std::smatch m;
    if (std::regex_search(s, m, std::regex("Ra: +(\\d+, *\\d+)"))) p.ra = m[1];
    if (std::regex_search(s, m, std::regex("Dec: ([+-]?\\d+, *-?\\d+)"))) p.dec = m[1];
    if (std::regex_search(s, m, std::regex("Alt: +(-?\\d+\\.\\d\\d)"))) p.alt = m[1];
    if (std::regex_search(s, m, std::regex("Az: +(\\d+\\.\\d\\d)"))) p.az = m[1];
    if (std::regex_search(s, m, std::regex("Trk: (On|Off|Lag)"))) p.trk = m[1];
    return p;
}
}  // namespace

TEST(TrackingE2E, HoldsTheStarThenDriftsWhenTurnedOff) {
    TmuxSession t;
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    EXPECT_EQ(read_panel(t).trk, "Off");
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    const Panel start = read_panel(t);
    EXPECT_EQ(start.trk, "On");
    ASSERT_FALSE(start.ra.empty());

    // Two minutes on Arcturus.
    bool alt_moved = false, az_moved = false;
    for (int i = 0; i < 12; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const Panel p = read_panel(t);
        EXPECT_EQ(p.ra, start.ra) << "after " << (i + 1) * 10 << " s";
        EXPECT_EQ(p.dec, start.dec) << "after " << (i + 1) * 10 << " s";
        EXPECT_EQ(p.trk, "On");
        alt_moved = alt_moved || p.alt != start.alt;
        az_moved = az_moved || p.az != start.az;
    }
    EXPECT_TRUE(alt_moved);
    EXPECT_TRUE(az_moved);

    // Off: the telescope stands still and the sky moves past it.
    t.type("t");
    ASSERT_TRUE(t.wait_for("Trk: Off"));
    const Panel off = read_panel(t);
    EXPECT_TRUE(t.wait_gone("Ra: " + std::string(start.ra.size() < 6 ? 6 - start.ra.size() : 0, ' ') + off.ra, 75))
        << "the right ascension did not drift: " << t.screen();
    const Panel later = read_panel(t);
    EXPECT_EQ(later.alt, off.alt);
    EXPECT_EQ(later.az, off.az);

    // A goto turns it on again.
    t.line("m13");
    ASSERT_TRUE(t.wait_for("Hercules", 10));
    EXPECT_TRUE(t.wait_for("Trk: On"));
}
