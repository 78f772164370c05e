// Tracking: what it sends while the program waits, where the telescope then
// points, and where it stops and pauses.
#include <cmath>
#include <set>
#include <string>

#include "align/goto_slew.h"
#include "align/tracking.h"
#include "drive/motion_queue.h"
#include "drive/mount_limits.h"
#include "drive/port_link.h"
#include "sky/pointing.h"
#include "sky/transform.h"
#include "shell/event_loop.h"
#include "support/harness.h"

namespace {
constexpr double DSAL = 0.00107, DSA = 0.00131;  // a real mount's degrees per step
constexpr int ALT_SLACK = 37, AZ_SLACK = 52;

// Aligned at latitude 40 with the clock at lst; the simulated controller's
// axes have the program's scales and slack, so its angles are the truth.
void aligned_mount(Harness& h, double lst) {
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = 40;
    h.cal.DSA = DSA;
    h.cal.DSAL = DSAL;
    h.cal.az_steps_per_rev = steps_per_rev_for(DSA);
    h.cal.alt_backlash = ALT_SLACK;
    h.cal.az_backlash = AZ_SLACK;
    set_clock_to_lst(lst);
    h.sim.alt.deg_per_step = DSAL;
    h.sim.az.deg_per_step = DSA;
    h.sim.alt.backlash = ALT_SLACK;
    h.sim.az.backlash = AZ_SLACK;
}

// Where the target stands in the counters' steps, now or `ahead` seconds on.
void target_steps(Harness& h, double ra, double dec, double& alt, double& az, double ahead = 0) {
    const double lst = clock_lst_exact(h.frame) + ahead * SIDEREAL_RATE / 3600;
    const Horizontal t = sky_to_mount(ra, dec, lst, h.frame.latitude_deg);
    alt = t.alt_deg / DSAL;
    az = t.az_deg / DSA;
}

// Runs the ticks of `seconds`, half a second at a time, as the waits of the
// keyboard would.
template <typename Each>
void track_for(Harness& h, double seconds, Each each) {
    for (double t = 0; t < seconds; t += 0.5) {
        h.clock.advance(0.5);
        while (tracking_work(h.cal, h.axes, h.frame, h.night) == 0) {
        }
        each();
    }
}
}  // namespace

TEST(Tracking, TenMinutesAcrossTheMeridian) {
    Harness h;
    aligned_mount(h, 6);
    // Culminates five minutes from now, 20 degrees south of the zenith.
    const double ra = 6 + 5 / 60.0, dec = 20;
    SteplinkSim::place(h.sim.alt, 0);
    SteplinkSim::place(h.sim.az, 0);
    h.axes.alt_steps = h.axes.az_steps = 0;
    h.night.ra_hours = ra;
    h.night.dec_deg = dec;
    goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    ASSERT_EQ(h.night.tracking, 1);
    h.take_codes();
    const uint8_t flag_at_start = h.axes.alt_dir_flag;
    int flag_changes = 0;
    uint8_t flag = flag_at_start;
    double worst = 0;
    track_for(h, 600, [&] {
        // A tick aims at the middle of the half second it opens.
        double alt, az;
        target_steps(h, ra, dec, alt, az, TRACK_TICK_S / 2);
        worst = std::fmax(worst, std::fabs(h.axes.alt_steps - alt));
        worst = std::fmax(worst, std::fabs(std::remainder(h.axes.az_steps - az, h.cal.az_steps_per_rev)));
        // The telescope itself is where the counters say.
        EXPECT_NEAR(h.sim.alt.angle(), DSAL * h.axes.alt_steps, DSAL * 0.5);
        if (h.axes.alt_dir_flag != flag) {
            ++flag_changes;
            flag = h.axes.alt_dir_flag;
        }
    });
    EXPECT_LT(worst, 0.55) << "the counters stay within half a step of the target";
    EXPECT_EQ(flag_at_start, 1);
    EXPECT_EQ(flag_changes, 1) << "one reversal at the meridian";
    // Only fine size, direction codes and single pulses; the azimuth runs
    // clockwise through south all along. The take-up ends by sending the
    // pan size (coarse here), and fine size follows it at once.
    const std::vector<int>& sent = h.sim.codes;
    for (size_t i = 0; i < sent.size(); ++i) {
        const int c = sent[i];
        if (c == COARSE) {
            EXPECT_TRUE(i + 1 < sent.size() && sent[i + 1] == FINE) << "a coarse pulse could follow at " << i;
            continue;
        }
        EXPECT_TRUE(c == FINE || c == ALT_UP || c == ALT_DOWN || c == AZ_CW || c == ALT_PULSE || c == AZ_PULSE) << c;
    }
    // The reversal took up the slack once: the gear's output is where the
    // counters say, to the step, on both axes.
    EXPECT_NEAR(h.sim.az.angle(), DSA * h.axes.az_steps, DSA * 0.5);
    EXPECT_EQ(queued_codes(), 0u);
}

TEST(Tracking, FollowsWhereTheUserMoved) {
    Harness h(false);
    aligned_mount(h, 6);
    h.axes.alt_steps = 40 / DSAL;
    h.axes.az_steps = 120 / DSA;
    tracking_set(h.cal, h.axes, h.frame, h.night, true);
    ASSERT_TRUE(tracking_is_on());
    track_for(h, 10, [] {});
    // The user pans 256 steps up: at its next tick tracking takes the point
    // the telescope then points at, and holds it.
    h.axes.alt_steps += 256;
    h.clock.advance(0.5);
    const Equatorial there = mount_to_sky(DSAL * h.axes.alt_steps, DSA * h.axes.az_steps, clock_lst_exact(h.frame), 40);
    while (tracking_work(h.cal, h.axes, h.frame, h.night) == 0) {
    }
    EXPECT_NEAR(save_tracking().ra_hours, there.ra_hours, 1e-9);
    EXPECT_NEAR(save_tracking().dec_deg, there.dec_deg, 1e-9);
    track_for(h, 60, [] {});
    double alt, az;
    target_steps(h, there.ra_hours, there.dec_deg, alt, az);
    EXPECT_NEAR(h.axes.alt_steps, alt, 1.0);
    EXPECT_NEAR(h.axes.az_steps, az, 1.0);
}

TEST(Tracking, StopsWhenTheTargetSets) {
    Harness h(false);
    aligned_mount(h, 6);
    // Just above the western horizon, setting.
    const Equatorial e = mount_to_sky(0.05, 270, clock_lst_exact(h.frame), 40);
    h.axes.alt_steps = 0.05 / DSAL;
    h.axes.az_steps = 270 / DSA;
    tracking_follow(h.cal, h.axes, h.frame, h.night, e.ra_hours, e.dec_deg);
    track_for(h, 120, [] {});
    EXPECT_FALSE(tracking_is_on());
    EXPECT_EQ(h.night.tracking, 0);
    EXPECT_EQ(h.con.beeps, 1);
    // Tracking itself draws nothing: it tells why it stopped, once.
    EXPECT_EQ(h.con.transcript, "");
    const TrackingNews n = take_tracking_news();
    EXPECT_TRUE(n.state_changed);
    ASSERT_NE(n.notice, nullptr);
    EXPECT_STREQ(n.notice, "Tracking stopped: the object has set below the horizon.");
    EXPECT_EQ(take_tracking_news().notice, nullptr);
}

TEST(Tracking, RunsWhileAReadWaitsAndPausesWhenAsked) {
    Harness h(false);
    aligned_mount(h, 6);
    h.axes.alt_steps = 40 / DSAL;
    h.axes.az_steps = 120 / DSA;
    EventLoop loop([&] { return tracking_work(h.cal, h.axes, h.frame, h.night); });
    set_input_wait(&loop);
    h.con.max_empty_polls = 100000;
    tracking_set(h.cal, h.axes, h.frame, h.night, true);
    const double az0 = h.axes.az_steps;
    h.con.idle(240);  // two minutes of half-second waits
    h.con.line("");
    wait_return();
    EXPECT_GT(std::fabs(h.axes.az_steps - az0), 100) << "the counters followed the sky while Return was awaited";
    {
        const TrackingPause pause(h.cal, h.axes, h.frame);
        const double az1 = h.axes.az_steps;
        h.con.idle(240);
        h.con.line("");
        wait_return();
        EXPECT_EQ(h.axes.az_steps, az1);
    }
    // Losing the alignment stops it.
    h.frame.is_aligned = 0;
    h.con.idle(4);
    h.con.line("");
    wait_return();
    EXPECT_FALSE(tracking_is_on());
}

// A tick that finds more to go than the sky can have turned since the
// counters last stood on the point (and a degree more) stops tracking
// without moving: counters past the zenith, where a planetarium's arrow
// button once drove them, gave a jump of tens of degrees.
TEST(Tracking, StopsAtAMoveNoTrackingNeeds) {
    struct Case {
        const char* what;
        double alt, az;          // the counters (degrees)
        double to_alt, to_az;    // the point followed, where it stands now; NAN: taken from the counters
        double paused_s;         // a pause (the calibrations) before tracking goes on
        bool stops;
    } cases[] = {
        {"the counters past the zenith", 108.48, 200, NAN, NAN, 0, true},
        {"a degree and a half away", 40, 120, 41.5, 120, 0, true},
        {"three degrees away in azimuth", 40, 120, 40, 123, 0, true},
        {"half a degree away", 40, 120, 40.5, 120.5, 0, false},
        {"ten minutes paused: the sky turned 2.5 degrees", 40, 120, 40, 120, 600, false},
        {"near the zenith, a quarter turn of azimuth behind", 89.9, 0, 89.9, 90, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(false);
        aligned_mount(h, 6);
        h.axes.alt_steps = std::round(c.alt / DSAL);
        h.axes.az_steps = std::round(c.az / DSA);
        if (std::isnan(c.to_alt)) {
            tracking_set(h.cal, h.axes, h.frame, h.night, true);
        } else {
            const Equatorial e = mount_to_sky(c.to_alt, c.to_az, clock_lst_exact(h.frame), 40);
            tracking_follow(h.cal, h.axes, h.frame, h.night, e.ra_hours, e.dec_deg);
        }
        if (c.paused_s > 0) {
            const TrackingPause pause(h.cal, h.axes, h.frame);
            h.clock.advance(c.paused_s);
        }
        const double alt0 = h.axes.alt_steps, az0 = h.axes.az_steps;
        track_for(h, 60, [] {});
        EXPECT_EQ(tracking_is_on(), !c.stops);
        EXPECT_EQ(h.con.beeps, c.stops ? 1 : 0);
        const TrackingNews n = take_tracking_news();
        if (c.stops) {
            ASSERT_NE(n.notice, nullptr);
            EXPECT_STREQ(n.notice, "Tracking stopped: the next move was larger than the sky can have moved.");
            EXPECT_EQ(h.axes.alt_steps, alt0);
            EXPECT_EQ(h.axes.az_steps, az0);
        } else {
            EXPECT_EQ(n.notice, nullptr);
        }
    }
}

// The cord-wrap guard: tracking stops on the step that would pass the
// limit, and says so; without the guard it goes on.
TEST(Tracking, StopsAtTheCordWrapLimit) {
    for (bool guard : {true, false}) {
        SCOPED_TRACE(guard ? "guard on" : "guard off");
        Harness h(false);
        aligned_mount(h, 6);
        set_cord_wrap_guard(guard);
        // South, where the azimuth turns clockwise as the sky turns; the
        // limit 30 steps further on.
        h.axes.alt_steps = 40 / DSAL;
        h.axes.az_steps = 180 / DSA;
        const double high = unfolded_az_steps(h.axes) + 30;
        cord_anchor_at(high - h.cal.az_steps_per_rev);
        tracking_set(h.cal, h.axes, h.frame, h.night, true);
        double most = 0;
        track_for(h, 600, [&] { most = std::fmax(most, unfolded_az_steps(h.axes)); });
        EXPECT_EQ(tracking_is_on(), !guard);
        const TrackingNews n = take_tracking_news();
        if (guard) {
            EXPECT_LE(most, high);
            EXPECT_GT(most, high - TRACK_MOST_STEPS_PER_TICK);
            EXPECT_EQ(h.con.beeps, 1);
            ASSERT_NE(n.notice, nullptr);
            EXPECT_STREQ(n.notice, "Tracking stopped: the azimuth has reached the cord-wrap limit.");
        } else {
            EXPECT_GT(most, high + 100);
            EXPECT_EQ(n.notice, nullptr);
        }
    }
}
