// Tracking: keeps the telescope on a point of the sky while the program
// waits for the user, by the same road from sky to mount as the gotos, with
// the steps it already counts. It runs as the main thread's timed work (the
// shell's event loop calls it while any read waits for a key), a few codes
// at a time, so a key typed while it moves the telescope is read at once.
#pragma once

#include "state/mount_state.h"

// Tracks the point at this catalog position from now on (after a goto, the
// alignment's second star). Reads: is_aligned. Writes: tracking.
void tracking_follow(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night, double ra_hours,
                     double dec_deg);
// Tracks a body (sky/bodies' order) from now on: each tick works out its
// place for the middle of the coming tick, as for any point. A pan or a
// nudge meanwhile moves the point tracked off the body by as much; it goes
// on moving with the body.
void tracking_follow_body(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night, int body);
// Turns tracking on (on the point the counters now give) or off.
// Writes: tracking.
void tracking_set(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night, bool on);
bool tracking_is_on();
// The sky position the panel shows: the point tracked while tracking keeps
// up with it (the counters hold it to within a step), else the point the
// counters give now.
void shown_position(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night,
                    double& ra_hours, double& dec_deg);

// What tracking did since the last call that a screen showing the panel
// would show: the Trk state changed, the counters moved, and why it stopped
// by itself (a text to show once, or nullptr). Tracking itself never draws.
struct TrackingNews {
    bool state_changed;
    bool moved;
    const char* notice;
};
TrackingNews take_tracking_news();

// The timed work: a tick at most every half second, and the codes
// it queued sent a few at a time. A tick aims at where the point stands in
// the middle of the coming half second, to the nearest step on each axis.
// Returns the milliseconds until it wants to run again (0: at once, below
// 0: not until tracking is turned on).
// It stops by itself (a beep, and why in the news) when the object sets,
// when a tick finds a move no tracking needs (TRACK_MOST_JUMP_DEG), and at
// the cord-wrap limit.
// Reads: is_aligned, latitude_deg, DSA, DSAL, the sidereal clock, and the
// cord-wrap guard (drive/mount_limits).
// Writes: alt_steps, az_steps, the direction flags (through the codes it
// sends), tracking (off when it stops or the alignment goes).
int tracking_work(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night);

// Tracking waits while one of these is alive (the calibrations, a slew),
// after sending whatever it had queued.
struct TrackingPause {
    TrackingPause(const Calibration& cal, Axes& axes, const MountFrame& frame);
    ~TrackingPause();
    TrackingPause(const TrackingPause&) = delete;
    TrackingPause& operator=(const TrackingPause&) = delete;
};

// Counted steps tracking has sent in all, per axis, signed: the flying
// align takes those of its window out of the user's correction.
void tracking_steps_sent(double& alt_steps, double& az_steps);

// Tracking's whole state, so that an alignment given up can put it back.
struct TrackingState {
    bool on;
    double ra_hours, dec_deg;
    int body = -1;
};
TrackingState save_tracking();
void restore_tracking(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night,
                      const TrackingState& s);

// Off, nothing queued, counts at zero (program start, tests).
void reset_tracking(Night& night);

// Seconds between ticks, and how far behind (steps) counts as lagging.
constexpr double TRACK_TICK_S = 0.5;
constexpr double TRACK_LAG_STEPS = 20;
// Codes sent in one go before the keyboard is looked at again, and the most
// steps one tick queues per axis.
constexpr int TRACK_SLICE_CODES = 4;
constexpr double TRACK_MOST_STEPS_PER_TICK = 64;
// The most a tick may find to go (degrees of altitude, or on the sky)
// beyond what the sky turned since the counters last stood on the point:
// more is no tracking (counters past the zenith, a fault) and stops it,
// with a beep and the reason, as when the object sets.
constexpr double TRACK_MOST_JUMP_DEG = 1.0;
