// Pointing accuracy in simulation. The program's own procedures run against
// the simulated Steplink under a true sky: a site latitude, a sidereal time
// that runs with the clock, axes whose true degrees per step differ by a few
// percent from the values the program starts with, and gear slack.
//
// For each latitude:
//  1. the azimuth and altitude scale calibrations, done as a user does them:
//     the starting pan onto the mark, a coarse run stopped about half a
//     degree short of the end mark, and fine presses onto the end mark
//     until it is within half a press (a press moves 8 steps, so no closer),
//  2. two-star alignments on random pairs of table stars that follow the
//     program's advice (more than 45 degrees apart, both 20 to 50 degrees
//     high), each star centred by panning until the simulated telescope
//     points at it within a step (the observer lets the star drift onto the
//     crosshair for up to a minute once within half a press),
//  3. after each alignment (or the first --sessions of them), slews through
//     the flying align to 44 targets all over the visible sky, across north
//     and up to the zenith, each scored by the true pointing error when the
//     slew ends; the flying align's offers are declined.
// The program's backlash values are set to the simulated gears' slack, as
// if the backlash calibration had found it exactly.
//
// Mounts: medium (about 4 and 5 arcseconds per step, the default), fine
// (1 arcsecond) and coarse (15 and 19 arcseconds).
//
// Usage: pointing_bench [--mount medium|fine|coarse] [--alignments N]
//                       [--sessions N] [--latitudes a,b,...] [--seed N]
//                       [--half-press] [--verbose]
//   --half-press  centre the stars only to half a fine press, no waiting
//   --verbose     also list the worst slews and the poorest alignments,
//                 with what each alignment measured
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "align/flying_align.h"
#include "align/reference_stars.h"
#include "align/two_star_align.h"
#include "calib/axis_scale.h"
#include "support/harness.h"
#include "support/true_sky.h"

namespace {
using namespace true_sky;

// A mount: true degrees per step and gear slack of each axis, and how long
// the observer takes per key press (a fine mount needs quick presses to
// keep up with the sky).
struct Mount {
    const char* name;
    double alt_dps, az_dps;
    int alt_slack, az_slack;
    double seconds_per_key;
};
const Mount MOUNTS[] = {
    {"medium", 0.00107, 0.00131, 37, 52, 0.3},
    {"fine", 0.000281, 0.000317, 140, 190, 0.1},
    {"coarse", 0.0041, 0.0052, 23, 31, 0.4},
};
// The factors the program holds before the calibrations: a few percent off.
constexpr double ALT_START_ERROR = 1.034, AZ_START_ERROR = 0.972;
// Time a code takes at the controller (two status reads per code).
constexpr double SECONDS_PER_STATUS_READ = 0.0025;

struct Options {
    const Mount* mount = &MOUNTS[0];
    int alignments = 200;
    int sessions = 200;  // the first alignments that are each followed by slews
    std::vector<double> latitudes{-35, 0, 40, 60};
    unsigned seed = 20270101;
    bool half_press = false;  // centre only to half a fine press, no waiting
    bool verbose = false;
};

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    double pos = q * static_cast<double>(v.size() - 1);
    size_t i = static_cast<size_t>(pos);
    if (i + 1 >= v.size()) return v.back();
    return v[i] + (pos - static_cast<double>(i)) * (v[i + 1] - v[i]);
}

// Angle between two directions given as altitude and azimuth, degrees.
double separation(double alt1, double az1, double alt2, double az2) {
    double c = std::sin(alt1 * D2R) * std::sin(alt2 * D2R) +
               std::cos(alt1 * D2R) * std::cos(alt2 * D2R) * std::cos((az1 - az2) * D2R);
    return std::acos(std::clamp(c, -1.0, 1.0)) * R2D;
}

// An azimuth in 0 to 360.
double turn(double az) { return az - 360 * std::floor(az / 360); }

// The observer at the telescope, who during a slew request keeps off the
// keys, and when the flying align offers its pan notes where the telescope
// points and declines with F1.
class BenchObserver : public ObserverConsole {
public:
    using ObserverConsole::ObserverConsole;
    bool slewing = false;
    bool offered = false;
    bool asked_return = false;  // the slew put up a message (a refusal)
    std::function<void()> on_offer;
    std::function<void()> on_f1;  // outside slews, when the observer presses F1

    int next_key(int timeout_ms) override {
        if (!slewing) {
            int k = ObserverConsole::next_key(timeout_ms);
            if (k == F1_KEY && on_f1) on_f1();
            return k;
        }
        if (timeout_ms == 0) return NO_KEY;  // the slew looks for Esc
        if (timeout_ms < 0) {
            asked_return = true;
            return RETURN_KEY;
        }
        if (!offered) {
            offered = true;
            if (on_offer) on_offer();
        }
        return F1_KEY;
    }
};

// One slew: the true pointing error, and what it is made of (arcminutes):
// the program's target (its sidereal time and latitude) against the true
// target, its counters against where the telescope truly points, and the
// counters against its target (whole steps, dead bands).
struct SlewRecord {
    double error, model, counters, command;
    double alt, dec;
    int alignment;  // which alignment it followed
    bool crossed_north, offered;
};

struct AlignRecord {
    double lat_error, lst_error_s;
    int star1, star2;
    bool right;
    // What the alignment measured: true sidereal time at the first star,
    // the time to the second (hours, true and as the clock gave it) and the
    // counted differences in degrees, with the true ones.
    double lst1, elapsed, elapsed_read, d_alt, d_az, true_d_alt, true_d_az;
};

struct SiteResult {
    double latitude;
    double alt_scale_error, az_scale_error;  // relative, after the calibrations
    std::vector<AlignRecord> aligns;
    std::vector<SlewRecord> slews;
    int unsettled = 0, given_up = 0, stars = 0, refusals = 0;
    double seconds = 0;
};

class Site {
public:
    Site(const Options& o, double latitude, std::mt19937& rng)
        : opt_(o), m_(*o.mount), rng_(rng), sky_(h_.clock, latitude, 0), user_(h_.clock, sky_, h_.sim) {
        set_console(&user_);
        user_.max_empty_polls = 1L << 50;
        user_.seconds_per_key = m_.seconds_per_key;
        user_.tolerance_steps = 4;  // half a fine press
        user_.settle_steps = o.half_press ? 4 : 1;
        user_.settle_seconds = 60;
        h_.sim.clock = &h_.clock;
        h_.sim.seconds_per_read = SECONDS_PER_STATUS_READ;
        set_axis(h_.sim.alt, m_.alt_dps, m_.alt_slack, uniform(5, 40));
        set_axis(h_.sim.az, m_.az_dps, m_.az_slack, uniform(0, 360));
        ms.DSAL = m_.alt_dps * ALT_START_ERROR;
        ms.DSA = m_.az_dps * AZ_START_ERROR;
        ms.az_steps_per_rev = steps_per_rev_for(ms.DSA);
        ms.alt_backlash = m_.alt_slack;
        ms.az_backlash = m_.az_slack;
        result_.latitude = latitude;
    }

    SiteResult run() {
        calibrate(true);
        calibrate(false);
        result_.alt_scale_error = ms.DSAL / m_.alt_dps - 1;
        result_.az_scale_error = ms.DSA / m_.az_dps - 1;
        for (int i = 0; i < opt_.alignments; ++i) {
            align();
            if (i < opt_.sessions) slew_session();
            user_.transcript.clear();
        }
        if (opt_.verbose)
            std::printf("  lat %5.1f: %d key presses, %ld codes, %.1f hours on the clock\n", sky_.latitude_deg,
                        user_.presses, h_.sim.accepted, (h_.clock.mono - 1000) / 3600);
        result_.unsettled = user_.unsettled;
        result_.given_up = user_.given_up;
        return result_;
    }

private:
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }

    // A pan onto a mark on one axis, as the user makes it, judged by where
    // the axis really is: from coarse size, back off well past the mark the
    // wrong way, come up to it in coarse presses and press F2; then fine
    // presses until it is within half a press, and F1.
    std::function<int()> pan_onto(bool azimuth, double mark, bool from_coarse) {
        auto phase = std::make_shared<int>(from_coarse ? 0 : 2);
        return [this, azimuth, mark, phase]() -> int {
            const SteplinkSim::Axis& a = azimuth ? h_.sim.az : h_.sim.alt;
            const int fwd = azimuth ? RIGHT_KEY : UP_KEY, back = azimuth ? LEFT_KEY : DOWN_KEY;
            const double remaining = (mark - a.angle()) / a.deg_per_step;  // steps still to go
            if (*phase == 0) {
                if (remaining < 3 * 256) return back;
                *phase = 1;
            }
            if (*phase == 1) {
                if (remaining > 256 + 64) return fwd;
                *phase = 2;
                return F2_KEY;
            }
            return remaining > 4 ? fwd : F1_KEY;
        };
    }

    void calibrate(bool azimuth) {
        const SteplinkSim::Axis& a = azimuth ? h_.sim.az : h_.sim.alt;
        const double span = azimuth ? 360 : 90;
        double start_mark = 0;  // altitude: level
        if (azimuth) {
            user_.key('1');
            // The pointer is taped just counter-clockwise of where the scope
            // stands; it is reached turning clockwise.
            start_mark = a.angle() - 0.5;
        } else {
            user_.line("1");
        }
        user_.live(pan_onto(azimuth, start_mark, true));
        // The coarse run: stopped when about half a degree is left.
        const double short_steps = 0.5 / a.deg_per_step;
        const int pulses = static_cast<int>(std::floor((span / a.deg_per_step - short_steps) / 256));
        user_.idle(pulses);
        user_.key(F1_KEY);
        // The fine pan onto the end mark.
        user_.live(pan_onto(azimuth, start_mark + span, false));
        user_.key('x');  // "Hit any key"
        if (azimuth)
            calibrate_az_scale();
        else
            calibrate_alt_scale();
        if (user_.pending() != 0) std::fprintf(stderr, "calibration left %zu script items\n", user_.pending());
    }

    // Altitude of each table star now, and the pairs the program advises.
    void pick_pair(int& s1, int& s2) {
        for (;;) {
            sky_.lst_at_boot0 = uniform(0, 24);
            sky_.boot0 = h_.clock.boot;
            std::vector<int> up;
            std::vector<double> alt(20), az(20);
            for (int i = 0; i < 20; ++i) {
                sky_.altaz(REFERENCE_STARS[i].ra_hours, REFERENCE_STARS[i].dec_deg, alt[i], az[i]);
                if (alt[i] >= 20 && alt[i] <= 50) up.push_back(i);
            }
            std::vector<std::pair<int, int>> pairs;
            for (int i : up)
                for (int j : up)
                    if (i != j && separation(alt[i], az[i], alt[j], az[j]) > 45) pairs.push_back({i, j});
            if (pairs.empty()) continue;
            auto p = pairs[std::uniform_int_distribution<size_t>(0, pairs.size() - 1)(rng_)];
            s1 = p.first + 1;
            s2 = p.second + 1;
            return;
        }
    }

    void align() {
        int s1, s2;
        pick_pair(s1, s2);
        const ReferenceStar &a = REFERENCE_STARS[s1 - 1], &b = REFERENCE_STARS[s2 - 1];
        user_.key('x');
        user_.line(std::to_string(s1));
        user_.centre(a.ra_hours, a.dec_deg);
        user_.advance(uniform(10, 120));  // a look at the chart
        user_.line(std::to_string(s2));
        user_.centre(b.ra_hours, b.dec_deg);
        user_.line("");
        // Where the telescope is when each star is declared centred.
        struct AtStar {
            double mono, lst, alt_steps, az_steps, alt, az;
        };
        std::vector<AtStar> at;
        user_.on_f1 = [&] {
            at.push_back({h_.clock.mono, sky_.lst(), ms.alt_steps, ms.az_steps, h_.sim.alt.angle(), h_.sim.az.angle()});
        };
        two_star_align();
        user_.on_f1 = {};
        if (user_.pending() != 0) std::fprintf(stderr, "alignment left %zu script items\n", user_.pending());
        result_.stars += 2;

        AlignRecord r{};
        r.star1 = s1;
        r.star2 = s2;
        r.lat_error = ms.latitude_deg - sky_.latitude_deg;
        r.lst_error_s = std::remainder(clock_lst_reading() - sky_.lst(), 24.0) * 3600;
        r.right = ms.is_aligned && std::fabs(r.lat_error) <= 0.05 && std::fabs(r.lst_error_s) <= 0.005 * 3600;
        if (at.size() == 2) {
            r.lst1 = at[0].lst;
            r.elapsed = (at[1].mono - at[0].mono) * SIDEREAL_RATE / 3600;
            r.elapsed_read = std::floor(r.elapsed * 3600) / 3600;
            r.d_alt = ms.DSAL * at[1].alt_steps;  // the counters were zeroed at the first star
            r.d_az = ms.DSA * at[1].az_steps;
            r.true_d_alt = at[1].alt - at[0].alt;
            r.true_d_az = fold180(at[1].az - at[0].az);
        }
        result_.aligns.push_back(r);
        if (opt_.verbose && !r.right)
            std::printf("  lat %5.1f: stars %2d,%2d: latitude %+.3f deg, LST %+.1f s\n", sky_.latitude_deg, s1, s2,
                        r.lat_error, r.lst_error_s);
    }

    // Where the slew leaves the telescope, against the truth.
    SlewRecord score(double ra, double dec) {
        SlewRecord s{};
        double alt, az;
        sky_.altaz(ra, dec, alt, az);
        const double t_alt = h_.sim.alt.angle(), t_az = h_.sim.az.angle();
        const double c_alt = ms.DSAL * ms.alt_steps, c_az = ms.DSA * ms.az_steps;
        s.error = separation(t_alt, t_az, alt, az) * 60;
        s.model = separation(ms.goto_alt_deg, ms.goto_az_deg, alt, az) * 60;
        s.counters = separation(c_alt, c_az, t_alt, t_az) * 60;
        s.command = separation(c_alt, c_az, ms.goto_alt_deg, ms.goto_az_deg) * 60;
        s.alt = alt;
        s.dec = dec;
        s.alignment = static_cast<int>(result_.aligns.size()) - 1;
        return s;
    }

    void slew_session() {
        std::vector<std::pair<double, double>> targets;
        for (double alt : {15.0, 30.0, 45.0, 60.0, 75.0})
            for (int k = 0; k < 8; ++k) targets.push_back({alt, 45.0 * k + uniform(-10, 10)});
        for (auto z : {std::pair{85.0, 20.0}, {87.0, 290.0}, {88.5, 200.0}, {89.5, 110.0}}) targets.push_back(z);
        std::shuffle(targets.begin(), targets.end(), rng_);
        for (auto [t_alt, t_az] : targets) {
            h_.clock.advance(uniform(20, 120));  // a look at the last target
            double ra, dec;
            sky_.radec_at(t_alt, t_az, ra, dec);
            const double from_az = turn(h_.sim.az.angle());
            ms.ra_hours = ra;
            ms.dec_deg = dec;
            SlewRecord rec{};
            user_.slewing = true;
            user_.offered = false;
            user_.asked_return = false;
            user_.on_offer = [&] { rec = score(ra, dec); };
            flying_align();
            user_.slewing = false;
            if (!user_.offered) rec = score(ra, dec);
            rec.offered = user_.offered;
            if (user_.asked_return) ++result_.refusals;
            const double to_az = turn(h_.sim.az.angle());
            const double d = std::remainder(to_az - from_az, 360.0);
            rec.crossed_north = from_az + d < 0 || from_az + d >= 360;
            result_.slews.push_back(rec);
        }
    }

    const Options& opt_;
    const Mount& m_;
    std::mt19937& rng_;
    Harness h_;
    Sky sky_;
    BenchObserver user_;
    SiteResult result_;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--mount") {
            const char* v = value();
            o.mount = nullptr;
            for (const Mount& m : MOUNTS)
                if (v && std::strcmp(v, m.name) == 0) o.mount = &m;
            if (!o.mount) return false;
        } else if (a == "--alignments") {
            const char* v = value();
            if (!v || (o.alignments = std::atoi(v)) < 1) return false;
        } else if (a == "--sessions") {
            const char* v = value();
            if (!v || (o.sessions = std::atoi(v)) < 0) return false;
        } else if (a == "--seed") {
            const char* v = value();
            if (!v) return false;
            o.seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        } else if (a == "--latitudes") {
            const char* v = value();
            if (!v) return false;
            o.latitudes.clear();
            for (const char* p = v; *p;) {
                char* end;
                double lat = std::strtod(p, &end);
                if (end == p || lat < -70 || lat > 70) return false;
                o.latitudes.push_back(lat);
                p = *end == ',' ? end + 1 : end;
                if (*end && *end != ',') return false;
            }
        } else if (a == "--half-press") {
            o.half_press = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else {
            return false;
        }
    }
    return !o.latitudes.empty();
}

void print_worst(const SiteResult& r) {
    std::vector<const SlewRecord*> v;
    for (const SlewRecord& s : r.slews) v.push_back(&s);
    std::sort(v.begin(), v.end(), [](auto* a, auto* b) { return a->error > b->error; });
    for (size_t i = 0; i < v.size() && i < 5; ++i) {
        const SlewRecord& s = *v[i];
        const AlignRecord& a = r.aligns[static_cast<size_t>(s.alignment)];
        std::printf("  lat %5.1f: %.2f' at altitude %4.1f, dec %+5.1f (sky model %.2f', counters %.2f', slew %.2f'); "
                    "after stars %d and %d, LST %+.1f s, latitude %+.3f\n",
                    r.latitude, s.error, s.alt, s.dec, s.model, s.counters, s.command, a.star1, a.star2,
                    a.lst_error_s, a.lat_error);
    }
    for (const AlignRecord& a : r.aligns)
        if (!a.right || std::fabs(a.lst_error_s) > 6 || std::fabs(a.lat_error) > 0.03)
            std::printf("  lat %5.1f: alignment on stars %d and %d %s: LST %+.1f s, latitude %+.3f; true LST at "
                        "the first %.6f h, elapsed %.6f h (read %.6f), measured d_alt %.5f d_az %.5f (true %.5f "
                        "%.5f)\n",
                        r.latitude, a.star1, a.star2, a.right ? "poor" : "wrong", a.lst_error_s, a.lat_error, a.lst1,
                        a.elapsed, a.elapsed_read, a.d_alt, a.d_az, a.true_d_alt, a.true_d_az);
}
}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: pointing_bench [--mount medium|fine|coarse] [--alignments N] [--sessions N]\n"
                     "                      [--latitudes a,b,...] [--seed N] [--half-press] [--verbose]\n");
        return 2;
    }
    o.sessions = std::min(o.sessions, o.alignments);
    const Mount& m = *o.mount;
    std::printf("Mount \"%s\": altitude %.6f deg/step, slack %d steps; azimuth %.6f deg/step, slack %d steps.\n",
                m.name, m.alt_dps, m.alt_slack, m.az_dps, m.az_slack);
    std::printf("The program starts with DSAL %+.1f%% and DSA %+.1f%% off, and backlash set to the true slack.\n",
                (ALT_START_ERROR - 1) * 100, (AZ_START_ERROR - 1) * 100);
    std::printf("Stars centred within %s.\nPer latitude: %d alignments, %d of them followed by slews to 44 "
                "targets all over the sky.\n\n",
                o.half_press ? "half a fine press (4 steps)" : "a step (letting the star drift on, 60 s at most)",
                o.alignments, o.sessions);

    std::mt19937 rng(o.seed);
    std::vector<SiteResult> results;
    bool all_met = true;
    std::printf("Pointing error of each slew (arcminutes), and alignments right (latitude within 0.05 deg,\n"
                "sidereal time within 0.005 h). Goals: median < 1, 90%% < 2, max < 5; 99%% right.\n\n");
    std::printf("  latitude  slews  median    90%%     max   alignments right\n");
    for (double lat : o.latitudes) {
        auto t0 = std::chrono::steady_clock::now();
        Site site(o, lat, rng);
        SiteResult r = site.run();
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::vector<double> err;
        for (const SlewRecord& s : r.slews) err.push_back(s.error);
        int right = 0;
        for (const AlignRecord& a : r.aligns) right += a.right;
        const double share = 100.0 * right / static_cast<double>(r.aligns.size());
        const double med = quantile(err, 0.5), p90 = quantile(err, 0.9), mx = quantile(err, 1);
        std::printf("  %8.1f %6zu %7.2f %7.2f %7.2f   %4d/%-4zu %6.1f%%\n", lat, r.slews.size(), med, p90, mx, right,
                    r.aligns.size(), share);
        all_met = all_met && share >= 99 && (err.empty() || (med < 1 && p90 < 2 && mx < 5));
        results.push_back(std::move(r));
    }
    std::printf("\nGoals %s.\n", all_met ? "met" : "NOT met");

    std::printf("\nWhat the error is made of (arcminutes, median / max): the program's target against the\n"
                "true one (its sidereal time and latitude), its counters against where the telescope\n"
                "points (frame set at the second star, scale, backlash), and the counters against its\n"
                "target (whole steps, dead bands). Alignment residuals: sidereal time in seconds\n"
                "(median, 1%% and 99%%, worst), |latitude| in degrees (median / max).\n\n");
    std::printf("  latitude   sky model    counters       slew | LST med    1%%   99%%  worst | latitude\n");
    for (const SiteResult& r : results) {
        std::vector<double> model, count, cmd, lst, lat;
        for (const SlewRecord& s : r.slews) {
            model.push_back(s.model);
            count.push_back(s.counters);
            cmd.push_back(s.command);
        }
        for (const AlignRecord& a : r.aligns) {
            lst.push_back(a.lst_error_s);
            lat.push_back(std::fabs(a.lat_error));
        }
        const double worst = std::fabs(quantile(lst, 0)) > quantile(lst, 1) ? quantile(lst, 0) : quantile(lst, 1);
        std::printf("  %8.1f %5.2f/%5.2f %5.2f/%5.2f %4.2f/%4.2f | %+7.1f %+5.1f %+5.1f %+6.1f | %.3f/%.3f\n",
                    r.latitude, quantile(model, 0.5), quantile(model, 1), quantile(count, 0.5), quantile(count, 1),
                    quantile(cmd, 0.5), quantile(cmd, 1), quantile(lst, 0.5), quantile(lst, 0.01),
                    quantile(lst, 0.99), worst, quantile(lat, 0.5), quantile(lat, 1));
    }

    std::printf("\nScale calibrations (relative error of DSAL and DSA), stars, slews (across north, above\n"
                "80 degrees with their worst error, flying-align offers declined, refused), run time.\n\n");
    for (const SiteResult& r : results) {
        int crossed = 0, zenith = 0, offers = 0;
        double zenith_max = 0;
        for (const SlewRecord& s : r.slews) {
            crossed += s.crossed_north;
            offers += s.offered;
            if (s.alt > 80) {
                ++zenith;
                zenith_max = std::max(zenith_max, s.error);
            }
        }
        std::printf("  %8.1f  DSAL %+.0e DSA %+.0e | stars %d: %d not settled, %d given up | slews: %d across "
                    "north, %d high (%.2f'), %d offers, %d refused | %.1f s\n",
                    r.latitude, r.alt_scale_error, r.az_scale_error, r.stars, r.unsettled, r.given_up, crossed, zenith,
                    zenith_max, offers, r.refusals, r.seconds);
    }
    if (o.verbose) {
        std::printf("\nThe worst slews, and the alignments that went wrong or nearly so:\n");
        for (const SiteResult& r : results) print_worst(r);
    }
    return 0;
}
