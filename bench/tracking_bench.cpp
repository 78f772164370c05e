// How well tracking holds a target: the program's goto and tracking against
// the simulated Steplink under a true sky (computed apart from the program's
// transform, in tests/support/true_sky.h), on a mount of 0.00107 and 0.00131
// degree a step with 37 and 52 steps of gear slack. The alignment is exact
// (the true latitude, the true sidereal time to the second the clock keeps),
// the controller takes 2 ms over each code,
// and the scales are what a calibration run gives (within a step over the
// run), so the figures are tracking's own: how far the true pointing error
// grows over two hours beyond the error right after the goto.
//
// For each latitude, targets are drawn from 15 to 80 degrees of altitude;
// targets that pass within 5 degrees of the zenith, and targets that set,
// are reported apart.
//
// Then the Moon and the planets, tracked for an hour each at their own
// rates from a few dates and two latitudes, against their true places
// worked out here from liberfa alone (eraMoon98; eraPlan94 with light time
// and aberration; eraPnm06a; the observer's place), not from the program's
// bodies code. Goals: the Moon within 0.5' of its true place all hour, the
// planets' error growing by at most 0.2' (eraPlan94's own error of up to
// half an arcminute for the outer planets is a fixed offset within an
// hour; the growth is tracking's). Last, the Moon on a coarse mount
// (0.01 degree a step), read at random moments of the ticks, against the
// bound half a step on each axis sets.
// Usage: tracking_bench [targets per latitude, default 50] [hours, default 2]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <erfa.h>
#include <erfam.h>

#include "align/body_goto.h"
#include "align/goto_slew.h"
#include "align/tracking.h"
#include "drive/motion_queue.h"
#include "support/harness.h"
#include "support/true_bodies.h"
#include "support/true_sky.h"

namespace {
using namespace true_sky;

constexpr double ALT_DPS = 0.00107, AZ_DPS = 0.00131;
constexpr int ALT_SLACK = 37, AZ_SLACK = 52;

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

struct Run {
    double growth_arcmin;   // worst error over the run less the error after the goto
    double after_goto_arcmin;
    double worst_lag_arcmin;
    bool near_zenith, set, crossed_meridian;
    double zenith_distance_min;
};

Run track_one(double latitude, double alt0, double az0, double hours, std::mt19937& rng) {
    Harness h;
    ManualClock& clock = h.clock;
    std::uniform_real_distribution<double> u(0, 1);
    const double lst0 = 24 * u(rng);
    Sky sky(clock, latitude, lst0);
    // A calibration run marks its ends to the step: the scale is good to a
    // step over 90 degrees of altitude and a full turn of azimuth.
    h.cal.DSAL = ALT_DPS * (1 + (u(rng) * 2 - 1) / (90 / ALT_DPS));
    h.cal.DSA = AZ_DPS * (1 + (u(rng) * 2 - 1) / (360 / AZ_DPS));
    h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
    h.cal.alt_backlash = ALT_SLACK;
    h.cal.az_backlash = AZ_SLACK;
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = latitude;
    set_clock_to_lst(sky.lst());
    h.sim.clock = &clock;
    // A controller that takes 2 ms to take each code (1 ms a handshake phase).
    h.sim.seconds_per_read = 0.001;
    // The telescope starts somewhere else, its counters true to the step.
    set_axis(h.sim.alt, ALT_DPS, ALT_SLACK, 10 + 70 * u(rng));
    set_axis(h.sim.az, AZ_DPS, AZ_SLACK, 360 * u(rng));
    h.axes.alt_steps = std::round(h.sim.alt.angle() / h.cal.DSAL);
    h.axes.az_steps = std::round(h.sim.az.angle() / h.cal.DSA);

    double ra, dec;
    sky.radec_at(alt0, az0, ra, dec);
    h.night.ra_hours = ra;
    h.night.dec_deg = dec;
    goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    // A slew of minutes ends behind the sky that turned meanwhile; the first
    // tick catches that up, and the error from there on is what tracking
    // holds.
    clock.advance(TRACK_TICK_S);
    while (tracking_work(h.cal, h.axes, h.frame, h.night) == 0) {
    }
    Run r{};
    r.after_goto_arcmin = pointing_error_deg(sky, h.sim, ra, dec) * 60;
    double worst = r.after_goto_arcmin;
    r.zenith_distance_min = 90;
    double last_ha = 0;
    for (double t = 0; t < hours * 3600; t += TRACK_TICK_S) {
        clock.advance(TRACK_TICK_S);
        while (tracking_work(h.cal, h.axes, h.frame, h.night) == 0) {
        }
        if (!tracking_is_on()) {
            r.set = true;
            break;
        }
        double alt, az;
        sky.altaz(ra, dec, alt, az);
        const double ha = std::remainder(sky.lst() - ra, 24.0);
        if (t > 0 && (ha > 0) != (last_ha > 0) && std::fabs(ha) < 1) r.crossed_meridian = true;
        last_ha = ha;
        r.zenith_distance_min = std::min(r.zenith_distance_min, 90 - alt);
        const double e = pointing_error_deg(sky, h.sim, ra, dec) * 60;
        worst = std::max(worst, e);
    }
    r.near_zenith = r.zenith_distance_min < 5;
    r.growth_arcmin = worst - r.after_goto_arcmin;
    r.worst_lag_arcmin = worst;
    return r;
}
struct BodyRun {
    bool up = false;  // above 15 degrees at the start and all hour
    double worst_arcmin = 0, after_goto_arcmin = 0;
    std::vector<double> samples;  // coarse: the error at a random moment of each tick, arcminutes
};

// The mount a body is tracked on: the bench's own, or a coarse one whose
// telescope starts on a whole step (so that the counters know it to the
// step and the error is tracking's own), its error read at a random moment
// of each tick, as a planetarium's polls come.
struct BodyMount {
    double alt_dps = ALT_DPS, az_dps = AZ_DPS;
    int alt_slack = ALT_SLACK, az_slack = AZ_SLACK;
    bool coarse = false;
};

BodyRun track_body(Body b, double latitude, double longitude, double start_unix, std::mt19937& rng,
                   const BodyMount& m = {}) {
    Harness h;
    ManualClock& clock = h.clock;
    clock.utc_seconds = start_unix;
    const double jd0 = 2440587.5 + start_unix / 86400;
    double ra, dec;
    {
        double u1 = std::floor(jd0 - 0.5) + 0.5, a1, a2, t1, t2;
        eraUtctai(u1, jd0 - u1, &a1, &a2);
        eraTaitt(a1, a2, &t1, &t2);
        const double lst = eraAnp(eraGst06a(u1, jd0 - u1, t1, t2) + longitude * ERFA_DD2R) * 12 / ERFA_DPI;
        Sky probe(clock, latitude, lst);
        true_body_place(b, jd0, latitude, longitude, ra, dec);
        double alt, az;
        probe.altaz(ra, dec, alt, az);
        if (alt < 15) return {};
    }
    std::uniform_real_distribution<double> u(0, 1);
    double u1 = std::floor(jd0 - 0.5) + 0.5, a1, a2, t1, t2;
    eraUtctai(u1, jd0 - u1, &a1, &a2);
    eraTaitt(a1, a2, &t1, &t2);
    Sky sky(clock, latitude, eraAnp(eraGst06a(u1, jd0 - u1, t1, t2) + longitude * ERFA_DD2R) * 12 / ERFA_DPI);
    h.cal.DSAL = m.alt_dps * (1 + (u(rng) * 2 - 1) / (90 / m.alt_dps));
    h.cal.DSA = m.az_dps * (1 + (u(rng) * 2 - 1) / (360 / m.az_dps));
    if (m.coarse) {  // the scales and the sidereal clock exact
        h.cal.DSAL = m.alt_dps;
        h.cal.DSA = m.az_dps;
    }
    h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
    h.cal.alt_backlash = m.alt_slack;
    h.cal.az_backlash = m.az_slack;
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = latitude;
    if (m.coarse)
        set_clock_to_lst_exact(sky.lst());
    else
        set_clock_to_lst(sky.lst());
    h.sim.clock = &clock;
    h.sim.seconds_per_read = 0.001;
    const double alt0 = 10 + 70 * u(rng), az0 = 360 * u(rng);
    set_axis(h.sim.alt, m.alt_dps, m.alt_slack, m.coarse ? m.alt_dps * std::round(alt0 / m.alt_dps) : alt0);
    set_axis(h.sim.az, m.az_dps, m.az_slack, m.coarse ? m.az_dps * std::round(az0 / m.az_dps) : az0);
    h.axes.alt_steps = std::round(h.sim.alt.angle() / h.cal.DSAL);
    h.axes.az_steps = std::round(h.sim.az.angle() / h.cal.DSA);
    Site site;
    site.known = true;
    site.latitude_deg = latitude;
    site.longitude_deg = longitude;
    const double jd = 2440587.5 + clock.utc_seconds / 86400;
    goto_target(h.cal, h.axes, h.frame, h.night, body_target(b, jd, site));
    clock.advance(TRACK_TICK_S);
    while (tracking_work(h.cal, h.axes, h.frame, h.night) == 0) {
    }
    BodyRun r;
    auto error_now = [&] {
        double tra, tdec;
        true_body_place(b, 2440587.5 + clock.utc_seconds / 86400, latitude, longitude, tra, tdec);
        return pointing_error_deg(sky, h.sim, tra, tdec) * 60;
    };
    r.after_goto_arcmin = error_now();
    r.worst_arcmin = r.after_goto_arcmin;
    for (double t = 0; t < 3600; t += TRACK_TICK_S) {
        if (m.coarse) {
            const double f = u(rng);
            clock.advance(f * TRACK_TICK_S);
            r.samples.push_back(error_now());
            clock.advance((1 - f) * TRACK_TICK_S);
        } else {
            clock.advance(TRACK_TICK_S);
        }
        while (tracking_work(h.cal, h.axes, h.frame, h.night) == 0) {
        }
        if (!tracking_is_on()) return {};
        r.worst_arcmin = std::max(r.worst_arcmin, error_now());
    }
    r.up = true;
    return r;
}

// The Moon on a coarse mount, 0.01 degree a step on both axes (the
// end-to-end tests' mount: a step is 0.6'), no slack, the telescope on a
// whole step and the sidereal clock exact: what is left is tracking's own,
// read at a random moment of each tick. The counters can stand no nearer
// than half a step on each axis, 0.3' in altitude and 0.3' times the cosine
// of the altitude in azimuth: up to 0.42' on the sky, and the Moon's own
// motion over a quarter of a tick (0.06') on top.
void coarse_moon_table(std::mt19937& rng) {
    BodyMount m;
    m.alt_dps = m.az_dps = 0.01;
    m.alt_slack = m.az_slack = 0;
    m.coarse = true;
    std::vector<double> all;
    int runs = 0;
    for (int i = 0; i < 16; ++i) {
        const double start = 1798761600.0 + i * 9.1e6 + 3600 * ((i * 7) % 24);
        for (auto [lat, lon] : {std::pair{40.0, -75.0}, std::pair{-33.9, 18.4}}) {
            const BodyRun r = track_body(Body::moon, lat, lon, start, rng, m);
            if (!r.up) continue;
            ++runs;
            all.insert(all.end(), r.samples.begin(), r.samples.end());
        }
    }
    size_t over = 0;
    for (double e : all) over += e > 0.5;
    const double share = all.empty() ? 0 : 100.0 * static_cast<double>(over) / static_cast<double>(all.size());
    std::printf("\nthe Moon on a mount of 0.01 degree a step (0.6'), tracked for 1 hour, read at a random moment of\n"
                "each tick\n");
    std::printf("%5s %9s %11s %11s %11s %13s  %s\n", "runs", "readings", "median (')", "95 % (')", "max (')",
                "over 0.5'", "bound");
    std::printf("%5d %9zu %11.3f %11.3f %11.3f %12.2f%%  half a step each axis: 0.42', and the sky's 0.06' in a quarter tick\n",
                runs, all.size(), quantile(all, 0.5), quantile(all, 0.95), quantile(all, 1), share);
}

// The bodies' part: each body from a dozen moments over the years, at two
// sites; the runs where it stands above 15 degrees all hour.
bool bodies_table(std::mt19937& rng) {
    std::printf("\nthe Moon and the planets, tracked for 1 hour against liberfa's places\n");
    std::printf("%-8s %5s %16s %16s %16s  %s\n", "body", "runs", "after goto (')", "max error (')", "max growth (')",
                "goal");
    bool met = true;
    for (Body b : {Body::moon, Body::mercury, Body::venus, Body::mars, Body::jupiter, Body::saturn, Body::uranus,
                   Body::neptune}) {
        std::vector<double> after, worst, growth;
        for (int i = 0; i < 16; ++i) {
            // 2027 to 2031, any hour.
            const double start = 1798761600.0 + i * 9.1e6 + 3600 * ((i * 7) % 24);
            for (auto [lat, lon] : {std::pair{40.0, -75.0}, std::pair{-33.9, 18.4}}) {
                const BodyRun r = track_body(b, lat, lon, start, rng);
                if (!r.up) continue;
                after.push_back(r.after_goto_arcmin);
                worst.push_back(r.worst_arcmin);
                growth.push_back(r.worst_arcmin - r.after_goto_arcmin);
            }
        }
        auto mx = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
        const bool moon = b == Body::moon;
        const bool ok = moon ? mx(worst) <= 0.5 : mx(growth) <= 0.2;
        met = met && ok;
        std::printf("%-8s %5zu %16.3f %16.3f %16.3f  %s %s\n", body_name(b), worst.size(), mx(after), mx(worst),
                    mx(growth), moon ? "max error <= 0.5'" : "growth <= 0.2'", ok ? "met" : "MISSED");
    }
    return met;
}
}  // namespace

int main(int argc, char** argv) {
    const int targets = argc > 1 ? std::atoi(argv[1]) : 50;
    const double hours = argc > 2 ? std::atof(argv[2]) : 2;
    std::mt19937 rng(20270301);
    std::printf("tracking for %.1f hours, %d targets per latitude from 15 to 80 degrees high\n", hours, targets);
    std::printf("%9s %8s %9s %13s %13s %13s %9s %7s\n", "latitude", "targets", "meridian", "median (')", "90 % (')",
                "max (')", "zenith", "set");
    bool met = true;
    for (double lat : {-35.0, 0.0, 40.0, 60.0}) {
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<double> growth;
        std::vector<Run> zenith;
        int set = 0, crossed = 0;
        for (int i = 0; i < targets; ++i) {
            const double alt = 15 + 65 * u(rng), az = 360 * u(rng);
            const Run r = track_one(lat, alt, az, hours, rng);
            if (r.set) {
                ++set;
            } else if (r.near_zenith) {
                zenith.push_back(r);
            } else {
                growth.push_back(r.growth_arcmin);
                if (r.crossed_meridian) ++crossed;
            }
        }
        const double med = quantile(growth, 0.5), p90 = quantile(growth, 0.9),
                     mx = growth.empty() ? 0 : *std::max_element(growth.begin(), growth.end());
        std::printf("%9.0f %8zu %9d %13.3f %13.3f %13.3f %9zu %7d\n", lat, growth.size(), crossed, med, p90, mx,
                    zenith.size(), set);
        for (const Run& z : zenith)
            std::printf("          near the zenith: passed %.2f degrees from it, worst error %.2f' (after the goto "
                        "%.2f')\n",
                        z.zenith_distance_min, z.worst_lag_arcmin, z.after_goto_arcmin);
        met = met && med <= 0.2 && mx <= 0.5;
    }
    std::printf("%s\n", met ? "Goals met (growth: median at most 0.2', maximum at most 0.5')."
                            : "Goals NOT met (growth: median at most 0.2', maximum at most 0.5').");
    const bool bodies = bodies_table(rng);
    std::printf("%s\n", bodies ? "Bodies' goals met." : "Bodies' goals NOT met.");
    std::mt19937 coarse_rng(20271225);  // its own draws: the tables above stay as they were
    coarse_moon_table(coarse_rng);
    return 0;
}
