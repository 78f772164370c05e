// A true sky for tests and simulations: a site latitude and a sidereal time
// that runs with the manual clock, the simulated Steplink's axes turning the
// telescope through true altitude and azimuth, and a scripted observer who
// centres a star by panning with the cursor keys, watching where the
// simulated telescope really points.
//
// The sky's own spherical astronomy is computed here, independently of the
// program's transform.
#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/steplink_sim.h"
#include "platform/virtual_console.h"
#include "console/keyboard.h"
#include "sky/lst_clock.h"

namespace true_sky {

constexpr double PI = 3.14159265358979323846;
constexpr double D2R = PI / 180;
constexpr double R2D = 180 / PI;

inline double fold180(double d) {
    d = std::fmod(d, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

struct Sky {
    double latitude_deg = 40;
    // True sidereal time (hours) when the boot clock showed boot0: the sky
    // runs on through a suspend.
    double lst_at_boot0 = 0;
    double boot0 = 0;
    const ManualClock* clock = nullptr;

    Sky(const ManualClock& c, double latitude, double lst_now) : latitude_deg(latitude), clock(&c) {
        lst_at_boot0 = lst_now;
        boot0 = c.boot;
    }

    // True local sidereal time now, 0 to 24 hours.
    double lst() const {
        double h = lst_at_boot0 + (clock->boot - boot0) * SIDEREAL_RATE / 3600.0;
        h = std::fmod(h, 24.0);
        return h < 0 ? h + 24 : h;
    }

    // Altitude and azimuth (from north through east) of a star now.
    void altaz(double ra_hours, double dec_deg, double& alt, double& az) const {
        const double H = (lst() - ra_hours) * 15 * D2R, d = dec_deg * D2R, p = latitude_deg * D2R;
        alt = std::asin(std::sin(d) * std::sin(p) + std::cos(d) * std::cos(p) * std::cos(H)) * R2D;
        az = std::atan2(-std::cos(d) * std::sin(H), std::sin(d) * std::cos(p) - std::cos(d) * std::sin(p) * std::cos(H)) *
             R2D;
        if (az < 0) az += 360;
    }

    // The star that stands at an altitude and azimuth now.
    void radec_at(double alt, double az, double& ra_hours, double& dec_deg) const {
        const double a = alt * D2R, z = az * D2R, p = latitude_deg * D2R;
        dec_deg = std::asin(std::sin(a) * std::sin(p) + std::cos(a) * std::cos(p) * std::cos(z)) * R2D;
        const double H =
            std::atan2(-std::sin(z) * std::cos(a), std::sin(a) * std::cos(p) - std::cos(a) * std::sin(p) * std::cos(z));
        ra_hours = std::fmod(lst() - H * R2D / 15 + 48, 24.0);
    }
};

// One simulated axis: true degrees per step, gear slack, and the telescope
// put at a true angle with the slack taken up as the program believes (both
// direction flags start up and clockwise).
inline void set_axis(SteplinkSim::Axis& a, double deg_per_step, double backlash_steps, double true_deg,
                     int last_dir = +1) {
    a.deg_per_step = deg_per_step;
    a.backlash = backlash_steps;
    a.zero_deg = 0;
    SteplinkSim::place(a, true_deg, last_dir);
}

// How far, in degrees on the sky, the simulated telescope points from a star.
inline double pointing_error_deg(const Sky& sky, const SteplinkSim& sim, double ra_hours, double dec_deg) {
    double alt, az;
    sky.altaz(ra_hours, dec_deg, alt, az);
    const double a1 = sim.alt.angle() * D2R, z1 = sim.az.angle() * D2R, a2 = alt * D2R, z2 = az * D2R;
    double c = std::sin(a1) * std::sin(a2) + std::cos(a1) * std::cos(a2) * std::cos(z1 - z2);
    c = c > 1 ? 1 : (c < -1 ? -1 : c);
    return std::acos(c) * R2D;
}

// Where the simulated telescope points relative to a star, in motor steps
// of each axis (positive: the star is higher / further clockwise).
inline void offset_steps(const Sky& sky, const SteplinkSim& sim, double ra_hours, double dec_deg, double& alt_steps,
                         double& az_steps) {
    double alt, az;
    sky.altaz(ra_hours, dec_deg, alt, az);
    alt_steps = (alt - sim.alt.angle()) / sim.alt.deg_per_step;
    az_steps = fold180(az - sim.az.angle()) / sim.az.deg_per_step;
}

// A virtual console with an observer at the eyepiece. centre(ra, dec) is a
// script item: when the program's pan reaches it, the observer presses
// cursor keys (coarse while far off, then F2 and fine keys) until the
// simulated telescope points at the star within tolerance_steps on each
// axis, and presses F1. Each key press takes seconds_per_key on the clock,
// so the star drifts while it is being centred.
//
// A careful observer can do better than a fine press (8 steps) allows: with
// settle_steps below tolerance_steps, once within tolerance_steps the
// observer takes the hands off the keys (each poll then takes its own wait
// on the clock) and lets the star drift onto the crosshair, pressing a fine
// key again whenever it drifts beyond tolerance_steps, and presses F1 when
// it is within settle_steps on both axes. After settle_seconds of such
// waiting for one star the observer takes what there is.
//
// live(next) is a script item for any other pan: each read the program
// makes there takes its key from next() (NO_KEY for none), each key on the
// clock as a press, until next() returns F1_KEY, which ends the item.
class ObserverConsole : public VirtualConsole {
public:
    ObserverConsole(ManualClock& c, const Sky& s, const SteplinkSim& m) : sky_(&s), sim_(&m) { clock = &c; }

    double seconds_per_key = 0.5;
    double tolerance_steps = 4;  // a fine press moves 8 steps
    double settle_steps = 4;     // at or above tolerance_steps: no waiting
    double settle_seconds = 0;
    int presses = 0;             // keys the observer pressed, F1 and F2 included
    // A star not centred after this many presses (a telescope that does not
    // move, offline) is given up with F1, and counted.
    int max_presses_per_star = 5000;
    int given_up = 0;
    int unsettled = 0;  // stars left at tolerance_steps when the waiting ran out
    // Where the telescope points relative to the star of a centre() item,
    // in steps (as offset_steps); unset: offset_steps on the Sky. A
    // simulation with a sky and mount of its own sets it.
    std::function<void(double ra_hours, double dec_deg, double& alt_steps, double& az_steps)> offset;

    void centre(double ra_hours, double dec_deg) {
        tasks_.push_back({ra_hours, dec_deg, {}});
        key(MARK);
    }
    void live(std::function<int()> next) {
        tasks_.push_back({0, 0, std::move(next)});
        key(MARK);
    }

    int next_key(int timeout_ms) override {
        if (!active_) {
            int k = VirtualConsole::next_key(timeout_ms);
            if (k != MARK) return k;
            active_ = true;
        }
        // The time since the last read: a key press, or the poll's own wait
        // when the observer pressed nothing.
        clock->advance(waiting_ ? std::max(timeout_ms, 0) / 1000.0 : seconds_per_key);
        waiting_ = false;
        const Task& t = tasks_.front();
        if (t.next) {
            int k = t.next();
            if (k == NO_KEY) {
                waiting_ = true;
                return k;
            }
            ++presses;
            return k == F1_KEY ? end_task() : k;
        }
        ++presses;
        if (++task_presses_ > max_presses_per_star) {
            ++given_up;
            return end_task();
        }
        double da, dz;
        if (offset)
            offset(t.ra, t.dec, da, dz);
        else
            offset_steps(*sky_, *sim_, t.ra, t.dec, da, dz);
        if (sim_->coarse) {
            if (std::fabs(da) > 128) return da > 0 ? UP_KEY : DOWN_KEY;
            if (std::fabs(dz) > 128) return dz > 0 ? RIGHT_KEY : LEFT_KEY;
            return F2_KEY;
        }
        if (std::fabs(da) > tolerance_steps) return da > 0 ? UP_KEY : DOWN_KEY;
        if (std::fabs(dz) > tolerance_steps) return dz > 0 ? RIGHT_KEY : LEFT_KEY;
        if (std::fabs(da) > settle_steps || std::fabs(dz) > settle_steps) {
            if (timeout_ms > 0 && waited_ < settle_seconds) {
                --presses;
                --task_presses_;
                waited_ += timeout_ms / 1000.0;
                waiting_ = true;
                return NO_KEY;
            }
            if (settle_steps < tolerance_steps) ++unsettled;
        }
        return end_task();
    }

private:
    int end_task() {
        active_ = false;
        task_presses_ = 0;
        waited_ = 0;
        tasks_.pop_front();
        return F1_KEY;
    }
    static constexpr int MARK = 0x7E0000;  // no key gives this value
    struct Task {
        double ra, dec;
        std::function<int()> next;  // a live item when set
    };
    const Sky* sky_;
    const SteplinkSim* sim_;
    std::deque<Task> tasks_;
    bool active_ = false;
    bool waiting_ = false;
    int task_presses_ = 0;
    double waited_ = 0;
};

}  // namespace true_sky
