// The bodies as targets: what refuses one, which planetarium gotos are
// taken as a body, and tracking that follows a body's own motion.
#include <gtest/gtest.h>

#include <cmath>

#include "align/body_goto.h"
#include "align/goto_slew.h"
#include "align/tracking.h"
#include "link/link_server.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/site.h"
#include "sky/time_scales.h"
#include "state/position_feed.h"
#include "support/harness.h"

namespace {
void align_at(Harness& h, double lst) {
    h.cal.DSA = h.cal.DSAL = 0.001;
    h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = 40;
    set_clock_to_lst(lst);
}

Site site_now(const Harness& h) { return observer_site(h.frame, clock_julian_date(), clock_lst_exact(h.frame)); }
}  // namespace

TEST(BodyGoto, RefusedWithWhy) {
    const double jd_2027 = 2461406.5, jd_2019 = 2458484.5, jd_2101 = 2488069.5;
    Site known;
    known.known = true;
    struct Case {
        Body body;
        bool site_known;
        double jd;
        const char* why;  // "" for none
    } cases[] = {
        {Body::moon, false, jd_2027, "the Moon's place depends on where you are: align first"},
        {Body::moon, true, jd_2027, ""},
        {Body::jupiter, false, jd_2027, ""},  // geocentric: parallax under 0.6'
        {Body::sun, false, jd_2027, ""},
        {Body::jupiter, true, jd_2019, "The Sun, the Moon and the planets need the PC's clock set to a date from 2020 to 2100."},
        {Body::moon, true, jd_2101, "The Sun, the Moon and the planets need the PC's clock set to a date from 2020 to 2100."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(body_refusal(c.body, c.site_known ? known : Site{}, c.jd), c.why) << body_name(c.body) << " " << c.jd;
}

// A planetarium's goto near a body is that body: the Moon within 1.5
// degrees (the geocentric Moon a client may send included), a planet
// within 1'.
TEST(BodyGoto, PlanetariumGotosAreTakenAsBodies) {
    struct Case {
        Body near;
        double off_deg;  // north of the body's place
        bool geocentric; // the client sent the geocentric place
        int body;        // the target's, -1: a fixed place
    } cases[] = {
        {Body::jupiter, 0, false, static_cast<int>(Body::jupiter)},
        {Body::jupiter, 0.8 / 60, false, static_cast<int>(Body::jupiter)},
        {Body::jupiter, 2.0 / 60, false, -1},
        {Body::moon, 0, true, static_cast<int>(Body::moon)},
        {Body::moon, 1.2, false, static_cast<int>(Body::moon)},
        {Body::moon, 1.8, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(body_name(c.near)) + " " + std::to_string(c.off_deg));
        Harness h;
        align_at(h, 7);
        const Equatorial e = body_road_place(current_sky_frame(), c.near, c.geocentric ? Site{} : site_now(h));
        LinkRequest r{LinkRequest::GOTO};
        r.ra_hours = e.ra_hours;
        r.dec_deg = e.dec_deg + c.off_deg;
        post_link_request(r);
        const std::optional<Target> t = take_link_requests(h.cal, h.axes, h.frame, h.night);
        ASSERT_TRUE(t.has_value());
        if (c.body < 0) {
            EXPECT_EQ(t->kind, Target::Kind::J2000);
            continue;
        }
        EXPECT_EQ(t->kind, Target::Kind::BODY);
        EXPECT_EQ(t->body, c.body);
        EXPECT_EQ(h.night.shown_object.name, body_name(c.near));
    }
}

// Tracking the Moon follows its place of each moment, not a fixed one nor
// the one of the moment the road's frame was made (up to a minute before,
// half an arcminute of the Moon's motion): all hour each tick puts the
// counters within half a step of where the Moon stands in the middle of
// the tick, and an hour on they stand some half a degree east of the star
// it stood on.
TEST(BodyGoto, TrackingFollowsTheMoonsOwnMotion) {
    Harness h;
    // The Moon on the meridian.
    align_at(h, body_road_place(current_sky_frame(), Body::moon, Site{}).ra_hours);
    Target moon = body_target(Body::moon, clock_julian_date(), site_now(h));
    ASSERT_EQ(check_goto(h.cal, h.axes, h.frame, moon, true).result, SlewResult::DONE);
    goto_target(h.cal, h.axes, h.frame, h.night, moon);
    const double ra0 = moon.ra_hours, dec0 = moon.dec_deg;
    double worst_steps = 0;
    for (int i = 0; i < 7200; ++i) {
        h.clock.advance(TRACK_TICK_S);
        while (tracking_work(h.cal, h.axes, h.frame, h.night) == 0) {
        }
        if (i == 0) continue;  // the first tick catches up the slew
        const double mid = TRACK_TICK_S / 2;
        const double jd = clock_julian_date() + mid / 86400;
        const double lst = clock_lst_exact(h.frame) + mid * SIDEREAL_RATE / 3600;
        const Equatorial e =
            body_road_place(sky_frame(jd, sky_settings()), Body::moon, observer_site(h.frame, jd, lst));
        const Horizontal at = sky_to_mount(e.ra_hours, e.dec_deg, lst, 40);
        const double az_off = std::remainder(at.az_deg - h.cal.DSA * h.axes.az_steps, 360);
        worst_steps = std::fmax(worst_steps, std::fabs(at.alt_deg / h.cal.DSAL - h.axes.alt_steps));
        worst_steps = std::fmax(worst_steps, std::fabs(az_off) / h.cal.DSA);
    }
    ASSERT_TRUE(tracking_is_on());
    EXPECT_LT(worst_steps, 0.55);
    const Equatorial now = body_road_place(current_sky_frame(), Body::moon, site_now(h));
    const Horizontal want = sky_to_mount(now.ra_hours, now.dec_deg, clock_lst_exact(h.frame), 40);
    EXPECT_NEAR(h.cal.DSAL * h.axes.alt_steps, want.alt_deg, 0.003);
    EXPECT_NEAR(std::remainder(h.cal.DSA * h.axes.az_steps - want.az_deg, 360), 0, 0.01);
    const Horizontal star = sky_to_mount(ra0, dec0, clock_lst_exact(h.frame), 40);
    EXPECT_GT(std::hypot(h.cal.DSAL * h.axes.alt_steps - star.alt_deg, h.cal.DSA * h.axes.az_steps - star.az_deg), 0.2);
}

// A goto to the Moon ends on its place of now, also while the road's frame
// in use was made most of a minute before (the Moon has moved half an
// arcminute since).
TEST(BodyGoto, AGotoTakesTheMoonsPlaceOfNow) {
    Harness h(false);
    align_at(h, body_road_place(current_sky_frame(), Body::moon, Site{}).ra_hours + 1);
    const double made = current_sky_frame().jd_utc;
    h.clock.advance(55);
    ASSERT_EQ(current_sky_frame().jd_utc, made);
    goto_target(h.cal, h.axes, h.frame, h.night, body_target(Body::moon, clock_julian_date(), site_now(h)));
    const double jd = clock_julian_date(), lst = clock_lst_exact(h.frame);
    const Equatorial e = body_road_place(sky_frame(jd, sky_settings()), Body::moon, site_now(h));
    const Horizontal want = sky_to_mount(e.ra_hours, e.dec_deg, lst, 40);
    EXPECT_NEAR(h.axes.alt_steps, want.alt_deg / h.cal.DSAL, 1.0);
    EXPECT_NEAR(std::remainder(h.cal.DSA * h.axes.az_steps - want.az_deg, 360) / h.cal.DSA, 0, 1.0);
}

// Whose site the parallax takes: the user's, else the aligned mount
// frame's, else the last alignment's, else none.
TEST(BodyGoto, TheSiteTheParallaxTakes) {
    Harness h;
    EXPECT_FALSE(site_now(h).known);
    h.frame.site_known = 1;
    h.frame.site_latitude_deg = 30;
    h.frame.site_longitude_deg = 20;
    EXPECT_DOUBLE_EQ(site_now(h).latitude_deg, 30);
    align_at(h, 7);
    EXPECT_DOUBLE_EQ(site_now(h).latitude_deg, 40);
    EXPECT_NEAR(site_now(h).longitude_deg, longitude_from_lst(clock_lst_exact(h.frame), clock_julian_date()), 1e-9);
    h.frame.user_site_known = 1;
    h.frame.user_site_latitude_deg = 41;
    h.frame.user_site_longitude_deg = -74;
    EXPECT_DOUBLE_EQ(site_now(h).latitude_deg, 41);
    EXPECT_DOUBLE_EQ(site_now(h).longitude_deg, -74);
}

// What the catalog panel shows of a body: its kind, its size (arcseconds
// under two arcminutes, else arcminutes) with the lit fraction for the
// Moon, Mercury and Venus only, and below the horizon its next rise.
TEST(BodyGoto, ThePanelShowsSizePhaseAndTheNextRise) {
    Site greenwich;
    greenwich.known = true;
    greenwich.latitude_deg = 51.4769;
    const double midnight = 2461577.5;  // 2027-06-21 0h UTC: the Sun down, up at 03:43
    const CatalogObject sun = body_panel(Body::sun, midnight, greenwich);
    EXPECT_EQ(sun.catalog, "Sun");
    EXPECT_EQ(sun.name, "Sun");
    EXPECT_EQ(sun.constellation.back(), '\'');
    EXPECT_EQ(sun.constellation.find("lit"), std::string::npos);
    const double rise = next_rise(Body::sun, midnight, greenwich);
    const int minutes = static_cast<int>(std::lround((rise - midnight) * 1440));
    char want[64];
    std::snprintf(want, sizeof want, "below horizon, rises %02d:%02d UTC", minutes / 60, minutes % 60);
    EXPECT_EQ(sun.description, want);
    EXPECT_EQ(sun.mag_tenths, -267);
    for (Body b : ALL_BODIES) {
        const CatalogObject o = body_panel(b, midnight + 0.5, greenwich);  // noon
        SCOPED_TRACE(body_name(b));
        EXPECT_EQ(o.constellation.find("% lit") != std::string::npos,
                  b == Body::moon || b == Body::mercury || b == Body::venus);
        EXPECT_EQ(o.catalog, b == Body::moon ? "Moon" : b == Body::sun ? "Sun" : "Planet");
        EXPECT_EQ(o.description.empty(), body_up(b, midnight + 0.5, greenwich));
    }
    // No site: geocentric, and nothing said of rising.
    EXPECT_EQ(body_panel(Body::jupiter, midnight, Site{}).description, "");
}
