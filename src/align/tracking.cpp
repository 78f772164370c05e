#include "align/tracking.h"

#include <cmath>
#include <vector>

#include "align/body_goto.h"
#include "drive/backlash.h"
#include "drive/motion_queue.h"
#include "drive/mount_limits.h"
#include "drive/pan.h"
#include "drive/port_link.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "state/mount_state.h"
#include "sky/angles.h"
#include "sky/live_position.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/site.h"
#include "sky/time_scales.h"

namespace {
struct Tracker {
    bool on = false;
    double ra = 0, dec = 0;            // the point tracked (catalog frame)
    int body = -1;                     // a body tracked: ra, dec are its place plus the offset
    double off_ra = 0, off_dec = 0;    // hours, degrees: where the telescope was moved off the body
    double expect_alt = 0, expect_az = 0;  // the counters as tracking left them
    bool expect_known = false;
    double on_point_lst = 0;           // the sidereal clock when the counters last stood on the point
    double next_tick = -1;             // monotonic seconds
    int paused = 0;
    bool moved = false;                // counters moved since the fields were drawn
    bool catching_up = false;          // the last tick queued less than the way to go
    TrackingNews news{};               // what the screen has not been told yet
};
Tracker g;

bool usable(const Calibration& cal, const MountFrame& frame) {
    return frame.is_aligned && cal.DSA > 0 && cal.DSAL > 0 && std::isfinite(cal.DSA) && std::isfinite(cal.DSAL);
}

void show_state(const Calibration& cal, const Axes& axes, const MountFrame& frame, Night& night, uint8_t state) {
    if (night.tracking == state) return;
    night.tracking = state;
    g.news.state_changed = true;
    publish_position(cal, axes, frame, night);  // the link tells whether it tracks
}

void remember_counters(const Axes& axes) {
    g.expect_alt = axes.alt_steps;
    g.expect_az = axes.az_steps;
    g.expect_known = true;
}

// The counters stand on the tracked point now (a goto ended on it, or the
// point was taken from them).
void on_point_now(const MountFrame& frame) { g.on_point_lst = clock_lst_exact(frame); }

// A body's place at a moment (the sidereal clock's lst, the UTC Julian date
// jd), through the road's frame: its own moment, not the frame's (made up
// to a minute before; the Moon moves half an arcminute a minute).
Equatorial body_at(const MountFrame& frame, int body, double lst, double jd) {
    return body_road_place_at(current_sky_frame(), static_cast<Body>(body), observer_site(frame, jd, lst), jd);
}
Equatorial body_now(const MountFrame& frame, int body, double lst) {
    return body_at(frame, body, lst, clock_julian_date());
}

// The sky position the counters give now; a body tracked keeps the offset
// of that position from it.
void target_from_counters(const Calibration& cal, const Axes& axes, const MountFrame& frame) {
    const double lst = clock_lst_exact(frame);
    const Equatorial e = mount_to_sky(cal.DSAL * axes.alt_steps, cal.DSA * axes.az_steps, lst, frame.latitude_deg);
    g.ra = e.ra_hours;
    g.dec = e.dec_deg;
    if (g.body >= 0) {
        const Equatorial b = body_now(frame, g.body, lst);
        g.off_ra = std::remainder(e.ra_hours - b.ra_hours, 24.0);
        g.off_dec = e.dec_deg - b.dec_deg;
    }
    remember_counters(axes);
    on_point_now(frame);
}

// Something other than tracking moved the counters (a pan, a sync, the
// flying align): tracking follows the point the telescope now points at.
bool counters_moved(const Calibration& cal, const Axes& axes) {
    if (!g.expect_known) return true;
    if (std::fabs(axes.alt_steps - g.expect_alt) >= 0.5) return true;
    double d = axes.az_steps - g.expect_az;
    if (cal.az_steps_per_rev > 0) d = std::remainder(d, static_cast<double>(cal.az_steps_per_rev));
    return std::fabs(d) >= 0.5;
}

void stop(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night, const char* why) {
    settle_queued_motion(cal, axes, frame);
    g.on = false;
    // The counters no longer follow the last target's place.
    night.last_target_known = 0;
    show_state(cal, axes, frame, night, 0);
    if (!why) return;
    beep_440();
    g.news.notice = why;
}

// One axis's move of n whole steps (n not 0), queued as units: fine size,
// the direction code and the take-up on a reversal, fine size again (the
// take-up ends by sending the pan size), then each single counted step a
// unit of its own, so a key that comes meanwhile waits for one step at most.
void queue_axis(const Calibration& cal, const Axes& axes, int axis, double n) {
    const bool up = n > 0;
    const int dir = axis == ALT_AXIS ? (up ? ALT_UP : ALT_DOWN) : (up ? AZ_CW : AZ_CCW);
    const int pulse = axis == ALT_AXIS ? ALT_PULSE : AZ_PULSE;
    std::vector<QueuedCode> start{{FINE}, {dir}};
    const std::vector<QueuedCode> take_up = take_up_codes(cal, axes, dir);
    start.insert(start.end(), take_up.begin(), take_up.end());
    start.push_back({FINE});
    queue_unit(start);
    const double one = up ? 1 : -1;
    for (double i = 0; i < std::fabs(n); ++i) queue_unit({{pulse, axis, one}});
}

// Degrees between two places of the mount's frame (altitude, azimuth).
double apart_deg(double alt1, double az1, double alt2, double az2) {
    constexpr double rad = 3.14159265358979323846 / 180;
    const double a1 = alt1 * rad, a2 = alt2 * rad;
    const double s_alt = std::sin((a2 - a1) / 2), s_az = std::sin((az2 - az1) * rad / 2);
    const double hav = s_alt * s_alt + std::cos(a1) * std::cos(a2) * s_az * s_az;
    return 2 * std::asin(std::sqrt(std::fmin(1.0, hav))) / rad;
}

// Whether the way from the counters to where the point stands (alt, az) is
// more than tracking can need: the sky turns 15 degrees a sidereal hour, and
// no point moves further than that, nor does its altitude change more, since
// the counters last stood on it (a pause, a catch-up near the zenith);
// TRACK_MOST_JUMP_DEG more is allowed for what the pointing model or a
// step's rounding add. The azimuth alone may turn far near the zenith: only
// the place on the sky counts for it.
bool too_far(const Calibration& cal, const Axes& axes, double alt, double az, double lst) {
    const double turned = 15 * std::fabs(std::remainder(lst - g.on_point_lst, 24.0));
    const double most = TRACK_MOST_JUMP_DEG + turned;
    const double alt_now = cal.DSAL * axes.alt_steps, az_now = cal.DSA * axes.az_steps;
    return !(std::fabs(alt - alt_now) <= most) || !(apart_deg(alt_now, az_now, alt, az) <= most);
}

// A tick: where the telescope must point now, and the whole steps to get
// there queued.
void tick(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night) {
    if (counters_moved(cal, axes)) target_from_counters(cal, axes, frame);
    const double lst = clock_lst_exact(frame);
    // The point where it stands in the middle of the coming tick: the
    // counters then hold still while it moves on, so aimed at the tick's
    // start they would trail it by up to a tick's motion, half of it on
    // average; aimed at the middle, they lead by as much as they trail.
    const double ahead = TRACK_TICK_S / 2;
    const double lst_mid = lst + ahead * lst_clock_rate(frame) / 3600;
    if (g.body >= 0) {
        const Equatorial b = body_at(frame, g.body, lst_mid, clock_julian_date() + ahead / 86400);
        g.ra = fold(b.ra_hours + g.off_ra, 24, 0, Upper::OUT);
        g.dec = b.dec_deg + g.off_dec;
    }
    const Horizontal h = sky_to_mount(g.ra, g.dec, lst_mid, frame.latitude_deg);
    if (!(h.alt_deg >= 0)) {
        stop(cal, axes, frame, night, "Tracking stopped: the object has set below the horizon.");
        return;
    }
    const double alt = h.alt_deg > 90 ? 90 : h.alt_deg;
    if (too_far(cal, axes, alt, h.az_deg, lst)) {
        stop(cal, axes, frame, night, "Tracking stopped: the next move was larger than the sky can have moved.");
        return;
    }
    // To the nearest step: cut towards the counters, each axis would trail
    // the point by up to a whole step.
    const double d_alt = std::round(alt / cal.DSAL - axes.alt_steps);
    // Azimuth the short way across north.
    const double d_az = std::round(fold(h.az_deg - cal.DSA * axes.az_steps, 360, -180, Upper::IN) / cal.DSA);
    const double behind = std::fmax(std::fabs(d_alt), std::fabs(d_az));
    show_state(cal, axes, frame, night, behind > TRACK_LAG_STEPS ? 2 : 1);
    const double most = TRACK_MOST_STEPS_PER_TICK;
    const double n_alt = std::fmax(-most, std::fmin(most, d_alt));
    const double n_az = std::fmax(-most, std::fmin(most, d_az));
    if (n_az != 0 && az_move_limit(cal, axes, frame, n_az) == Limit::cord) {
        stop(cal, axes, frame, night, "Tracking stopped: the azimuth has reached the cord-wrap limit.");
        return;
    }
    // Nothing left behind: once these are sent the counters stand on the point.
    if (n_alt == d_alt && n_az == d_az) g.on_point_lst = lst;
    if (n_alt == 0 && n_az == 0) return;
    if (n_alt != 0) queue_axis(cal, axes, ALT_AXIS, n_alt);
    if (n_az != 0) queue_axis(cal, axes, AZ_AXIS, n_az);
    // A running pan gets its coarse steps back, also when the rest is dropped.
    if (pan_running() && axes.pan_size == 2) queue_unit({{COARSE, -1, 0, -1, true}});
    // Behind by more than a tick's worth: the next tick comes as soon as
    // these are sent, so tracking keeps up as fast as the controller answers.
    g.catching_up = n_alt != d_alt || n_az != d_az;
}
}  // namespace

void tracking_follow(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night, double ra_hours,
                     double dec_deg) {
    settle_queued_motion(cal, axes, frame);
    if (!usable(cal, frame)) return;
    g.on = true;
    g.body = -1;
    g.ra = ra_hours;
    g.dec = dec_deg;
    remember_counters(axes);
    on_point_now(frame);
    g.next_tick = -1;
    show_state(cal, axes, frame, night, 1);
}

void tracking_follow_body(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night, int body) {
    settle_queued_motion(cal, axes, frame);
    if (!usable(cal, frame) || body < 0 || body >= BODY_COUNT) return;
    const Equatorial b = body_now(frame, body, clock_lst_exact(frame));
    tracking_follow(cal, axes, frame, night, b.ra_hours, b.dec_deg);
    g.body = body;
    g.off_ra = g.off_dec = 0;
}

void tracking_set(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night, bool on) {
    if (!on || !usable(cal, frame)) {
        stop(cal, axes, frame, night, nullptr);
        return;
    }
    settle_queued_motion(cal, axes, frame);
    g.body = -1;
    target_from_counters(cal, axes, frame);
    g.on = true;
    g.next_tick = -1;
    show_state(cal, axes, frame, night, 1);
}

bool tracking_is_on() { return g.on; }

void shown_position(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night,
                    double& ra_hours, double& dec_deg) {
    // Once the telescope was moved (a pan, a planetarium's arrow button),
    // the counters tell until the next tick takes their point.
    if (g.on && night.tracking == 1 && queued_codes() == 0 && !counters_moved(cal, axes)) {
        ra_hours = g.ra;
        dec_deg = g.dec;
        return;
    }
    const Equatorial e =
        mount_to_sky(cal.DSAL * axes.alt_steps, cal.DSA * axes.az_steps, clock_lst_exact(frame), frame.latitude_deg);
    ra_hours = e.ra_hours;
    dec_deg = e.dec_deg;
}

int tracking_work(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night) {
    if (!g.on || g.paused > 0) return -1;
    if (!usable(cal, frame)) {
        stop(cal, axes, frame, night, nullptr);
        return -1;
    }
    if (queued_codes() == 0) {
        const double now = clock_monotonic_seconds();
        if (g.next_tick >= 0 && now >= g.next_tick - TRACK_TICK_S && now < g.next_tick)
            return static_cast<int>(std::ceil((g.next_tick - now) * 1000));
        g.next_tick = now + TRACK_TICK_S;
        tick(cal, axes, frame, night);
        if (!g.on) return -1;
        if (queued_codes() == 0) return static_cast<int>(TRACK_TICK_S * 1000);
    }
    const double alt = axes.alt_steps, az = axes.az_steps;
    const size_t left = run_queued(cal, axes, frame, TRACK_SLICE_CODES);
    if (axes.alt_steps != alt || axes.az_steps != az) g.moved = true;
    if (left > 0) return 0;
    remember_counters(axes);
    if (g.catching_up) g.next_tick = -1;
    if (g.moved) {
        g.moved = false;
        g.news.moved = true;
        publish_position(cal, axes, frame, night);
    }
    const double now = clock_monotonic_seconds();
    return g.next_tick > now ? static_cast<int>(std::ceil((g.next_tick - now) * 1000)) : 0;
}

TrackingPause::TrackingPause(const Calibration& cal, Axes& axes, const MountFrame& frame) {
    settle_queued_motion(cal, axes, frame);
    ++g.paused;
}

TrackingPause::~TrackingPause() {
    if (g.paused > 0) --g.paused;
    g.next_tick = -1;
}

void tracking_steps_sent(double& alt_steps, double& az_steps) { queued_steps_sent(alt_steps, az_steps); }

TrackingState save_tracking() { return {g.on, g.ra, g.dec, g.body}; }

void restore_tracking(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night,
                      const TrackingState& s) {
    if (s.on && usable(cal, frame)) {
        if (s.body >= 0)
            tracking_follow_body(cal, axes, frame, night, s.body);
        else
            tracking_follow(cal, axes, frame, night, s.ra_hours, s.dec_deg);
    } else {
        stop(cal, axes, frame, night, nullptr);
    }
}

TrackingNews take_tracking_news() {
    const TrackingNews n = g.news;
    g.news = TrackingNews{};
    return n;
}

void reset_tracking(Night& night) {
    reset_motion_queue();
    g = Tracker{};
    night.tracking = 0;
}
