// The Sun's guard at every entry: a goto (the direct goto's target, the
// slew menu's), the LX200 goto over TCP and the pseudo-terminal, the
// Stellarium goto, a pan that would end near it, and a sync (taken, with a
// warning), for places at and around the 15 degree circle; and the way of
// a slew past the Sun, as the engine drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "align/goto_slew.h"
#include "align/sun_path.h"
#include "align/sun_watch.h"
#include "drive/mount_limits.h"
#include "link/link_server.h"
#include "protocols/lx200_protocol.h"
#include "sky/bodies.h"
#include "sky/lst_clock.h"
#include "sky/site.h"
#include "sky/sun_guard.h"
#include "sky/time_scales.h"
#include "state/position_feed.h"
#include "support/harness.h"

namespace {
// Aligned at latitude 40 with the Sun on the meridian (the harness's
// 2027-01-01 21:00 UTC): it stands some 27 degrees high in the south.
struct SunUp {
    Harness h;
    double sun_ra = 0, sun_dec = 0;  // the road's J2000 place
    SunUp() {
        h.cal.DSA = h.cal.DSAL = 0.01;
        h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
        h.frame.is_aligned = 1;
        h.frame.latitude_deg = 40;
        Site geo;
        const Equatorial e = body_road_place(current_sky_frame(), Body::sun, geo);
        set_clock_to_lst(e.ra_hours);
        const Equatorial s = body_road_place(current_sky_frame(), Body::sun,
                                             observer_site(h.frame, clock_julian_date(), clock_lst_exact(h.frame)));
        sun_ra = s.ra_hours;
        sun_dec = s.dec_deg;
    }
    // A place `deg` north of the Sun, on its hour circle.
    double dec_at(double deg) const { return sun_dec + deg; }

    Lx200Now link_now() const {
        Lx200Now n;
        n.aligned = true;
        n.latitude_deg = h.frame.latitude_deg;
        n.lst_hours = clock_lst_exact(h.frame);
        n.frame = date_frame(clock_julian_date());
        Site site;
        site.known = true;
        site.latitude_deg = 40;
        site.longitude_deg = longitude_from_lst(n.lst_hours, clock_julian_date());
        n.sun = sun_on_mount(n.frame.road, n.lst_hours, 40, site);
        return n;
    }
    std::string lx200_goto(double ra, double dec, bool serial) const {
        Lx200Session s;
        s.serial = serial;
        const Lx200Now n = link_now();
        double rd, dd;
        j2000_to_date(n.frame, ra, dec, rd, dd);
        std::optional<LinkRequest> r;
        lx200_reply(s, "Sr" + format_lx200_ra(rd, true).substr(0, 8), n, r);
        std::string d = format_lx200_dec(dd, true);
        lx200_reply(s, "Sd" + d.substr(0, d.size() - 1), n, r);
        return lx200_reply(s, "MS", n, r);
    }
};
}  // namespace

TEST(SunGuard, RefusedAtEveryEntryWithinTheCircle) {
    struct Case {
        double from_sun_deg;  // north along the Sun's hour circle
        bool refused;
    } cases[] = {{0, true}, {5, true}, {14.8, true}, {15.2, false}, {25, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from_sun_deg);
        SunUp f;
        const double dec = f.dec_at(c.from_sun_deg);
        // A goto: the direct goto's and the slew menu's targets alike.
        EXPECT_EQ(check_goto(f.h.cal, f.h.axes, f.h.frame, Target::j2000(f.sun_ra, dec), true).result == SlewResult::NEAR_SUN, c.refused);
        // The Sun confirmed with the word is not refused.
        Target sun = Target::j2000(f.sun_ra, f.sun_dec);
        sun.sun_confirmed = true;
        EXPECT_EQ(check_goto(f.h.cal, f.h.axes, f.h.frame, sun, true).result, SlewResult::DONE);
        // LX200: a bare 1 over TCP, 1Sun# on the pseudo-terminal.
        EXPECT_EQ(f.lx200_goto(f.sun_ra, dec, false), c.refused ? "1" : "0");
        EXPECT_EQ(f.lx200_goto(f.sun_ra, dec, true), c.refused ? "1Sun#" : "0");
        // Stellarium's goto goes through the same judgement on the link thread.
        EXPECT_EQ(goto_near_sun(f.link_now(), f.sun_ra, dec), c.refused);
    }
}

TEST(SunGuard, APanStopsAtTheCircleUnlessTheFilterWasConfirmed) {
    SunUp f;
    const Horizontal sun = sky_to_mount(f.sun_ra, f.sun_dec, clock_lst_exact(f.h.frame), 40);
    // 16 degrees above the Sun, in the same azimuth.
    f.h.axes.alt_steps = (sun.alt_deg + 16) / f.h.cal.DSAL;
    f.h.axes.az_steps = sun.az_deg / f.h.cal.DSA;
    EXPECT_EQ(sun_move_limit(f.h.cal, f.h.axes, f.h.frame, -2 / f.h.cal.DSAL, 0), Limit::sun);  // down to 14 degrees from it
    EXPECT_EQ(sun_move_limit(f.h.cal, f.h.axes, f.h.frame, -0.5 / f.h.cal.DSAL, 0), Limit::none);
    EXPECT_EQ(sun_move_limit(f.h.cal, f.h.axes, f.h.frame, +2 / f.h.cal.DSAL, 0), Limit::none);
    // Inside the circle a move away is free, a move nearer is not.
    f.h.axes.alt_steps = (sun.alt_deg + 10) / f.h.cal.DSAL;
    EXPECT_EQ(sun_move_limit(f.h.cal, f.h.axes, f.h.frame, +1 / f.h.cal.DSAL, 0), Limit::none);
    EXPECT_EQ(sun_move_limit(f.h.cal, f.h.axes, f.h.frame, -1 / f.h.cal.DSAL, 0), Limit::sun);
    EXPECT_EQ(sun_move_limit(f.h.cal, f.h.axes, f.h.frame, 0, 3 / f.h.cal.DSA), Limit::none);  // across: no nearer
    set_sun_filter_confirmed(true);
    EXPECT_EQ(sun_move_limit(f.h.cal, f.h.axes, f.h.frame, -1 / f.h.cal.DSAL, 0), Limit::none);
    // Not aligned: the counters do not know the sky, nothing is guarded.
    set_sun_filter_confirmed(false);
    f.h.frame.is_aligned = 0;
    EXPECT_EQ(sun_move_limit(f.h.cal, f.h.axes, f.h.frame, -1 / f.h.cal.DSAL, 0), Limit::none);
}

TEST(SunGuard, ASyncOnTheSunIsTakenWithAWarning) {
    SunUp f;
    LinkRequest r{LinkRequest::SYNC};
    r.ra_hours = f.sun_ra;
    r.dec_deg = f.sun_dec;
    post_link_request(r);
    EXPECT_FALSE(take_link_requests(f.h.cal, f.h.axes, f.h.frame, f.h.night).has_value());
    const Horizontal sun = sky_to_mount(f.sun_ra, f.sun_dec, clock_lst_exact(f.h.frame), 40);
    EXPECT_NEAR(f.h.cal.DSAL * f.h.axes.alt_steps, sun.alt_deg, 0.02);
    EXPECT_EQ(f.h.con.beeps, 1);
}

// The way a slew is driven: the coarse pulses of both axes in turn, so a
// slew whose ends are far from the Sun may pass it, and one that starts on
// it (the filter fitted) counts only if it comes back in.
TEST(SunGuard, TheWayOfASlewAsTheEngineDrivesIt) {
    SunOnMount sun;
    sun.guarding = true;
    sun.alt_deg = 30;
    sun.az_deg = 180;
    struct Case {
        const char* what;
        double alt0, az0, alt1, az1;
        bool near;
    } cases[] = {
        {"far from it all the way", 60, 90, 60, 100, false},
        {"both axes at once: up the diagonal", 10, 160, 50, 200, true},
        {"azimuth under the Sun, altitude far", 70, 150, 70, 210, false},
        // The great circle passes 19 degrees from the Sun; the driven way
        // turns both axes to (28, 168), then the altitude alone.
        {"the driven way, not the great circle", 10, 150, 50, 170, true},
        {"across it low", 25, 150, 25, 210, true},
        {"from the Sun outwards", 30, 180, 70, 180, false},
        {"the guard not in force", 25, 150, 25, 210, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SunOnMount s = sun;
        s.guarding = std::string(c.what) != "the guard not in force";
        const SlewStart at{c.alt0 / 0.01, c.az0 / 0.01, true, true, 0.01, 0.01, 36000};
        const SlewPlan plan = plan_slew(c.alt1, c.az1, at);
        EXPECT_EQ(path_near_sun(plan, c.alt0, c.az0, 0.01, 0.01, s), c.near);
    }
}

// The SUN cell and the beeps: the cell drawn when the state changes or the
// panel is a new one; without the panel a beep as the telescope comes in
// and every 10 s while it stays.
TEST(SunGuard, TheWatchDrawsTheCellOrBeepsEveryTenSeconds) {
    struct Step {
        double t;
        bool near, panel;
        unsigned long clears;
        bool draw, beep;
    } steps[] = {
        {0, false, true, 1, true, false},   // the first look draws the blank cell
        {1, false, true, 1, false, false},
        {2, true, true, 1, true, false},    // in: SUN
        {3, true, true, 1, false, false},
        {4, true, true, 2, true, false},    // a new panel: drawn again
        {5, true, false, 3, false, true},   // a dialogue: a beep at once
        {9, true, false, 3, false, false},
        {15, true, false, 3, false, true},  // ten seconds on
        {16, false, false, 3, false, false},
        {17, true, false, 3, false, true},  // out and in again: at once
        {18, false, true, 4, true, false},
    };
    SunWatch w;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        const SunWatchStep r = sun_watch_step(w, s.near, s.panel, s.clears, s.t);
        EXPECT_EQ(r.draw, s.draw);
        EXPECT_EQ(r.beep, s.beep);
    }
}

// A goto the link refused within the circle is heard at the telescope: the
// LX200 answer leaves a refusal for the main thread, which beeps once and
// slews nowhere.
TEST(SunGuard, ALinkRefusalIsToldAtTheTelescope) {
    SunUp f;
    Lx200Session s;
    const Lx200Now n = f.link_now();
    double rd, dd;
    j2000_to_date(n.frame, f.sun_ra, f.sun_dec, rd, dd);
    std::optional<LinkRequest> r;
    lx200_reply(s, "Sr" + format_lx200_ra(rd, true).substr(0, 8), n, r);
    const std::string d = format_lx200_dec(dd, true);
    lx200_reply(s, "Sd" + d.substr(0, d.size() - 1), n, r);
    r.reset();
    EXPECT_EQ(lx200_reply(s, "MS", n, r), "1");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, LinkRequest::REFUSED_NEAR_SUN);
    post_link_request(*r);
    EXPECT_FALSE(take_link_requests(f.h.cal, f.h.axes, f.h.frame, f.h.night).has_value());
    EXPECT_EQ(f.h.con.beeps, 1);
}
