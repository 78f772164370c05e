// Pointing accuracy in simulation, on a night as a real one is. The
// program's own procedures run against the simulated Steplink under a true
// sky that owes nothing to the program: ERFA's observed place (eraApco13,
// eraAtciq, eraAtioq: precession, nutation, aberration, refraction for
// 1010 hPa and 10 C) of stars with their proper motions, on a date (by
// default 2027-03-01, the time of night drawn for each alignment), seen
// through a mount whose azimuth axis may be tilted, whose optics may have
// cone error and whose axes may not be square, with axes whose true degrees
// per step differ by a few percent from what the program starts with, and
// gear slack.
//
// The true stars are published positions at epoch 2000.0
// (tools/catalog-facts/bright-stars-epoch2000.csv: PyEphem's bright-star
// table, computed with Skyfield), independent of the program's reference
// table and of tools/make_star_data that makes it from kstars-data: the
// alignment's stars are found in it by name, so a wrong position in the
// table (an epoch, a proper motion, a typing slip) shows as pointing error.
// The program is given its own table's stars by number, and the other stars
// (check stars, model stars, the slews' targets) as a catalog would give
// them, from the true list.
//
// For each latitude (each at a longitude of its own, which the program
// never learns):
//  1. the azimuth and altitude scale calibrations, done as a user does them:
//     the starting pan onto the mark, a coarse run stopped about half a
//     degree short of the end mark, and fine presses onto the end mark
//     until it is within half a press; with mark errors, each mark is
//     where it is only to within +-0.05 degree;
//  2. with the backlash effect, the program's backlash calibration on each
//     axis, the observer judging from the true gear whether the star jumps
//     (a jump under a few steps, drawn up to 3, goes unseen); without it
//     the program's backlash is set to the true slack;
//  3. two-star alignments on random pairs of table stars that follow the
//     program's advice (more than 45 degrees apart, both 20 to 50 degrees
//     high), each star centred by panning until the simulated telescope
//     points at it within a step (with the centring effect, at a random
//     point within +-2 steps of it on each axis); the alignment is right
//     when gotos to two check stars (other bright stars 20 to 75 degrees
//     high) both end within 5 arcminutes of them;
//  4. after each alignment (or the first --sessions of them), slews through
//     the flying align to 44 targets all over the visible sky, across north
//     and up to the zenith, each scored by the true pointing error when the
//     slew ends; the flying align's offers are declined, or with the flying
//     effect taken: the observer recentres the target (with the centring
//     error) and presses F1 after the seconds the program asks for; a goto
//     the program refuses (the Sun's guard, as dawn nears) is counted among
//     the refused and not scored.
//  5. with --model-stars N (more than 2), before the slews: N - 2 more stars
//     added to the pointing model (key a's dialogue), each a goto to a true
//     star spread over the sky away from the others (the first 70 to 78
//     degrees high when chosen, as the README advises, so below 80 when
//     centred: higher up the observer's centring in azimuth cannot keep up
//     with the sky; the others 15 to 75), centred with the usual centring
//     error; a point the model's screen names as likely another star, or as
//     most likely wrong in a refused fit, is dropped and another star taken
//     (twice at most); the flying align's offer of a model point is
//     declined, so each row measures its N stars.
//
// Effects (--effects a,b,... or --table for one row each):
//   refraction  the air refracts (and the program's REFRACTION is 1)
//   date        the sky of the date, not J2000 (the program's apparent place on)
//   stars       true stars: proper motion to the date (the program's too)
//   centring    centring within a random +-2 steps
//   tilt        the azimuth axis tilted (--tilt DEG, default 0.5; "random":
//               0 to 1), towards a random azimuth
//   backlash    backlash by the program's calibration, judged within 3 steps
//   flying      flying align offers taken
//   marks       calibration marks within +-0.05 degree
//   cone        cone error (--cone DEG, default 0.1)
//   nonperp     axes out of square (--nonperp DEG, default 0.05)
//   goal        refraction, date, stars, centring, tilt random, backlash, flying
//   nofly       the goal's night with the flying align's offers declined
//   full        all, tilt 0.5
// An effect the world lacks is switched off in the program too where it has
// a switch, so that each row measures the program on a world it is set for.
//
// Mounts: medium (about 4 and 5 arcseconds per step, the default), fine
// (1 arcsecond) and coarse (15 and 19 arcseconds).
//
// Usage: pointing_bench [--mount medium|fine|coarse] [--alignments N]
//                       [--sessions N] [--latitudes a,b,...] [--seed N]
//                       [--date YYYY-MM-DD] [--effects LIST] [--tilt DEG|random]
//                       [--cone DEG] [--nonperp DEG] [--table] [--plot FILE]
//                       [--half-press] [--verbose] [--rough PCT]
//                       [--assist same|moved] [--park] [--moon]
//   --table       one row per effect, then the goal and the full rows
//   --plot FILE   the error of each slew over the sky (altitude, azimuth,
//                 arcminutes), for docs/pointing-error.gp
//   --half-press  centre the stars only to half a fine press, no waiting
//   --rough PCT   after the calibrations, each scale put PCT percent off
//                 (either way, at random), as a rough calibration leaves
//                 it: what the flying align's refinements make of it
//   --verbose     also list the worst slews and the poorest alignments
//   --model-stars N  stars in the pointing model (2: the alignment's alone)
//   --model-table one row per model size, 2 to 6 stars, on the full night
//                 (or the --effects given)
//   --assist same the scope keeps its site (VX54.INI in a scratch folder):
//                 from the second alignment of a latitude on, the observer
//                 takes the pair the star table suggests and the program's
//                 offer of the slew to the second star; where the slew
//                 lands (before any centring) against the true star, degrees
//   --assist moved the same, the tripod set up anew before each alignment
//                 with a tilt that differs by up to 1 degree from the one
//                 the site was learned with (both 0 to 1 degree, towards
//                 random azimuths), the site kept the last alignment's
//   --assist anew the same with each new tilt drawn afresh (0 to 1 degree
//                 towards a random azimuth): changes of tilt up to 2 degrees
//   --remembered  the mount remembered: for each alignment, a night that
//                 builds a 5-star model and quits (the program keeps the
//                 mount's cone and out-of-square in VX54.INI), then a new
//                 start on a tripod set up anew (tilt drawn afresh, 0 to 1
//                 degree) that reads them back through the program's own
//                 code and aligns on two stars; beside it the same second
//                 night with the terms forgotten (a plain 2-star night), and
//                 again with the simulated mount's own terms written to
//                 VX54.INI (the floor that the second night's own two stars
//                 leave); each night's largest error, and the nights whose
//                 slews all end within 1.5'. The fitted terms against the
//                 simulated mount's, and the spread of the 5 points in
//                 altitude. Effects default to goal,cone,nonperp.
//   --park        after each alignment's slews (the first --sessions), the
//                 program parks at the quit question; the next night (1 to
//                 29 days on, the PC's clock off by -1 to +1 second) it
//                 resumes from the park and the 44 slews run again: the
//                 resumed pointing against the alignment's own
//   --moon        a Moon goto on the tilted tripod, both ways: after each
//                 alignment's slews (the first --sessions), at 3 moments of
//                 the next 30 days when the Moon stands 15 to 80 degrees
//                 high and the Sun below -6 (the program left running), the
//                 direct goto `moon`, once with the site the alignment
//                 learned (the mount frame's, off by about the tilt) and
//                 once with SITE_LATITUDE/SITE_LONGITUDE set to the true
//                 site in VX54.INI (a scratch folder), each from a goto
//                 elsewhere; median and max of each way against the Moon's
//                 true place, and a line that says which did better. The
//                 effects must hold the sky of the date (goal does); not
//                 with --table, --model-table or --remembered.
//
// The Moon's true place (--moon) is its topocentric apparent place for the
// true site and time from liberfa alone (eraMoon98, eraPnm06a, ERFA's
// sidereal time and the WGS84 site: tests/support/true_bodies.h), observed
// as the stars are; nothing of it comes from the program's bodies code.
#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "align/flying_align.h"
#include "align/body_goto.h"
#include "align/goto_slew.h"
#include "align/pointing_model.h"
#include "align/reference_stars.h"
#include "align/slew_menu.h"
#include "align/tracking.h"
#include "align/two_star_align.h"
#include "calib/axis_scale.h"
#include "calib/backlash_cal.h"
#include "drive/mount_limits.h"
#include "drive/pan.h"
#include "sky/pointing.h"
#include "support/harness.h"
#include "support/temp_dir.h"
#include "support/true_bodies.h"
#include "support/true_sky.h"
#include "align/park.h"
#include "calib/cal_files.h"
#include "calib/mount_terms.h"
#include "calib/scope_site.h"
#include "sky/lst_clock.h"
#include "sky/site.h"
#include "sky/time_scales.h"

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
// The air, as the world has it and as the program's settings give it.
constexpr double PRESSURE_HPA = 1010, TEMPERATURE_C = 10, HUMIDITY = 0.5, WAVELENGTH_UM = 0.55;
// Each latitude's longitude (the program never learns it).
double longitude_for(double lat) { return lat < -20 ? 149.1 : lat < 20 ? -78.5 : lat < 50 ? -3.7 : 24.9; }

struct Effects {
    bool refraction = false, date = false, stars = false, centring = false, tilt = false, backlash = false,
         flying = false, marks = false, cone = false, nonperp = false;
    double tilt_deg = 0.5;  // negative: random 0 to 1 for each site
    double cone_deg = 0.1, nonperp_deg = 0.05;
    double centring_steps = 2, marks_deg = 0.05, judge_steps = 3;
};

bool add_effect(Effects& e, const std::string& name) {
    if (name == "none") return true;
    if (name == "refraction") return e.refraction = true;
    if (name == "date") return e.date = true;
    if (name == "stars") return e.stars = true;
    if (name == "centring") return e.centring = true;
    if (name == "tilt") return e.tilt = true;
    if (name == "backlash") return e.backlash = true;
    if (name == "flying") return e.flying = true;
    if (name == "marks") return e.marks = true;
    if (name == "cone") return e.cone = true;
    if (name == "nonperp") return e.nonperp = true;
    if (name == "goal") {
        for (const char* n : {"refraction", "date", "stars", "centring", "tilt", "backlash", "flying"}) add_effect(e, n);
        e.tilt_deg = -1;
        return true;
    }
    if (name == "nofly") {  // the goal's night with the flying align's offers declined
        add_effect(e, "goal");
        e.flying = false;
        return true;
    }
    if (name == "full") {
        for (const char* n : {"refraction", "date", "stars", "centring", "tilt", "backlash", "flying", "marks", "cone",
                              "nonperp"})
            add_effect(e, n);
        return true;
    }
    return false;
}

struct Options {
    const Mount* mount = &MOUNTS[0];
    int alignments = 200;
    int sessions = 200;  // the first alignments that are each followed by slews
    std::vector<double> latitudes{-35, 0, 40, 60};
    unsigned seed = 20270101;
    double date_unix = 1803859200.0;  // 2027-03-01 0h UTC
    std::string effects = "goal";
    double tilt = 0.5, cone = 0.1, nonperp = 0.05;
    bool tilt_random = false;
    bool table = false;
    std::string plot;
    double rough_pct = 0;      // the scales left this far off (percent) after the calibrations
    bool half_press = false;  // centre only to half a fine press, no waiting
    bool verbose = false;
    int model_stars = 2;
    bool model_table = false;
    bool effects_given = false;
    std::string assist;  // "", "same" or "moved"
    bool park = false;
    bool remembered = false;
    bool moon = false;
};

// A star of the true sky: J2000 at epoch 2000, proper motion (mas/yr, RA's
// times cos dec), parallax (mas; the published list gives none, so 0: the
// largest, Rigil Kentaurus's, moves it by under an arcsecond), its names.
struct TrueStar {
    std::string name;
    double ra, dec, pm_ra, pm_dec, parallax, mag;
    std::vector<std::string> names;  // the name and the other names
};

// The true sky's stars: published positions at epoch 2000.0 (PyEphem's
// bright-star table, computed with Skyfield from Hipparcos;
// tools/catalog-facts/bright-stars-epoch2000.csv), a source of its own,
// not the program's table nor the extraction that makes it, so that a
// fault in either shows here as a pointing error.
std::vector<TrueStar> load_true_stars() {
    const std::string path = std::string(VANTORIX_CATALOG_DIR) + "/../tools/catalog-facts/bright-stars-epoch2000.csv";
    std::ifstream f(path);
    std::vector<TrueStar> out;
    std::string line;
    std::getline(f, line);
    while (std::getline(f, line)) {
        std::stringstream ss(line);
        std::string c[7];
        for (std::string& x : c) std::getline(ss, x, ',');
        TrueStar s{c[0], std::stod(c[2]), std::stod(c[3]), std::stod(c[4]), std::stod(c[5]), 0, std::stod(c[6]), {c[0]}};
        std::stringstream other(c[1]);
        for (std::string n; other >> n;) {
            for (char& ch : n) ch = ch == '_' ? ' ' : ch;
            s.names.push_back(n);
        }
        out.push_back(s);
    }
    if (out.empty()) {
        std::fprintf(stderr, "no stars in %s\n", path.c_str());
        std::exit(1);
    }
    return out;
}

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

struct Vec {
    double x, y, z;  // north, east, up
};
Vec operator*(double k, Vec v) { return {k * v.x, k * v.y, k * v.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The true sky and the true mount: what the observer sees and where the
// telescope truly points, from ERFA and a mount model, nothing from the
// program.
class World {
public:
    World(const Effects& e, double lat, double lon, const ManualClock& clock) : fx_(e), lat_(lat), lon_(lon), clock_(&clock) {}

    void set_mount(double tilt_deg, double tilt_az_deg, double cone_deg, double nonperp_deg) {
        tilt_ = tilt_deg;
        tilt_az_ = tilt_az_deg;
        cone_ = cone_deg;
        nonperp_ = nonperp_deg;
    }
    double tilt() const { return tilt_; }

    // The observed place (altitude, azimuth) of a star now.
    void observed(const TrueStar& s, double& alt, double& az) { observed(s.ra, s.dec, s.pm_ra, s.pm_dec, s.parallax, alt, az); }
    void observed(double ra_h, double dec_d, double pm_ra, double pm_dec, double parallax, double& alt, double& az) {
        refresh();
        const double rc = ra_h * 15 * D2R, dc = dec_d * D2R;
        double ri = rc, di = dc;
        const bool moves = fx_.stars;
        const double pr = moves ? pm_ra / 3.6e6 * D2R / std::cos(dc) : 0, pd = moves ? pm_dec / 3.6e6 * D2R : 0;
        if (fx_.date) {
            eraAtciq(rc, dc, pr, pd, moves ? parallax / 1000 : 0, 0, &astrom_, &ri, &di);
        } else if (moves) {
            // The stars moved, the sky left at J2000.
            const double years = (julian_date() - 2451545.0) / 365.25;
            ri = rc + pr * years;
            di = dc + pd * years;
        }
        double aob, zob, hob, dob, rob;
        eraAtioq(ri, di, &astrom_, &aob, &zob, &hob, &dob, &rob);
        alt = 90 - zob * R2D;
        az = turn(aob * R2D);
    }
    // The observed place of the Sun or the Moon now: its topocentric
    // apparent place for the true site (tests/support/true_bodies.h, liberfa
    // alone), counted from the true equinox, taken to the CIRS origin by the
    // equation of the origins, then observed as the stars are (the Earth's
    // rotation, diurnal aberration, refraction).
    void observed_body(Body b, double& alt, double& az) {
        refresh();
        const double jd = julian_date(), w = std::floor(jd);
        double ra, dec, tai1, tai2, tt1, tt2;
        true_body_place(b, jd, lat_, lon_, ra, dec);
        eraUtctai(w, jd - w, &tai1, &tai2);
        eraTaitt(tai1, tai2, &tt1, &tt2);
        double aob, zob, hob, dob, rob;
        eraAtioq(eraAnp(ra * 15 * D2R + eraEo06a(tt1, tt2)), dec * D2R, &astrom_, &aob, &zob, &hob, &dob, &rob);
        alt = 90 - zob * R2D;
        az = turn(aob * R2D);
    }
    // The J2000 place (no proper motion) that is seen at an altitude and azimuth now.
    void j2000_at(double alt, double az, double& ra_h, double& dec_d) {
        refresh();
        double ri, di;
        eraAtoiq("A", az * D2R, (90 - alt) * D2R, &astrom_, &ri, &di);
        double rc = ri, dc = di;
        if (fx_.date) eraAticq(ri, di, &astrom_, &rc, &dc);
        ra_h = turn(rc * R2D) / 15;
        dec_d = dc * R2D;
    }

    // Where the telescope points for the mount's own angles (degrees).
    void pointing(double mount_alt, double mount_az, double& alt, double& az) const {
        const double A = mount_az * D2R, E = mount_alt * D2R, c = cone_ * D2R, n = nonperp_ * D2R;
        const Vec f{std::cos(A), std::sin(A), 0};
        const Vec axis = std::cos(n) * Vec{-std::sin(A), std::cos(A), 0} + std::sin(n) * Vec{0, 0, 1};
        const Vec up = std::cos(n) * Vec{0, 0, 1} + (-std::sin(n)) * Vec{-std::sin(A), std::cos(A), 0};
        Vec d = std::cos(c) * (std::cos(E) * f + std::sin(E) * up) + std::sin(c) * axis;
        if (tilt_ != 0) {
            // The azimuth axis leans by tilt_ towards tilt_az_: a rotation
            // about the horizontal line at right angles to that azimuth.
            const double t = tilt_ * D2R, p = (tilt_az_ + 90) * D2R;
            const Vec k{std::cos(p), std::sin(p), 0};
            d = std::cos(t) * d + std::sin(t) * cross(k, d) + (1 - std::cos(t)) * dot(k, d) * k;
        }
        alt = std::asin(std::clamp(d.z, -1.0, 1.0)) * R2D;
        az = turn(std::atan2(d.y, d.x) * R2D);
    }
    // The mount's angles that point at an altitude and azimuth (by
    // iteration on the model above, from the angles themselves).
    void mount_angles(double alt, double az, double near_az, double& mount_alt, double& mount_az) const {
        mount_alt = alt;
        mount_az = near_az + fold180(az - near_az);
        for (int i = 0; i < 60; ++i) {
            double a, z;
            pointing(mount_alt, mount_az, a, z);
            const double da = alt - a, dz = fold180(az - z);
            mount_alt += da;
            // Near the zenith a degree of azimuth is a small angle on the sky.
            mount_az += dz;
            if (std::fabs(da) < 1e-9 && std::fabs(dz) * std::cos(alt * D2R) < 1e-9) break;
        }
    }

    // The true date: the PC's clock less its error.
    double julian_date() const { return 2440587.5 + (clock_->utc_seconds - pc_clock_error_s) / 86400.0; }
    double pc_clock_error_s = 0;
    // The azimuth axis's direction (north, east, up) for the mount's tilt.
    Vec axis() const {
        const double t = tilt_ * D2R, a = tilt_az_ * D2R;
        return {std::sin(t) * std::cos(a), std::sin(t) * std::sin(a), std::cos(t)};
    }

private:
    void refresh() {
        const double jd = julian_date(), w = std::floor(jd);
        if (!(std::fabs(jd - cache_jd_) < 30.0 / 86400)) {
            double eo;
            eraApco13(w, jd - w, 0, lon_ * D2R, lat_ * D2R, 0, 0, 0, fx_.refraction ? PRESSURE_HPA : 0, TEMPERATURE_C,
                      HUMIDITY, WAVELENGTH_UM, &astrom_, &eo);
            cache_jd_ = jd;
        } else {
            eraAper13(w, jd - w, &astrom_);  // the Earth turned on
        }
    }
    Effects fx_;
    double lat_, lon_;
    const ManualClock* clock_;
    double tilt_ = 0, tilt_az_ = 0, cone_ = 0, nonperp_ = 0;
    eraASTROM astrom_{};
    double cache_jd_ = -1e9;
};

// The observer at the telescope. During a slew request it keeps off the
// keys; when the flying align offers its pan it either notes where the
// telescope points and declines with F1, or (taking it) notes, looks for a
// few seconds, recentres the target and presses F1, then Return.
class BenchObserver : public ObserverConsole {
public:
    using ObserverConsole::ObserverConsole;
    bool slewing = false;
    bool take_offer = false;
    bool offered = false;
    bool asked_return = false;  // the slew put up a message (a refusal)
    std::function<void()> on_offer;  // notes where the telescope points
    std::function<void()> recentre;  // queues the centring of the target
    std::function<void()> on_f1;     // outside slews, when the observer presses F1

    // While the offered slew to the second star runs, its looks for Esc
    // find no key (the centring waits for the pan).
    bool hold_polls = false;

    int next_key(int timeout_ms) override {
        if (hold_polls && timeout_ms == 0) return NO_KEY;
        if (!slewing) {
            int k = ObserverConsole::next_key(timeout_ms);
            if (k == F1_KEY && on_f1) on_f1();
            return k;
        }
        if (timeout_ms == 0) return NO_KEY;  // the slew looks for Esc
        if (timeout_ms < 0) {
            if (offered && take_offer) return RETURN_KEY;  // "Hit Ret..." after the factors
            asked_return = true;
            return RETURN_KEY;
        }
        if (!offered) {
            offered = true;
            if (on_offer) on_offer();
            if (take_offer && recentre) {
                clock->advance(8 + 4 * std::fabs(std::sin(clock->mono)));  // a look through the eyepiece
                recentre();
                slewing = false;  // the centring item takes the keys
                int k = ObserverConsole::next_key(timeout_ms);
                slewing = true;
                return k;
            }
        }
        if (take_offer) {  // the recentring goes on
            slewing = false;
            int k = ObserverConsole::next_key(timeout_ms);
            slewing = true;
            return k;
        }
        return F1_KEY;
    }
};

struct SlewRecord {
    double error, command;
    double alt, az, dec;
    int alignment;  // which alignment it followed
    bool crossed_north, offered;
};

struct AlignRecord {
    double lat_error, lst_error_s;
    double check1, check2;  // pointing errors at the check stars, arcminutes
    int star1, star2;
    bool right;
};

struct SiteResult {
    double latitude, tilt = 0;
    double alt_scale_error, az_scale_error;  // relative, after the calibrations
    double alt_scale_end, az_scale_end;      // and after the last slew
    int alt_backlash = 0, az_backlash = 0, alt_slack = 0, az_slack = 0;
    std::vector<AlignRecord> aligns;
    std::vector<SlewRecord> slews;
    std::vector<double> landings;       // --assist: degrees from the second star
    std::vector<double> tilt_changes;   // --assist moved: the tripod's change of tilt, degrees
    std::vector<SlewRecord> resumed;    // --park: the slews after each resume
    std::vector<SlewRecord> before_park;  // and those of the alignments parked
    std::vector<SlewRecord> plain_night;  // --remembered: the second night on two stars alone
    std::vector<SlewRecord> own_terms_night;  // --remembered: the second night from the simulated mount's own terms
    // --remembered: each second night's largest error, with the kept terms,
    // on two stars alone, and from the mount's own terms.
    std::vector<double> kept_night_max, plain_night_max, own_night_max;
    struct KeptTerms {
        bool kept;
        double cone, nonperp;     // as the first night's model kept them
        double lowest, highest;   // the model's points' altitudes (degrees)
        bool applied;             // the second night's alignment said it started from them
    };
    std::vector<KeptTerms> kept;  // --remembered, each first night
    // --moon: each moment's two gotos to the Moon.
    struct MoonGoto {
        double frame_error = NAN, user_error = NAN;  // the goto's true error, arcminutes, each way
        double frame_place = NAN, user_place = NAN;  // the program's Moon place against the true one, arcminutes
        double site_off_deg = NAN;                   // the alignment's site from the true one, on the globe
        double alt = 0;                              // the Moon's altitude
    };
    std::vector<MoonGoto> moon;
    int moon_refused = 0;  // Moon gotos refused or stopped (left out)
    int resumes = 0, resume_failures = 0;
    int unsettled = 0, given_up = 0, stars = 0, refusals = 0, taken = 0, refined = 0;
    int dropped_on_advice = 0;  // model points dropped as the model's screen advised
    double seconds = 0;
};

class Site {
public:
    Site(const Options& o, const Effects& e, const std::vector<TrueStar>& stars, double latitude, std::mt19937& rng)
        : opt_(o),
          fx_(e),
          stars_(stars),
          m_(*o.mount),
          rng_(rng),
          sky_(h_.clock, latitude, 0),
          user_(h_.clock, sky_, h_.sim),
          world_(e, latitude, longitude_for(latitude), h_.clock) {
        set_console(&user_);
        // The program is set for the world it is in.
        SkySettings s;
        s.apparent = e.date;
        s.proper_motion = e.stars;
        s.refraction = e.refraction;
        s.pressure_hpa = PRESSURE_HPA;
        s.temperature_c = TEMPERATURE_C;
        set_sky_settings(s);
        h_.clock.utc_seconds = o.date_unix + 3600 * night_middle();
        user_.max_empty_polls = 1L << 50;
        user_.seconds_per_key = m_.seconds_per_key;
        user_.tolerance_steps = 4;  // half a fine press
        user_.settle_steps = o.half_press ? 4 : (e.centring ? 0.5 : 1);
        user_.settle_seconds = 60;
        user_.offset = [this](double ra, double dec, double& da, double& dz) { offset(ra, dec, da, dz); };
        h_.sim.clock = &h_.clock;
        h_.sim.seconds_per_read = SECONDS_PER_STATUS_READ;
        set_axis(h_.sim.alt, m_.alt_dps, m_.alt_slack, uniform(5, 40));
        set_axis(h_.sim.az, m_.az_dps, m_.az_slack, uniform(0, 360));
        h_.cal.DSAL = m_.alt_dps * ALT_START_ERROR;
        h_.cal.DSA = m_.az_dps * AZ_START_ERROR;
        h_.cal.az_steps_per_rev = steps_per_rev_for(h_.cal.DSA);
        h_.cal.alt_backlash = m_.alt_slack;
        h_.cal.az_backlash = m_.az_slack;
        const double tilt = !e.tilt ? 0 : e.tilt_deg < 0 ? uniform(0, 1) : e.tilt_deg;
        world_.set_mount(tilt, uniform(0, 360), e.cone ? e.cone_deg : 0, e.nonperp ? e.nonperp_deg : 0);
        result_.latitude = latitude;
        result_.tilt = tilt;
        result_.alt_slack = m_.alt_slack;
        result_.az_slack = m_.az_slack;
        moon_rng_.seed(o.seed + static_cast<unsigned>(std::lround(1000 * (latitude + 90))));
    }
    ~Site() { set_sky_settings(SkySettings{}); }

    SiteResult run() {
        calibrate(true);
        calibrate(false);
        if (opt_.rough_pct > 0) {  // a rough calibration, for the flying align to mend
            h_.cal.DSAL *= 1 + (uniform(0, 1) < 0.5 ? -1 : 1) * opt_.rough_pct / 100;
            h_.cal.DSA *= 1 + (uniform(0, 1) < 0.5 ? -1 : 1) * opt_.rough_pct / 100;
            h_.cal.az_steps_per_rev = steps_per_rev_for(h_.cal.DSA);
        }
        result_.alt_scale_error = h_.cal.DSAL / m_.alt_dps - 1;
        result_.az_scale_error = h_.cal.DSA / m_.az_dps - 1;
        if (fx_.backlash) {
            calibrate_backlash(true);
            calibrate_backlash(false);
        }
        result_.alt_backlash = h_.cal.alt_backlash;
        result_.az_backlash = h_.cal.az_backlash;
        // The scope's settings in a scratch folder, named so that it keeps
        // its site and can park.
        std::unique_ptr<TempWorkDir> scratch;
        if (!opt_.assist.empty() || opt_.park || opt_.remembered || opt_.moon) scratch = std::make_unique<TempWorkDir>();
        if (!opt_.assist.empty() || opt_.park || opt_.remembered) set_text(h_.cal.scope_name, "Bench");
        if (opt_.remembered) {
            for (int i = 0; i < opt_.alignments; ++i) remembered_nights();
            result_.alt_scale_end = h_.cal.DSAL / m_.alt_dps - 1;
            result_.az_scale_end = h_.cal.DSA / m_.az_dps - 1;
            result_.unsettled = user_.unsettled;
            result_.given_up = user_.given_up;
            return result_;
        }
        for (int i = 0; i < opt_.alignments; ++i) {
            if ((opt_.assist == "moved" || opt_.assist == "anew") && i > 0) set_up_anew(opt_.assist == "moved");
            align();
            if (opt_.model_stars > 2 && h_.frame.is_aligned) add_model_stars(opt_.model_stars - 2);
            if (i < opt_.sessions) {
                const size_t from = result_.slews.size();
                slew_session();
                if (opt_.moon && h_.frame.is_aligned) moon_session();
                if (opt_.park) {
                    result_.before_park.insert(result_.before_park.end(), result_.slews.begin() + static_cast<long>(from),
                                               result_.slews.end());
                    park_and_resume();
                }
            }
            user_.transcript.clear();
        }
        if (opt_.verbose)
            std::printf("  lat %5.1f: %d key presses, %ld codes, %.1f hours on the clock\n", sky_.latitude_deg,
                        user_.presses, h_.sim.accepted, (h_.clock.mono - 1000) / 3600);
        result_.alt_scale_end = h_.cal.DSAL / m_.alt_dps - 1;
        result_.az_scale_end = h_.cal.DSA / m_.az_dps - 1;
        result_.unsettled = user_.unsettled;
        result_.given_up = user_.given_up;
        return result_;
    }

private:
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    // Hours after 0h UTC of local midnight (mean solar time) at the site.
    double night_middle() const { return 24 - longitude_for(sky_.latitude_deg) / 15; }

    // The star a centre() item names, if it is one of the list.
    const TrueStar* star_at(double ra, double dec) const {
        for (const TrueStar& s : stars_)
            if (s.ra == ra && s.dec == dec) return &s;
        return nullptr;
    }

    // Where the telescope points relative to a star or a place, in steps of
    // each axis, with this centring's error.
    void offset(double ra, double dec, double& da, double& dz) {
        double alt, az;
        if (const TrueStar* s = star_at(ra, dec))
            world_.observed(*s, alt, az);
        else
            world_.observed(ra, dec, 0, 0, 0, alt, az);
        double ma, mz;
        const double now_alt = h_.sim.alt.angle(), now_az = h_.sim.az.angle();
        if (landing_star_ && star_at(ra, dec) == landing_star_) {
            // The first look at the second star after the offered slew.
            double t_alt, t_az;
            world_.pointing(now_alt, now_az, t_alt, t_az);
            result_.landings.push_back(separation(t_alt, t_az, alt, az));
            result_.tilt_changes.push_back(last_tilt_change_);
            landing_star_ = nullptr;
            user_.hold_polls = false;
        }
        world_.mount_angles(alt, az, now_az, ma, mz);
        if (ra != last_ra_ || dec != last_dec_) {
            last_ra_ = ra;
            last_dec_ = dec;
            const double c = fx_.centring ? fx_.centring_steps : 0;
            aim_alt_ = uniform(-c, c);
            aim_az_ = uniform(-c, c);
        }
        // The observer judges in the eyepiece, on the sky: near the zenith
        // many steps of azimuth are a small angle.
        da = (ma - now_alt) / h_.sim.alt.deg_per_step + aim_alt_;
        dz = fold180(mz - now_az) * std::cos(alt * D2R) / h_.sim.az.deg_per_step + aim_az_;
    }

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

    double mark_error() { return fx_.marks ? uniform(-fx_.marks_deg, fx_.marks_deg) : 0; }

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
        start_mark += mark_error();
        user_.live(pan_onto(azimuth, start_mark, true));
        // The coarse run: stopped when about half a degree is left.
        const double short_steps = 0.5 / a.deg_per_step;
        const int pulses = static_cast<int>(std::floor((span / a.deg_per_step - short_steps) / 256));
        user_.idle(pulses);
        user_.key(F1_KEY);
        // The fine pan onto the end mark (an azimuth turn ends on the same
        // mark, seen again; the level and the zenith are two).
        const double end_mark = azimuth ? start_mark + span : span + mark_error();
        user_.live(pan_onto(azimuth, end_mark, false));
        user_.key('x');  // "Hit any key"
        if (azimuth)
            calibrate_az_scale(h_.cal, h_.axes, h_.frame, h_.night);
        else
            calibrate_alt_scale(h_.cal, h_.axes, h_.frame, h_.night);
        if (user_.pending() != 0) std::fprintf(stderr, "calibration left %zu script items\n", user_.pending());
    }

    // The backlash calibration: the program swings the axis back and forth
    // by its backlash value; the observer, watching a star, raises the value
    // until the star jumps at each reversal and lowers it until the jump no
    // longer shows. A jump up to `unseen` steps goes unnoticed.
    void calibrate_backlash(bool azimuth) {
        SteplinkSim::Axis& a = azimuth ? h_.sim.az : h_.sim.alt;
        int& value = azimuth ? h_.cal.az_backlash : h_.cal.alt_backlash;
        value = static_cast<int>(a.backlash / 2);  // a first guess well short
        const double unseen = uniform(0, fx_.judge_steps);
        auto last = std::make_shared<double>(a.output);
        auto phase = std::make_shared<int>(0);
        auto swings = std::make_shared<int>(0);
        user_.live([this, &a, last, phase, swings, unseen]() -> int {
            const double jump = std::fabs(a.output - *last);
            *last = a.output;
            if (++*swings < 2) return NO_KEY;  // the first swing takes the slack as it lay
            *swings = 0;
            if (*phase == 0) {
                if (jump > unseen) {
                    *phase = 1;
                    return 'd';
                }
                return 'i';
            }
            if (jump > unseen) return 'd';
            return F1_KEY;  // ends the item; the Return below ends the calibration
        });
        user_.key(RETURN_KEY);
        if (azimuth)
            calibrate_az_backlash(h_.cal, h_.axes, h_.frame);
        else
            calibrate_alt_backlash(h_.cal, h_.axes, h_.frame);
        if (user_.pending() != 0) std::fprintf(stderr, "backlash calibration left %zu script items\n", user_.pending());
    }

    // The table stars' true places now, and the pairs the program advises,
    // at a time of night drawn for this alignment.
    void pick_pair(int& s1, int& s2) {
        for (;;) {
            h_.clock.utc_seconds = opt_.date_unix + 3600 * (night_middle() + uniform(-5, 5));
            std::vector<int> up;
            std::vector<double> alt(20), az(20);
            for (int i = 0; i < 20; ++i) {
                world_.observed(*table_star(i + 1), alt[i], az[i]);
                if (alt[i] >= 20 && alt[i] <= 50) up.push_back(i);
            }
            std::vector<std::pair<int, int>> pairs;
            for (int i : up)
                for (int j : up)
                    if (i != j && separation(alt[i], az[i], alt[j], az[j]) > 45) pairs.push_back({i, j});
            if (pairs.empty()) continue;
            if (!opt_.assist.empty() && h_.frame.site_known) {
                // The pair the table marks, as the observer sees it now.
                const double jd = clock_julian_date();
                const StarAdvice advice =
                    advise_stars(current_sky_frame(), lst_from_longitude(h_.frame.site_longitude_deg, jd),
                                 h_.frame.site_latitude_deg);
                if (advice.first == 0) continue;
                s1 = advice.first;
                s2 = advice.second;
                return;
            }
            auto p = pairs[std::uniform_int_distribution<size_t>(0, pairs.size() - 1)(rng_)];
            s1 = p.first + 1;
            s2 = p.second + 1;
            return;
        }
    }

    // A table entry's star in the true list, by its name (the table spells
    // two of them its own way), never by the table's position.
    const TrueStar* table_star(int entry) {
        std::string name = std::string(REFERENCE_STARS[entry - 1].row).substr(5, 11);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (name == "Rigil Kent") name = "Rigil Kentaurus";
        if (name == "Archernar") name = "Achernar";
        for (const TrueStar& s : stars_)
            for (const std::string& n : s.names)
                if (n == name) return &s;
        std::fprintf(stderr, "no true star named %s\n", name.c_str());
        std::exit(1);
    }

    void align() {
        int s1, s2;
        pick_pair(s1, s2);
        last_pair_ = {s1, s2};
        const TrueStar &a = *table_star(s1), &b = *table_star(s2);
        user_.key('x');
        user_.line(std::to_string(s1));
        user_.centre(a.ra, a.dec);
        user_.advance(uniform(10, 120));  // a look at the chart
        user_.line(std::to_string(s2));
        const bool offered = !opt_.assist.empty() && h_.frame.site_known;
        if (offered) {
            user_.key('y');  // the slew to the second star
            landing_star_ = &b;
            user_.hold_polls = true;
        }
        user_.centre(b.ra, b.dec);
        user_.line("");
        two_star_align(h_.cal, h_.axes, h_.frame, h_.night);
        if (user_.pending() != 0) std::fprintf(stderr, "alignment left %zu script items\n", user_.pending());
        result_.stars += 2;

        AlignRecord r{};
        r.star1 = s1;
        r.star2 = s2;
        r.lat_error = h_.frame.latitude_deg - sky_.latitude_deg;
        // The program's sidereal time against the true local apparent one
        // (on a sky left at J2000, the Earth's rotation angle plus the
        // longitude: the hour angle there is counted from J2000's origin).
        // TT from UTC as the world's eraApco13 takes it (ERFA's own leap
        // seconds), UT1 as UTC.
        const double jd = world_.julian_date(), w = std::floor(jd);
        double tai1, tai2, tt1, tt2;
        eraUtctai(w, jd - w, &tai1, &tai2);
        eraTaitt(tai1, tai2, &tt1, &tt2);
        const double greenwich = fx_.date ? eraGst06a(w, jd - w, tt1, tt2) : eraEra00(w, jd - w);
        const double last = turn(greenwich * R2D + longitude_for(sky_.latitude_deg)) / 15;
        r.lst_error_s = std::remainder(clock_lst_reading(h_.frame) - last, 24.0) * 3600;
        // Judged by the pointing at two check stars.
        std::vector<const TrueStar*> checks;
        double alt1, az1, alt2, az2;
        world_.observed(a, alt1, az1);
        world_.observed(b, alt2, az2);
        std::vector<const TrueStar*> candidates;
        for (const TrueStar& s : stars_) {
            double alt, az;
            world_.observed(s, alt, az);
            if (alt >= 20 && alt <= 75 && separation(alt, az, alt1, az1) > 10 && separation(alt, az, alt2, az2) > 10)
                candidates.push_back(&s);
        }
        std::shuffle(candidates.begin(), candidates.end(), rng_);
        double errors[2] = {99, 99};
        for (size_t k = 0; k < 2 && k < candidates.size(); ++k) {
            const TrueStar& s = *candidates[k];
            // The program is given the star as a modern catalog does (moved
            // to the date when the world's stars move).
            double ra = s.ra, dec = s.dec;
            if (fx_.stars) {
                const double years = (world_.julian_date() - 2451545.0) / 365.25;
                dec = s.dec + s.pm_dec / 3.6e6 * years;
                ra = s.ra + s.pm_ra / 3.6e6 / std::cos(s.dec * D2R) * years / 15;
            }
            SlewRecord rec = slew_to(ra, dec, &s, false);
            errors[k] = rec.error;
            if (fx_.flying) keep_centred(s.ra, s.dec);
        }
        r.check1 = errors[0];
        r.check2 = errors[1];
        r.right = h_.frame.is_aligned && errors[0] <= 5 && errors[1] <= 5;
        result_.aligns.push_back(r);
        if (landing_star_) {
            // No centring reached the second star: nothing measured.
            landing_star_ = nullptr;
            user_.hold_polls = false;
        }
        if (opt_.verbose && !r.right)
            std::printf("  lat %5.1f: stars %2d,%2d: checks %.1f' %.1f'; latitude %+.3f deg, LST %+.1f s\n",
                        sky_.latitude_deg, s1, s2, r.check1, r.check2, r.lat_error, r.lst_error_s);
    }

    // Where the slew leaves the telescope, against the truth.
    SlewRecord score(double ra, double dec, const TrueStar* star) {
        SlewRecord s{};
        double alt, az, t_alt, t_az;
        if (star)
            world_.observed(*star, alt, az);
        else
            world_.observed(ra, dec, 0, 0, 0, alt, az);
        world_.pointing(h_.sim.alt.angle(), h_.sim.az.angle(), t_alt, t_az);
        const double c_alt = h_.cal.DSAL * h_.axes.alt_steps, c_az = h_.cal.DSA * h_.axes.az_steps;
        s.error = separation(t_alt, t_az, alt, az) * 60;
        s.command = separation(c_alt, c_az, slewed_.alt_deg, slewed_.az_deg) * 60;
        s.alt = alt;
        s.az = az;
        s.dec = dec;
        s.alignment = static_cast<int>(result_.aligns.size()) - 1;
        return s;
    }

    // One goto through the flying align; the offer taken or declined.
    SlewRecord slew_to(double ra, double dec, const TrueStar* star, bool may_take) {
        const double from_az = turn(h_.sim.az.angle());
        h_.night.ra_hours = ra;
        h_.night.dec_deg = dec;
        SlewRecord rec{};
        user_.slewing = true;
        user_.offered = false;
        user_.asked_return = false;
        user_.take_offer = may_take && fx_.flying;
        user_.on_offer = [&] { rec = score(ra, dec, star); };
        user_.recentre = [&] { user_.centre(ra, dec); };
        const double dsa0 = h_.cal.DSA, dsal0 = h_.cal.DSAL;
        flying_align(h_.cal, h_.axes, h_.frame, h_.night, Target::j2000(h_.night.ra_hours, h_.night.dec_deg),
                     [&](const SlewOutcome& o) { slewed_ = o; });
        if (dsa0 != h_.cal.DSA || dsal0 != h_.cal.DSAL) ++result_.refined;
        user_.slewing = false;
        if (!user_.offered) rec = score(ra, dec, star);
        rec.offered = user_.offered;
        if (user_.offered && user_.take_offer) ++result_.taken;
        if (user_.asked_return) ++result_.refusals;
        if (user_.pending() != 0) std::fprintf(stderr, "slew left %zu script items\n", user_.pending());
        const double to_az = turn(h_.sim.az.angle());
        const double d = std::remainder(to_az - from_az, 360.0);
        rec.crossed_north = from_az + d < 0 || from_az + d >= 360;
        return rec;
    }

    // More stars for the pointing model: true stars, the first high up (70
    // to 78 degrees when chosen, so still below 80 when centred; with none
    // there the highest from 45 up) and the others anywhere from 15 to 75
    // degrees, each as far as can be from the points so far (the best of a
    // dozen drawn), reached by a goto and centred in key a's dialogue. The
    // observer takes the model screen's advice: a point it names as likely
    // another star, or as most likely wrong in a refused fit, is dropped
    // (D and its number) and another star is taken in its place, twice at
    // most.
    void add_model_stars(int n) {
        // The alignment's stars where they stand now.
        std::vector<std::pair<double, double>> taken;
        for (int k = 0; k < 2; ++k) {
            const TrueStar& s = *table_star(k == 0 ? last_pair_.first : last_pair_.second);
            double alt, az;
            world_.observed(s, alt, az);
            taken.push_back({alt, az});
        }
        // The rule each star is chosen by: 0 high, 1 low with the spread,
        // others anywhere; a dropped point is replaced by its own rule (an
        // alignment star's by anywhere).
        constexpr int ANYWHERE = 2;
        std::vector<int> to_fill;
        for (int i = 0; i < n; ++i) to_fill.push_back(i);
        std::vector<int> chosen_by(model_star_points().size(), ANYWHERE);  // each point's rule
        int replaced = 0;
        while (!to_fill.empty()) {
            const int rule = to_fill.front();
            to_fill.erase(to_fill.begin());
            std::vector<const TrueStar*> up;
            std::vector<std::pair<double, double>> where;
            const TrueStar* highest = nullptr;
            std::pair<double, double> highest_at{45, 0};
            for (const TrueStar& s : stars_) {
                double alt, az;
                world_.observed(s, alt, az);
                // The first added star high up, where two stars leave the
                // mount's errors least known (as the README advises); the
                // others anywhere.
                const bool high = rule == 0;
                // Spread as the README advises for a model that finds the
                // mount's own terms: the second added star low.
                const bool low = spread_ && rule == 1;
                if (high ? alt >= 70 && alt <= 78 : low ? alt >= 15 && alt <= 25 : alt >= 15 && alt <= 75) {
                    up.push_back(&s);
                    where.push_back({alt, az});
                }
                if (high && alt <= 78 && alt > highest_at.first) {
                    highest = &s;
                    highest_at = {alt, az};
                }
            }
            if (up.empty() && highest != nullptr) {
                up.push_back(highest);
                where.push_back(highest_at);
            }
            if (up.empty()) return;
            size_t best = 0;
            double best_sep = -1;
            for (int draw = 0; draw < 12; ++draw) {
                const size_t k = std::uniform_int_distribution<size_t>(0, up.size() - 1)(rng_);
                double nearest = 360;
                for (auto [a, z] : taken) nearest = std::min(nearest, separation(a, z, where[k].first, where[k].second));
                if (nearest > best_sep) {
                    best_sep = nearest;
                    best = k;
                }
            }
            const TrueStar& s = *up[best];
            taken.push_back(where[best]);
            // The program is given the star as a modern catalog does.
            double ra = s.ra, dec = s.dec;
            if (fx_.stars) {
                const double years = (world_.julian_date() - 2451545.0) / 365.25;
                dec = s.dec + s.pm_dec / 3.6e6 * years;
                ra = s.ra + s.pm_ra / 3.6e6 / std::cos(s.dec * D2R) * years / 15;
            }
            slew_to(ra, dec, &s, false);
            user_.advance(uniform(10, 40));  // a look at the chart
            user_.line("");                   // the last goto's target
            user_.centre(s.ra, s.dec);
            user_.line("");  // the model's screen: done
            const bool added = add_model_star(h_.cal, h_.axes, h_.frame, h_.night).has_value();
            if (user_.pending() != 0) std::fprintf(stderr, "model star left %zu script items\n", user_.pending());
            result_.stars += 1;
            if (!added) continue;
            chosen_by.push_back(rule);
            const ModelJudgement& j = model_judgement();
            const int named = j.fault != ModelFault::none ? j.most_likely_wrong : j.likely_other_star;
            const size_t points = model_star_points().size();
            if (named >= 0 && replaced < 2 && points > 2) {
                // The model's screen again (a, M), the named point dropped.
                user_.line("D" + std::to_string(named + 1));
                user_.line("");
                model_screen(h_.cal, h_.axes, h_.frame, h_.night);
                if (user_.pending() != 0) std::fprintf(stderr, "model drop left %zu script items\n", user_.pending());
                if (model_star_points().size() < points) {
                    ++replaced;
                    ++result_.dropped_on_advice;
                    to_fill.insert(to_fill.begin(), chosen_by[static_cast<size_t>(named)]);
                    chosen_by.erase(chosen_by.begin() + named);
                }
            }
        }
    }

    // An observer who takes the flying align's offers keeps each target
    // centred while observing it, as the offer asks: the next offer
    // measures from there.
    void keep_centred(double ra, double dec) {
        user_.centre(ra, dec);
        cursor_key_pan(h_.cal, h_.axes, h_.frame, h_.night, PanLimits::mount);
    }

    // The tripod set up anew: the azimuth axis tilted 0 to 1 degree towards
    // a random azimuth (near: within a degree of the tilt before), the cone
    // and square as they were.
    void set_up_anew(bool near) {
        const Vec before = world_.axis();
        for (;;) {
            world_.set_mount(uniform(0, 1), uniform(0, 360), fx_.cone ? fx_.cone_deg : 0,
                             fx_.nonperp ? fx_.nonperp_deg : 0);
            last_tilt_change_ = std::acos(std::clamp(dot(before, world_.axis()), -1.0, 1.0)) * R2D;
            if (!near || last_tilt_change_ <= 1) return;
        }
    }

    // A new start of the program on the same scope: the record, the clock
    // and the model as at start, the calibration file's values (six
    // decimals) read again, then the scope's site and kept mount terms from
    // VX54.INI, as the start-up reads them.
    void new_start() {
        reset_pointing_model();
        reset_mount_limits();
        fresh_record();
        take_kept_mount_terms(h_.cal);
    }

    // The record and the clock as at start, the calibration file's values
    // (six decimals) read again, then the scope's site from VX54.INI.
    void fresh_record() {
        const double dsal = h_.cal.DSAL, dsa = h_.cal.DSA;
        const int alt_b = h_.cal.alt_backlash, az_b = h_.cal.az_backlash;
        const uint8_t offline = h_.axes.port_offline;
        user_.transcript.clear();
        h_.cal = Calibration{};
        h_.axes = Axes{};
        h_.frame = MountFrame{};
        h_.night = Night{};
        reset_lst_clock();
        reset_tracking(h_.night);
        set_text(h_.cal.scope_name, "Bench");
        h_.axes.port_offline = offline;
        h_.cal.DSAL = std::round(dsal * 1e6) / 1e6;
        h_.cal.DSA = std::round(dsa * 1e6) / 1e6;
        h_.cal.alt_backlash = alt_b;
        h_.cal.az_backlash = az_b;
        h_.cal.az_steps_per_rev = steps_per_rev_for(h_.cal.DSA);
        load_scope_site(h_.cal, h_.frame);
    }

    // --remembered: the first night builds a 5-star model and quits, which
    // keeps the mount's terms; the second, on the tripod set up anew, aligns
    // on two stars from them and slews; then the same second night with
    // them forgotten.
    void remembered_nights() {
        set_up_anew(false);
        new_start();
        model_forget_mount_terms();  // the first night measures afresh
        align();
        if (!h_.frame.is_aligned) return;
        spread_ = true;
        add_model_stars(3);
        spread_ = false;
        SiteResult::KeptTerms k{};
        k.lowest = 90;
        k.highest = -90;
        for (const ModelStarPoint& p : model_star_points()) {
            k.lowest = std::min(k.lowest, h_.cal.DSAL * p.alt_steps);
            k.highest = std::max(k.highest, h_.cal.DSAL * p.alt_steps);
        }
        if (opt_.verbose) {
            const ModelFit& f = last_model_fit();
            std::printf("  amp %.1f %.1f %.1f %.1f und %d%d%d%d|", f.amplification[0], f.amplification[1], f.amplification[2],
                        f.amplification[3], f.undetermined[0], f.undetermined[1], f.undetermined[2], f.undetermined[3]);
            std::printf("  lat %5.1f: %zu points, in use %d, fault %d, rms %.2f, cone %+.3f%s, square %+.3f%s\n",
                        sky_.latitude_deg, model_star_points().size(), model_in_use(),
                        static_cast<int>(model_judgement().fault), f.rms_arcmin, f.terms.cone,
                        f.used[TERM_CONE] ? "" : " (not fitted)", f.terms.nonperp,
                        f.used[TERM_NONPERP] ? "" : " (not fitted)");
            for (size_t q = 0; q < model_star_points().size(); ++q)
                std::printf("      %-12s alt %5.1f res %7.2f left out %7.2f\n", model_star_points()[q].name.c_str(),
                            h_.cal.DSAL * model_star_points()[q].alt_steps, f.residual_arcmin[q],
                            q < model_judgement().left_out_arcmin.size() ? model_judgement().left_out_arcmin[q] : 0.0);
        }
        if (opt_.verbose) {
            MountTermsRecord would;
            if (model_mount_terms_to_keep(h_.cal, h_.axes, would))
                std::printf("      to keep: cone %+.3f square %+.3f\n", would.cone_deg, would.nonperp_deg);
            else
                std::printf("      nothing to keep\n");
        }
        remember_mount_terms(h_.cal, h_.axes);  // the quit question's y
        MountTermsRecord t;
        std::string problem;
        k.kept = load_mount_terms(h_.cal.scope_name, t, problem) == MountTermsRead::ok;
        k.cone = t.cone_deg;
        k.nonperp = t.nonperp_deg;

        set_up_anew(false);
        const uint64_t seed = rng_();
        // The same second night three ways: from the kept terms, on two
        // stars alone, and from the simulated mount's own terms written to
        // VX54.INI (what the kept terms could at best be: the floor of a
        // two-star night's own centring).
        for (int night = 0; night < 3; ++night) {
            if (night == 2) {
                MountTermsRecord own;
                own.cone_deg = fx_.cone ? fx_.cone_deg : 0;  // as the simulated mount has them
                own.nonperp_deg = fx_.nonperp ? fx_.nonperp_deg : 0;
                own.date = "2027-03-01";
                const std::string problem = save_mount_terms(h_.cal.scope_name, own);
                if (!problem.empty()) std::fprintf(stderr, "the mount's own terms not written: %s\n", problem.c_str());
            }
            new_start();
            if (night == 1) model_forget_mount_terms();  // the plain 2-star night
            std::mt19937 same(static_cast<std::mt19937::result_type>(seed));  // every night the same draws
            std::swap(rng_, same);
            align();
            if (night == 0) k.applied = user_.transcript.find("mount terms from ") != std::string::npos;
            if (night == 2 && h_.frame.is_aligned && user_.transcript.find("mount terms from ") == std::string::npos)
                std::fprintf(stderr, "the mount's own terms were not applied\n");
            const size_t from = result_.slews.size();
            if (h_.frame.is_aligned) slew_session();
            std::swap(rng_, same);
            double night_max = 0;
            for (size_t q = from; q < result_.slews.size(); ++q) night_max = std::max(night_max, result_.slews[q].error);
            if (result_.slews.size() == from) continue;
            (night == 0 ? result_.kept_night_max : night == 1 ? result_.plain_night_max : result_.own_night_max)
                .push_back(night_max);
            if (night > 0) {
                std::vector<SlewRecord>& to = night == 1 ? result_.plain_night : result_.own_terms_night;
                to.insert(to.end(), result_.slews.begin() + static_cast<long>(from), result_.slews.end());
                result_.slews.resize(from);
            }
        }
        result_.kept.push_back(k);
        // The terms written again for the next first night to forget.
        clear_mount_terms(h_.cal.scope_name);
    }

    // Park at the quit question; the next night (1 to 29 days on, the PC's
    // clock off by up to a second) a new start of the program resumes, and
    // the slews run again.
    void park_and_resume() {
        // The park the quit question's p makes.
        if (!park_possible(h_.cal, h_.frame) || !park_telescope(h_.cal, h_.axes, h_.frame, h_.night)) {
            ++result_.resume_failures;
            return;
        }
        h_.clock.advance(86400 * std::floor(uniform(1, 30)) + uniform(-3600, 3600));
        const double error = uniform(-1, 1);
        h_.clock.utc_seconds += error;
        world_.pc_clock_error_s = error;
        // A new start, the park's model kept for its resume.
        fresh_record();
        user_.key('y');
        user_.line("");
        offer_resume(h_.cal, h_.axes, h_.frame, h_.night);
        if (!h_.frame.is_aligned) {
            ++result_.resume_failures;
        } else {
            ++result_.resumes;
            const size_t from = result_.slews.size();
            slew_session();
            result_.resumed.insert(result_.resumed.end(), result_.slews.begin() + static_cast<long>(from),
                                   result_.slews.end());
            result_.slews.resize(from);  // the default figures stay the alignments' own
        }
        h_.clock.utc_seconds -= error;
        world_.pc_clock_error_s = 0;
    }

    // The observer looks at the target for a while; the program tracks it
    // meanwhile, as its main screen does while it waits for a key.
    void look(double seconds) {
        for (double t = 0; t < seconds; t += TRACK_TICK_S) {
            h_.clock.advance(TRACK_TICK_S);
            while (tracking_work(h_.cal, h_.axes, h_.frame, h_.night) == 0) {
            }
        }
    }

    // --moon: the Moon's topocentric place depends on the site, and the
    // alignment learns the mount frame's (a tilted azimuth axis points at
    // the zenith of a place the tilt away). At MOON_MOMENTS moments drawn
    // over the 30 days after the alignment, when the Moon stands 15 to 80
    // degrees high at the true site and the Sun below -6, the program (left
    // running, its sidereal clock on) goes to the Moon twice: with the site
    // the alignment learned, and with SITE_LATITUDE/SITE_LONGITUDE set to
    // the true site in [Scope NAME] of VX54.INI and read back as a start-up
    // reads them. Each goto comes from a goto elsewhere (20 to 70 degrees
    // high, any azimuth), as the direct goto `moon` does it, and is scored
    // against the Moon's true observed place (World::observed_body).
    static constexpr int MOON_MOMENTS = 3;
    double moon_uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(moon_rng_); }

    // Geometric altitude of a body at the true site at a UTC Julian date,
    // from its true place and ERFA's sidereal time.
    double true_altitude(Body b, double jd) const {
        const double lat = sky_.latitude_deg, lon = longitude_for(lat), w = std::floor(jd);
        double ra, dec, tai1, tai2, tt1, tt2;
        true_body_place(b, jd, lat, lon, ra, dec);
        eraUtctai(w, jd - w, &tai1, &tai2);
        eraTaitt(tai1, tai2, &tt1, &tt2);
        const double ha = eraGst06a(w, jd - w, tt1, tt2) + lon * D2R - ra * 15 * D2R;
        return std::asin(std::sin(lat * D2R) * std::sin(dec * D2R) +
                         std::cos(lat * D2R) * std::cos(dec * D2R) * std::cos(ha)) *
               R2D;
    }

    // SITE_LATITUDE and SITE_LONGITUDE in the scope's section of VX54.INI
    // (the true site, or taken out), read back by the program's start-up
    // reader; the site kept from the last alignment stays as it was.
    void set_user_site(bool on) {
        const std::string name = h_.cal.scope_name;
        if (name.empty()) set_text(h_.cal.scope_name, "Bench");
        const std::string section = scope_section(h_.cal.scope_name);
        char lat[32], lon[32];
        std::snprintf(lat, sizeof lat, "%.6f", sky_.latitude_deg);
        std::snprintf(lon, sizeof lon, "%.6f", longitude_for(sky_.latitude_deg));
        std::string problem;
        const bool written = update_settings_file_quietly(
            [&](const std::string& text) {
                if (!on) return ini_remove(ini_remove(text, section, "SITE_LATITUDE"), section, "SITE_LONGITUDE");
                return ini_set(ini_set(text, section, "SITE_LATITUDE", lat), section, "SITE_LONGITUDE", lon);
            },
            problem);
        if (!written) {
            std::fprintf(stderr, "VX54.INI not written: %s\n", problem.c_str());
            std::exit(1);
        }
        const uint8_t known = h_.frame.site_known;
        const double site_lat = h_.frame.site_latitude_deg, site_lon = h_.frame.site_longitude_deg;
        load_scope_site(h_.cal, h_.frame);
        h_.frame.site_known = known;
        h_.frame.site_latitude_deg = site_lat;
        h_.frame.site_longitude_deg = site_lon;
        set_text(h_.cal.scope_name, name.c_str());
        if (h_.frame.user_site_known != (on ? 1 : 0)) {
            std::fprintf(stderr, "the user's site was not read back from VX54.INI\n");
            std::exit(1);
        }
    }

    // Where the telescope truly points against the Moon's true place now, arcminutes.
    double moon_error() {
        double alt, az, t_alt, t_az;
        world_.observed_body(Body::moon, alt, az);
        world_.pointing(h_.sim.alt.angle(), h_.sim.az.angle(), t_alt, t_az);
        return separation(t_alt, t_az, alt, az) * 60;
    }

    // The program's Moon place now for the site it uses, against the true
    // topocentric place (both of the date), arcminutes; and how far that
    // site is from the true one (degrees on the globe).
    double moon_place_error(double& site_off_deg) {
        const double jd = clock_julian_date();
        const ::Site site = observer_site(h_.frame, jd, clock_lst_exact(h_.frame));
        const BodyPlace p = body_place(Body::moon, jd, site);
        const double lat = sky_.latitude_deg, lon = longitude_for(lat);
        double ra, dec;
        true_body_place(Body::moon, world_.julian_date(), lat, lon, ra, dec);
        site_off_deg = separation(site.latitude_deg, site.longitude_deg, lat, lon);
        return separation(p.dec_deg, p.ra_hours * 15, dec, ra * 15) * 60;
    }

    // The direct goto `moon`: the program's target for the Moon (refused
    // without a site), then its slew; NaN when refused or stopped.
    double moon_goto() {
        const std::optional<Target> t = name_body(h_.frame, h_.night, Body::moon, true, false);
        if (!t) return NAN;
        double error = NAN;
        SlewOutcome slewed{SlewResult::UNUSABLE};  // till the slew tells
        user_.slewing = true;
        user_.offered = false;
        user_.asked_return = false;
        user_.take_offer = false;
        user_.on_offer = [&] { error = moon_error(); };
        flying_align(h_.cal, h_.axes, h_.frame, h_.night, *t, [&](const SlewOutcome& o) { slewed = o; });
        user_.slewing = false;
        if (!user_.offered) error = moon_error();
        if (user_.pending() != 0) std::fprintf(stderr, "Moon goto left %zu script items\n", user_.pending());
        return user_.asked_return || !slewed.done() ? NAN : error;
    }

    void moon_session() {
        const double start = h_.clock.utc_seconds;
        std::vector<double> moments;
        for (int tries = 0; moments.size() < MOON_MOMENTS && tries < 5000; ++tries) {
            const double t = start + moon_uniform(0, 30 * 86400.0);
            const double jd = 2440587.5 + (t - world_.pc_clock_error_s) / 86400;
            const double alt = true_altitude(Body::moon, jd);
            if (alt >= 15 && alt <= 80 && true_altitude(Body::sun, jd) < -6) moments.push_back(t);
        }
        std::sort(moments.begin(), moments.end());
        for (double t : moments) {
            if (t > h_.clock.utc_seconds) h_.clock.advance(t - h_.clock.utc_seconds);
            SiteResult::MoonGoto g;
            double alt, az;
            world_.observed_body(Body::moon, alt, az);
            g.alt = alt;
            for (bool user : {false, true}) {
                set_user_site(user);
                double ra, dec;
                world_.j2000_at(moon_uniform(20, 70), moon_uniform(0, 360), ra, dec);
                slew_to(ra, dec, nullptr, false);  // from elsewhere
                double off;
                const double place = moon_place_error(off);
                const double error = moon_goto();
                if (std::isnan(error)) ++result_.moon_refused;
                (user ? g.user_error : g.frame_error) = error;
                (user ? g.user_place : g.frame_place) = place;
                if (!user) g.site_off_deg = off;
            }
            set_user_site(false);
            if (!std::isnan(g.frame_error) && !std::isnan(g.user_error)) result_.moon.push_back(g);
        }
    }

    void slew_session() {
        std::vector<std::pair<double, double>> targets;
        for (double alt : {15.0, 30.0, 45.0, 60.0, 75.0})
            for (int k = 0; k < 8; ++k) targets.push_back({alt, 45.0 * k + uniform(-10, 10)});
        for (auto z : {std::pair{85.0, 20.0}, {87.0, 290.0}, {88.5, 200.0}, {89.5, 110.0}}) targets.push_back(z);
        std::shuffle(targets.begin(), targets.end(), rng_);
        for (auto [t_alt, t_az] : targets) {
            look(uniform(20, 120));  // a look at the last target
            double ra, dec;
            world_.j2000_at(t_alt, t_az, ra, dec);
            const SlewRecord rec = slew_to(ra, dec, nullptr, true);
            // A goto the program refused (the Sun's guard, near dawn) moved
            // nothing: counted among the refused, not scored.
            if (user_.asked_return) continue;
            result_.slews.push_back(rec);
            if (fx_.flying && t_alt < 80) keep_centred(ra, dec);  // no following through the zenith
        }
    }

    const Options& opt_;
    const Effects fx_;
    const std::vector<TrueStar>& stars_;
    const Mount& m_;
    std::mt19937& rng_;
    Harness h_;
    Sky sky_;
    BenchObserver user_;
    World world_;
    SiteResult result_;
    SlewOutcome slewed_{};  // what the last goto slew commanded
    double last_ra_ = NAN, last_dec_ = NAN, aim_alt_ = 0, aim_az_ = 0;
    std::pair<int, int> last_pair_{1, 2};
    const TrueStar* landing_star_ = nullptr;  // --assist: the second star, until the slew's landing is noted
    double last_tilt_change_ = 0;
    bool spread_ = false;  // add_model_stars: one high, one low, the rest anywhere
    std::mt19937 moon_rng_{20271225};  // --moon's draws, apart from the night's
};

bool parse_date(const char* v, double& unix_seconds) {
    int y, m, d;
    if (!v || std::sscanf(v, "%d-%d-%d", &y, &m, &d) != 3 || y < 2020 || y > 2100 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    double djm0, djm;
    if (eraCal2jd(y, m, d, &djm0, &djm) != 0) return false;
    unix_seconds = (djm0 + djm - 2440587.5) * 86400;
    return true;
}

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
        } else if (a == "--date") {
            if (!parse_date(value(), o.date_unix)) return false;
        } else if (a == "--effects") {
            const char* v = value();
            if (!v) return false;
            o.effects = v;
            o.effects_given = true;
        } else if (a == "--tilt") {
            const char* v = value();
            if (!v) return false;
            if (std::strcmp(v, "random") == 0)
                o.tilt_random = true;
            else if ((o.tilt = std::atof(v)) < 0 || o.tilt > 5)
                return false;
        } else if (a == "--cone") {
            const char* v = value();
            if (!v || std::fabs(o.cone = std::atof(v)) > 5) return false;
        } else if (a == "--nonperp") {
            const char* v = value();
            if (!v || std::fabs(o.nonperp = std::atof(v)) > 5) return false;
        } else if (a == "--table") {
            o.table = true;
        } else if (a == "--plot") {
            const char* v = value();
            if (!v) return false;
            o.plot = v;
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
        } else if (a == "--model-stars") {
            const char* v = value();
            if (!v || (o.model_stars = std::atoi(v)) < 2 || o.model_stars > 12) return false;
        } else if (a == "--model-table") {
            o.model_table = true;
        } else if (a == "--rough") {
            const char* v = value();
            if (!v || !((o.rough_pct = std::atof(v)) > 0) || o.rough_pct > 5) return false;
        } else if (a == "--half-press") {
            o.half_press = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--assist") {
            const char* v = value();
            if (!v || (std::strcmp(v, "same") != 0 && std::strcmp(v, "moved") != 0 && std::strcmp(v, "anew") != 0))
                return false;
            o.assist = v;
        } else if (a == "--park") {
            o.park = true;
        } else if (a == "--remembered") {
            o.remembered = true;
        } else if (a == "--moon") {
            o.moon = true;
        } else {
            return false;
        }
    }
    return !o.latitudes.empty();
}

bool effects_from(const Options& o, const std::string& list, Effects& e) {
    std::stringstream ss(list);
    std::string name;
    while (std::getline(ss, name, ','))
        if (!add_effect(e, name)) return false;
    const bool goal_tilt = list == "goal" || list == "nofly";  // a random tilt of 0 to 1 degree
    if (!goal_tilt && o.tilt_random) e.tilt_deg = -1;
    if (!goal_tilt && !o.tilt_random) e.tilt_deg = o.tilt;
    e.cone_deg = o.cone;
    e.nonperp_deg = o.nonperp;
    return true;
}

struct RowResult {
    std::vector<SiteResult> sites;
};

RowResult run_row(const Options& o, const Effects& e, const std::vector<TrueStar>& stars, std::mt19937& rng) {
    RowResult row;
    for (double lat : o.latitudes) {
        auto t0 = std::chrono::steady_clock::now();
        Site site(o, e, stars, lat, rng);
        SiteResult r = site.run();
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        row.sites.push_back(std::move(r));
    }
    return row;
}

struct Figures {
    double median, p90, max, right_share;
    size_t slews, aligns;
};

Figures figures(const SiteResult& r) {
    std::vector<double> err;
    for (const SlewRecord& s : r.slews) err.push_back(s.error);
    int right = 0;
    for (const AlignRecord& a : r.aligns) right += a.right;
    return {quantile(err, 0.5), quantile(err, 0.9), quantile(err, 1),
            100.0 * right / static_cast<double>(r.aligns.size()), r.slews.size(), r.aligns.size()};
}

void write_plot(const std::string& path, const RowResult& row) {
    std::ofstream f(path);
    f << "# altitude_deg azimuth_deg error_arcmin latitude\n";
    for (const SiteResult& r : row.sites)
        for (const SlewRecord& s : r.slews) f << s.alt << ' ' << s.az << ' ' << s.error << ' ' << r.latitude << '\n';
}

void print_details(const Options& o, const RowResult& row) {
    std::printf("\nThe slews' own part (the counters against the program's target: whole steps, dead bands,\n"
                "arcminutes median / max), the program's sidereal time against the true local apparent one\n"
                "(seconds: median, 1%%, 99%%) and its latitude against the site's (the fit takes a tilt of\n"
                "the azimuth axis as another latitude and sidereal time), check stars (arcminutes, median /\n"
                "max of the worse of each pair).\n\n");
    std::printf("  latitude  tilt |      slew | LST med    1%%   99%% | latitude med    max | checks\n");
    for (const SiteResult& r : row.sites) {
        std::vector<double> cmd, lst, lat, chk;
        for (const SlewRecord& s : r.slews) cmd.push_back(s.command);
        for (const AlignRecord& a : r.aligns) {
            lst.push_back(a.lst_error_s);
            lat.push_back(a.lat_error);
            chk.push_back(std::max(a.check1, a.check2));
        }
        std::printf("  %8.1f %5.2f | %4.2f/%4.2f | %+7.1f %+5.1f %+5.1f |     %+6.3f %+6.3f | %5.2f/%5.2f\n",
                    r.latitude, r.tilt, quantile(cmd, 0.5), quantile(cmd, 1), quantile(lst, 0.5), quantile(lst, 0.01),
                    quantile(lst, 0.99), quantile(lat, 0.5), quantile(lat, 1), quantile(chk, 0.5), quantile(chk, 1));
    }
    std::printf("\nScale calibrations (relative error of DSAL and DSA), backlash (program / true slack), stars\n"
                "(and model points dropped on the model screen's advice),\n"
                "slews (across north, above 80 degrees with their worst error, flying-align offers, taken,\n"
                "those that changed a scale and the scales' errors at the end, refused), run time.\n\n");
    for (const SiteResult& r : row.sites) {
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
        std::printf("  %8.1f  DSAL %+.0e DSA %+.0e | backlash alt %d/%d az %d/%d | stars %d: %d not settled, %d "
                    "given up, %d model points dropped as advised | slews: %d across north, %d high (%.2f'), %d offers, %d taken, %d refined (at the "
                    "end DSAL %+.0e DSA %+.0e), %d refused | %.1f s\n",
                    r.latitude, r.alt_scale_error, r.az_scale_error, r.alt_backlash, r.alt_slack, r.az_backlash,
                    r.az_slack, r.stars, r.unsettled, r.given_up, r.dropped_on_advice, crossed, zenith, zenith_max, offers, r.taken,
                    r.refined, r.alt_scale_end, r.az_scale_end, r.refusals, r.seconds);
    }
    if (o.verbose) {
        std::printf("\nThe worst slews:\n");
        for (const SiteResult& r : row.sites) {
            std::vector<const SlewRecord*> v;
            for (const SlewRecord& s : r.slews) v.push_back(&s);
            std::sort(v.begin(), v.end(), [](auto* a, auto* b) { return a->error > b->error; });
            for (size_t i = 0; i < v.size() && i < 5; ++i)
                std::printf("  lat %5.1f: %.2f' at altitude %4.1f azimuth %5.1f, dec %+5.1f (slew %.2f'), after "
                            "alignment %d\n",
                            r.latitude, v[i]->error, v[i]->alt, v[i]->az, v[i]->dec, v[i]->command, v[i]->alignment);
        }
    }
}

// Where the offered slew to the second star landed, degrees.
void print_assist(const Options& o, const RowResult& row) {
    std::printf("\nThe slew to the second star (--assist %s): where it lands against the true star, degrees%s.\n"
                "Goal: within 0.5 with the tripod as it was, 1.5 when set up anew with a tilt up to 1 degree.\n\n",
                o.assist.c_str(), o.assist != "same" ? ", and the tripod's change of tilt" : "");
    const auto within = [](const std::vector<double>& v, double limit) {
        size_t n = 0;
        for (double x : v) n += x <= limit;
        return v.empty() ? 0.0 : 100.0 * static_cast<double>(n) / static_cast<double>(v.size());
    };
    std::printf("  latitude  slews  median    90%%     99%%     max  <=0.5  <=1.5%s\n",
                o.assist != "same" ? "   change med / max   landing / change max" : "");
    std::vector<double> all;
    for (const SiteResult& r : row.sites) {
        all.insert(all.end(), r.landings.begin(), r.landings.end());
        std::printf("  %8.1f %6zu %7.3f %7.3f %7.3f %7.3f %5.1f%% %5.1f%%", r.latitude, r.landings.size(),
                    quantile(r.landings, 0.5), quantile(r.landings, 0.9), quantile(r.landings, 0.99),
                    quantile(r.landings, 1), within(r.landings, 0.5), within(r.landings, 1.5));
        if (o.assist != "same") {
            double worst = 0;
            for (size_t i = 0; i < r.landings.size(); ++i)
                if (r.tilt_changes[i] > 0.05) worst = std::max(worst, r.landings[i] / r.tilt_changes[i]);
            std::printf("   %6.3f / %6.3f   %6.2f", quantile(r.tilt_changes, 0.5), quantile(r.tilt_changes, 1), worst);
        }
        std::printf("\n");
    }
    std::printf("  all      %6zu %7.3f %7.3f %7.3f %7.3f %5.1f%% %5.1f%%\n", all.size(), quantile(all, 0.5),
                quantile(all, 0.9), quantile(all, 0.99), quantile(all, 1), within(all, 0.5), within(all, 1.5));
}

// The resumed parks against the alignments they came from, arcminutes.
void print_park(const RowResult& row) {
    std::printf("\nPark and resume (--park): the 44 slews after each alignment, and again after the park was\n"
                "resumed 1 to 29 days later with the PC's clock off by up to a second (arcminutes).\n"
                "Goal: the resumed median and max within 0.3 of the alignment's own.\n\n");
    std::printf("  latitude resumes  aligned: median   max | resumed: median   max | differences\n");
    for (const SiteResult& r : row.sites) {
        std::vector<double> a, b;
        for (const SlewRecord& s : r.before_park) a.push_back(s.error);
        for (const SlewRecord& s : r.resumed) b.push_back(s.error);
        std::printf("  %8.1f %4d/%-3d %14.2f %5.2f | %15.2f %5.2f | %+5.2f %+5.2f\n", r.latitude, r.resumes,
                    r.resumes + r.resume_failures, quantile(a, 0.5), quantile(a, 1), quantile(b, 0.5), quantile(b, 1),
                    quantile(b, 0.5) - quantile(a, 0.5), quantile(b, 1) - quantile(a, 1));
    }
}

// --remembered: the second night with the mount's kept terms against the
// same night on two stars alone, and the terms the first nights kept.
void print_remembered(const Options& o, const RowResult& row) {
    std::printf("\nThe mount remembered (--remembered): the second night's 44 slews after a 2-star alignment\n"
                "that starts from the terms the first night's 5-star model kept, against the same night\n"
                "with them forgotten (tripod set up anew, tilt 0 to 1 degree). Arcminutes.\n"
                "Goal: with the terms, median <= 0.6 and max <= 1.5.\n\n");
    std::printf("  latitude  nights | kept terms: median   90%%    max | plain 2-star: median   90%%    max | "
                "max below 80: kept  plain\n");
    for (const SiteResult& r : row.sites) {
        std::vector<double> a, b, a80, b80;
        for (const SlewRecord& s : r.slews) {
            a.push_back(s.error);
            if (s.alt < 80) a80.push_back(s.error);
        }
        for (const SlewRecord& s : r.plain_night) {
            b.push_back(s.error);
            if (s.alt < 80) b80.push_back(s.error);
        }
        std::printf("  %8.1f %7zu | %18.2f %6.2f %6.2f | %20.2f %6.2f %6.2f | %18.2f %6.2f\n", r.latitude,
                    r.kept.size(), quantile(a, 0.5), quantile(a, 0.9), quantile(a, 1), quantile(b, 0.5),
                    quantile(b, 0.9), quantile(b, 1), quantile(a80, 1), quantile(b80, 1));
    }
    std::printf("\nThe same second night from the simulated mount's own terms (written to VX54.INI, read back\n"
                "by the program): the best kept terms could give, the floor the two stars' own centring\n"
                "leaves. Then each night's largest error: its median over the nights, and the nights whose\n"
                "44 slews all end within 1.5'.\n\n");
    std::printf("  latitude | own terms: median   90%%    max | night's max, median: kept  plain   own | "
                "nights within 1.5': kept  plain   own\n");
    for (const SiteResult& r : row.sites) {
        std::vector<double> c;
        for (const SlewRecord& s : r.own_terms_night) c.push_back(s.error);
        const auto within = [](const std::vector<double>& v) {
            int n = 0;
            for (double x : v) n += x <= 1.5;
            return v.empty() ? 0.0 : 100.0 * n / static_cast<double>(v.size());
        };
        std::printf("  %8.1f | %17.2f %6.2f %6.2f | %25.2f %6.2f %5.2f | %24.0f%% %5.0f%% %4.0f%%\n", r.latitude,
                    quantile(c, 0.5), quantile(c, 0.9), quantile(c, 1), quantile(r.kept_night_max, 0.5),
                    quantile(r.plain_night_max, 0.5), quantile(r.own_night_max, 0.5), within(r.kept_night_max),
                    within(r.plain_night_max), within(r.own_night_max));
    }
    std::printf("\nThe terms kept against the simulated mount's (cone %.3f, out of square %.3f degree), and\n"
                "the 5 points' spread in altitude:\n\n",
                o.cone, o.nonperp);
    std::printf("  latitude kept/nights applied | cone: median  min    max  | square: median  min    max  | "
                "points from .. to (median)\n");
    for (const SiteResult& r : row.sites) {
        std::vector<double> c, n, lo, hi;
        int kept = 0, applied = 0;
        for (const auto& k : r.kept) {
            if (!k.kept) continue;
            ++kept;
            applied += k.applied;
            c.push_back(k.cone);
            n.push_back(k.nonperp);
            lo.push_back(k.lowest);
            hi.push_back(k.highest);
        }
        std::printf("  %8.1f %5d/%-5zu %6d | %12.3f %6.3f %6.3f | %14.3f %6.3f %6.3f | %5.1f .. %5.1f\n", r.latitude,
                    kept, r.kept.size(), applied, quantile(c, 0.5), quantile(c, 0), quantile(c, 1), quantile(n, 0.5),
                    quantile(n, 0), quantile(n, 1), quantile(lo, 0.5), quantile(hi, 0.5));
    }
}

// --moon: the Moon's gotos with the alignment's site and with the user's,
// against the true Moon; the stars' slews of the same alignments beside
// them; and a line that says what came of it.
void print_moon(const RowResult& row) {
    std::printf("\nThe Moon on a tilted tripod (--moon): after each alignment's slews, gotos to the Moon at 3\n"
                "moments of the next 30 days (Moon 15 to 80 degrees high, Sun below -6), each from a goto\n"
                "elsewhere, with the site the alignment learned and with SITE_LATITUDE/SITE_LONGITUDE set to\n"
                "the true site; against the Moon's true topocentric place for the true site and time (liberfa\n"
                "alone). Site off: the alignment's site from the true one (degrees on the globe); place: the\n"
                "program's Moon place for the alignment's site against the true one; the goto: where the\n"
                "telescope points. Arcminutes.\n\n");
    std::printf("  latitude  tilt gotos | site off med  max | place med   max | alignment's site: med   90%%    max "
                "| your site: med   90%%    max | stars' slews: med   max\n");
    std::vector<double> all_frame, all_user, all_place, all_user_place, all_stars;
    int refused = 0;
    for (const SiteResult& r : row.sites) {
        std::vector<double> off, place, fr, us, user_place, stars;
        for (const SiteResult::MoonGoto& g : r.moon) {
            off.push_back(g.site_off_deg);
            place.push_back(g.frame_place);
            user_place.push_back(g.user_place);
            fr.push_back(g.frame_error);
            us.push_back(g.user_error);
        }
        for (const SlewRecord& sr : r.slews) stars.push_back(sr.error);
        refused += r.moon_refused;
        all_frame.insert(all_frame.end(), fr.begin(), fr.end());
        all_user.insert(all_user.end(), us.begin(), us.end());
        all_place.insert(all_place.end(), place.begin(), place.end());
        all_user_place.insert(all_user_place.end(), user_place.begin(), user_place.end());
        all_stars.insert(all_stars.end(), stars.begin(), stars.end());
        std::printf("  %8.1f %5.2f %5zu | %12.3f %4.2f | %9.2f %5.2f | %21.2f %5.2f %6.2f | %14.2f %5.2f %6.2f | "
                    "%17.2f %5.2f\n",
                    r.latitude, r.tilt, r.moon.size(), quantile(off, 0.5), quantile(off, 1), quantile(place, 0.5),
                    quantile(place, 1), quantile(fr, 0.5), quantile(fr, 0.9), quantile(fr, 1), quantile(us, 0.5),
                    quantile(us, 0.9), quantile(us, 1), quantile(stars, 0.5), quantile(stars, 1));
    }
    std::printf("  all            %5zu |                   | %9.2f %5.2f | %21.2f %5.2f %6.2f | %14.2f %5.2f %6.2f | "
                "%17.2f %5.2f\n",
                all_frame.size(), quantile(all_place, 0.5), quantile(all_place, 1), quantile(all_frame, 0.5),
                quantile(all_frame, 0.9), quantile(all_frame, 1), quantile(all_user, 0.5), quantile(all_user, 0.9),
                quantile(all_user, 1), quantile(all_stars, 0.5), quantile(all_stars, 1));
    if (refused > 0) std::printf("  (%d Moon gotos refused or stopped, left out with their moment)\n", refused);
    if (all_frame.empty()) {
        std::printf("\nOutcome: no Moon goto measured.\n");
        return;
    }
    const double fm = quantile(all_frame, 0.5), f9 = quantile(all_frame, 0.9), fx = quantile(all_frame, 1);
    const double um = quantile(all_user, 0.5), u9 = quantile(all_user, 0.9), ux = quantile(all_user, 1);
    const double sm = quantile(all_stars, 0.5), sx = quantile(all_stars, 1);
    std::printf("\nOutcome: with SITE_LATITUDE/SITE_LONGITUDE the Moon's gotos end median %.2f' / max %.2f' from\n"
                "the Moon (its place from the program %.3f' at most from the true one; the stars' slews %.2f' /\n"
                "%.2f'); with the alignment's site median %.2f' / max %.2f' (its Moon place off by up to %.2f'):\n",
                um, ux, quantile(all_user_place, 1), sm, sx, fm, fx, quantile(all_place, 1));
    // The worst goto is the stars' pointing error as much as the site's:
    // the verdict is the median's and the 90 %'s, a difference under 0.05'
    // saying nothing.
    if (fm - um >= 0.05 && f9 - u9 >= 0.05)
        std::printf("the user's own site is the better, by %.2f' at the median and %.2f' at 90 %%.\n", fm - um,
                    f9 - u9);
    else if (um - fm >= 0.05 && u9 - f9 >= 0.05)
        std::printf("the alignment's site is the better, by %.2f' at the median and %.2f' at 90 %%.\n", um - fm,
                    u9 - f9);
    else
        std::printf("no clear difference (%+.2f' at the median, %+.2f' at 90 %%, the alignment's less the user's).\n",
                    fm - um, f9 - u9);
}

// One line per latitude: median, 90 %, max, alignments right.
void print_row_lines(const RowResult& row) {
    std::printf("  latitude  slews  median    90%%     max   alignments right\n");
    for (const SiteResult& r : row.sites) {
        const Figures f = figures(r);
        std::printf("  %8.1f %6zu %7.2f %7.2f %7.2f   %4d/%-4zu %6.1f%%\n", r.latitude, f.slews, f.median, f.p90,
                    f.max, static_cast<int>(std::lround(f.right_share * static_cast<double>(f.aligns) / 100)),
                    f.aligns, f.right_share);
    }
}

// "a-b" over the latitudes, or one figure when they agree.
std::string range(const RowResult& row, double Figures::*field, const char* fmt) {
    double lo = 1e9, hi = -1e9;
    for (const SiteResult& r : row.sites) {
        const double v = figures(r).*field;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    char a[32], b[32];
    std::snprintf(a, sizeof a, fmt, lo);
    std::snprintf(b, sizeof b, fmt, hi);
    return std::string(a) == b ? std::string(a) : std::string(a) + "-" + b;
}
}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: pointing_bench [--mount medium|fine|coarse] [--alignments N] [--sessions N]\n"
                     "                      [--latitudes a,b,...] [--seed N] [--date YYYY-MM-DD]\n"
                     "                      [--effects LIST] [--tilt DEG|random] [--cone DEG] [--nonperp DEG]\n"
                     "                      [--table] [--plot FILE] [--half-press] [--verbose] [--rough PCT]\n"
                     "                      [--model-stars N] [--model-table]\n"
                     "                      [--assist same|moved] [--park] [--remembered] [--moon]\n"
                     "effects: none refraction date stars centring tilt backlash flying marks cone nonperp\n"
                     "         goal nofly full\n");
        return 2;
    }
    o.sessions = std::min(o.sessions, o.alignments);
    if (o.moon) {
        Effects e;
        if (o.table || o.model_table || o.remembered || !effects_from(o, o.effects, e) || !e.date) {
            std::fprintf(stderr, "--moon goes with one row of effects that has the sky of the date (date), not with "
                                 "--table, --model-table or --remembered\n");
            return 2;
        }
    }
    const std::vector<TrueStar> stars = load_true_stars();
    const Mount& m = *o.mount;
    int y, mo, d, j;
    double fd;
    eraJd2cal(2440587.5, o.date_unix / 86400, &y, &mo, &d, &fd);
    std::printf("Mount \"%s\": altitude %.6f deg/step, slack %d steps; azimuth %.6f deg/step, slack %d steps.\n",
                m.name, m.alt_dps, m.alt_slack, m.az_dps, m.az_slack);
    std::printf("The program starts with DSAL %+.1f%% and DSA %+.1f%% off. The night of %04d-%02d-%02d; %zu true "
                "stars.\nPer latitude: %d alignments, %d of them followed by slews to 44 targets all over the sky.\n\n",
                (ALT_START_ERROR - 1) * 100, (AZ_START_ERROR - 1) * 100, y, mo, d, stars.size(), o.alignments,
                o.sessions);
    (void)j;

    std::mt19937 rng(o.seed);
    if (o.model_table) {
        // The pointing model's sizes on the full night: a row per size, and
        // each latitude's line.
        Effects e;
        const std::string list = o.effects_given ? o.effects : "full";
        if (!effects_from(o, list, e)) {
            std::fprintf(stderr, "unknown effect in %s\n", list.c_str());
            return 2;
        }
        std::printf("Effects: %s. The pointing model of 2 to 6 stars. Arcminutes, ranges over the latitudes",
                    list.c_str());
        for (double lat : o.latitudes) std::printf(" %g", lat);
        std::printf(".\nGoals: 5 stars median <= 1, 90%% <= 1.5, max <= 3; 4 stars median <= 1.2; 3 stars median\n"
                    "<= 1.5; 2 stars as the two-star program's row; 6 stars for comparison.\n\n");
        std::vector<RowResult> rows;
        for (int n = 2; n <= 6; ++n) {
            Options on = o;
            on.model_stars = n;
            std::mt19937 row_rng(o.seed);  // every size on the same nights
            rows.push_back(run_row(on, e, stars, row_rng));
        }
        std::printf("  %-10s %-11s %-11s %-11s %-11s %s\n", "stars", "median", "90%", "max", "right", "goals");
        for (int n = 2; n <= 6; ++n) {
            const RowResult& row = rows[static_cast<size_t>(n - 2)];
            bool met = true;
            for (const SiteResult& r : row.sites) {
                const Figures f = figures(r);
                if (n == 5) met = met && f.median <= 1 && f.p90 <= 1.5 && f.max <= 3;
                if (n == 4) met = met && f.median <= 1.2;
                if (n == 3) met = met && f.median <= 1.5;
            }
            std::printf("  %-10d %-11s %-11s %-11s %-11s %s\n", n, range(row, &Figures::median, "%.2f").c_str(),
                        range(row, &Figures::p90, "%.2f").c_str(), range(row, &Figures::max, "%.2f").c_str(),
                        range(row, &Figures::right_share, "%.1f").c_str(), n == 2 || n == 6 ? "-" : met ? "met" : "NOT met");
        }
        for (int n = 2; n <= 6; ++n) {
            std::printf("\n%d stars:\n", n);
            print_row_lines(rows[static_cast<size_t>(n - 2)]);
        }
        return 0;
    }
    if (o.remembered && !o.effects_given) o.effects = "goal,cone,nonperp";
    if (!o.table) {
        Effects e;
        if (!effects_from(o, o.effects, e)) {
            std::fprintf(stderr, "unknown effect in %s\n", o.effects.c_str());
            return 2;
        }
        std::printf("Effects: %s. Pointing error of each slew (arcminutes), and alignments right (both check\n"
                    "stars within 5'). Goals: median <= 0.8, 90%% <= 1.5, max <= 4; 99.5%% right.\n\n",
                    o.effects.c_str());
        const RowResult row = run_row(o, e, stars, rng);
        print_row_lines(row);
        bool met = true;
        for (const SiteResult& r : row.sites) {
            const Figures f = figures(r);
            met = met && f.right_share >= 99.5 && (r.slews.empty() || (f.median <= 0.8 && f.p90 <= 1.5 && f.max <= 4));
        }
        std::printf("\nGoals %s.\n", met ? "met" : "NOT met");
        print_details(o, row);
        if (!o.assist.empty()) print_assist(o, row);
        if (o.park) print_park(row);
        if (o.remembered) print_remembered(o, row);
        if (o.moon) print_moon(row);
        if (!o.plot.empty()) write_plot(o.plot, row);
        return 0;
    }

    // The table: one effect at a time, then the goal's and the full night.
    struct Row {
        const char* label;
        const char* effects;
    };
    const Row rows[] = {
        {"none", "none"},
        {"refraction", "refraction"},
        {"sky of the date", "date"},
        {"true stars (proper motion)", "stars"},
        {"centring within +-2 steps", "centring"},
        {"azimuth axis tilted 0.5 deg", "tilt"},
        {"backlash by calibration", "backlash"},
        {"flying align taken", "flying"},
        {"marks within +-0.05 deg", "marks"},
        {"cone 0.1 deg", "cone"},
        {"axes 0.05 deg out of square", "nonperp"},
        {"goal, flying align declined", "nofly"},
        {"goal: all but cone/square/marks", "goal"},
        {"full night", "full"},
    };
    std::printf("Arcminutes, ranges over the latitudes");
    for (double lat : o.latitudes) std::printf(" %g", lat);
    std::printf(".\n\n  %-32s %-11s %-11s %-11s %s\n", "effect", "median", "90%", "max", "right");
    for (const Row& r : rows) {
        Effects e;
        effects_from(o, r.effects, e);
        const RowResult row = run_row(o, e, stars, rng);
        std::printf("  %-32s %-11s %-11s %-11s %s%%\n", r.label, range(row, &Figures::median, "%.2f").c_str(),
                    range(row, &Figures::p90, "%.2f").c_str(), range(row, &Figures::max, "%.2f").c_str(),
                    range(row, &Figures::right_share, "%.1f").c_str());
        std::fflush(stdout);
        if (!o.plot.empty() && std::strcmp(r.effects, "none") == 0) write_plot(o.plot + ".ideal", row);
        if (!o.plot.empty() && std::strcmp(r.effects, "goal") == 0) write_plot(o.plot + ".night", row);
    }
    return 0;
}
