// The flying align: when it offers the recentring, and how the recentring
// refines both scales.
#include <algorithm>
#include <cmath>
#include <regex>
#include <string>

#include "align/flying_align.h"
#include "align/goto_slew.h"
#include "align/tracking.h"
#include "state/position_feed.h"
#include "sky/pointing.h"
#include "sky/transform.h"
#include "support/beep_recorder.h"
#include "shell/event_loop.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace {
constexpr double BIN = 1.0 / 128;  // degrees per step on both axes
const char* const OFFER = "FLYING ALIGN AVAILABLE...";

// Aligned at a latitude with the clock at 6 h; it moves only when the
// script moves it.
void align_here(Harness& h, double lat) {
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = lat;
    h.cal.DSA = h.cal.DSAL = BIN;
    h.cal.az_steps_per_rev = steps_per_rev_for(BIN);
    set_clock_to_lst(6);
}

// Places the counters so that the slew to the target in ra_hours and
// dec_deg moves n_alt steps up and n_az steps clockwise; returns the
// altitude counter the slew will end at.
double counters_short_of_target(Harness& h, double n_alt, double n_az) {
    read_clock(h.frame);
    const Horizontal t = sky_to_mount(h.night.ra_hours, h.night.dec_deg, h.frame.lst_hours, h.frame.latitude_deg);
    h.axes.alt_steps = std::trunc(t.alt_deg / BIN) - n_alt;
    h.axes.az_steps = (n_az < 0 ? std::ceil(t.az_deg / BIN) : std::floor(t.az_deg / BIN)) - n_az;
    return h.axes.alt_steps + n_alt;
}

// A target at an altitude and azimuth now.
void target_at(Harness& h, double alt, double az) {
    read_clock(h.frame);
    const Equatorial e = mount_to_sky(alt, az, h.frame.lst_hours, h.frame.latitude_deg);
    h.night.ra_hours = e.ra_hours;
    h.night.dec_deg = e.dec_deg;
}

// Script: the pan's keys, the time it took (whole seconds on the clock),
// then F1.
void pan(VirtualConsole& con, const std::vector<int>& keys, int seconds) {
    for (int k : keys) con.key(k);
    con.advance((seconds + 0.5) / SIDEREAL_RATE);
    con.key(F1_KEY);
}

bool offered(const Harness& h) { return h.con.transcript.find(OFFER) != std::string::npos; }
}  // namespace

TEST(FlyingAlign, WhenTheOfferIsMade) {
    struct Case {
        const char* name;
        double lat, alt, az;  // target at this altitude and azimuth...
        double dec;           // ...or, when not 0, at this declination two hours west
        double n_alt, n_az;
        bool offer;
    } cases[] = {
        {"60 degrees of slew", 40, 35, 120, 0, 2560, 5120, true},
        {"59.9 degrees", 40, 35, 120, 0, 2560, 5107, false},
        {"a slew counter-clockwise counts too", 40, 35, 120, 0, 2560, -5120, true},
        {"final altitude exactly 20", 40, 20.003, 120, 0, 2560, 5120, true},
        {"final altitude just below 20", 40, 19.995, 120, 0, 2560, 5120, false},
        {"final altitude exactly 50", 40, 50.003, 120, 0, 2560, 5120, true},
        {"final altitude just above 50", 40, 50.01, 120, 0, 2560, 5120, false},
        {"declination exactly 50", 0, 0, 0, 50, 2560, 5120, true},
        {"declination exactly -50", 0, 0, 0, -50, 2560, 5120, true},
        {"declination just beyond 50", 0, 0, 0, 50.01, 2560, 5120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(false);
        align_here(h, c.lat);
        if (c.dec != 0) {
            h.night.ra_hours = 4;  // hour angle 2 at the 6 h clock
            h.night.dec_deg = c.dec;
        } else {
            target_at(h, c.alt, c.az);
        }
        counters_short_of_target(h, c.n_alt, c.n_az);
        const double start_alt = h.axes.alt_steps;
        if (c.offer) pan(h.con, {}, 3);  // too short to refine
        flying_align(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
        EXPECT_EQ(h.con.pending(), 0u);
        EXPECT_EQ(offered(h), c.offer);
        EXPECT_EQ(h.axes.alt_steps, start_alt + c.n_alt);  // the slew itself ran
    }
}

TEST(FlyingAlign, OfferText) {
    Harness h(false);
    align_here(h, 40);
    target_at(h, 35, 120);
    counters_short_of_target(h, 2560, 5120);
    pan(h.con, {}, 3);
    flying_align(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    EXPECT_NE(h.con.transcript.find(
                  "\fFLYING ALIGN AVAILABLE...\n\nREQUIRES that last target was well centered during observation.  If "
                  "not hit F1.\nIf you DO NOT see the target in eyepiece or finder, and ARE NOT SURE you can\nfind it in "
                  "30 seconds, DO NOT use Flying-Align, just hit F1.\n\nTHEN ONLY IF ALIGNMENT NEEDS IMPROVING, "
                  "QUICKLY CENTER YOUR TARGET OBJECT AND\nHIT F1.\n\n\nF2 to change Pan size.\nHit F1 when done.\n"),
              std::string::npos);
    EXPECT_EQ(h.con.beeps, 3);
}

TEST(FlyingAlign, PanDurationWindow) {
    struct Case {
        int seconds;
        bool refined;
    } cases[] = {{7, false}, {8, true}, {28, true}, {29, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        Harness h(false);
        align_here(h, 40);
        target_at(h, 35, 120);
        const double slew_end = counters_short_of_target(h, 2560, 5120);
        const double target_ra = h.night.ra_hours, target_dec = h.night.dec_deg;
        pan(h.con, {F2_KEY, UP_KEY, UP_KEY, UP_KEY}, c.seconds);  // three fine steps of 8 up
        if (c.refined) h.con.line("");
        flying_align(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
        EXPECT_EQ(h.con.pending(), 0u);
        EXPECT_EQ(h.cal.DSAL != BIN, c.refined);
        EXPECT_DOUBLE_EQ(h.night.ra_hours, target_ra);
        EXPECT_DOUBLE_EQ(h.night.dec_deg, target_dec);
        if (!c.refined) {
            EXPECT_EQ(h.axes.alt_steps, slew_end + 24);  // the correction is kept
        }
    }
}

TEST(FlyingAlign, NoRefinementWhenTheClockPassesMidnight) {
    Harness h(false);
    align_here(h, 40);
    set_clock_to_lst(23 + 59 / 60.0 + 50.5 / 3600);
    target_at(h, 35, 120);
    counters_short_of_target(h, 2560, 5120);
    pan(h.con, {F2_KEY, UP_KEY}, 20);
    flying_align(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    EXPECT_EQ(h.con.pending(), 0u);
    EXPECT_EQ(h.cal.DSAL, BIN);
}

TEST(FlyingAlign, RefinedFactors) {
    // A coarse press is 256 steps (2 degrees), a fine one 8.
    struct Case {
        const char* name;
        double n_alt, n_az;
        std::vector<int> keys;
        double alt_factor, az_factor;  // 0: not factored
        const char* kept;              // the text for an axis left as it was
        bool rebased;                  // the counters follow the target
    } cases[] = {
        {"altitude 10 % long", 2560, 5120, {UP_KEY}, 2560.0 / 2816 / 2 + 0.5, 1, nullptr, true},
        {"altitude 10 % short", 2560, 5120, {DOWN_KEY}, 2560.0 / 2304 / 2 + 0.5, 1, nullptr, true},
        {"azimuth moved by nobody keeps its scale", 7680, 0, {UP_KEY}, 7680.0 / 7936 / 2 + 0.5, 1, nullptr, true},
        {"both within 0.001 of 1", 7680, 0, {F2_KEY, UP_KEY}, 0, 0, nullptr, true},
        // An axis the slew hardly moved gives no scale (the slew of 0.56
        // degrees below once made a factor of 43.667).
        // With the other axis unchanged nothing is factored and the
        // counters keep the user's centring.
        {"azimuth left alone by the slew, moved by the user", 7680, 0, {F2_KEY, RIGHT_KEY}, 0, 0,
         "\nThe azimuth slew was too short to measure its scale: DSA was left as it was.\n", false},
        // An azimuth slew counts on the sky at the altitude it starts from:
        // 40 degrees of azimuth from the zenith are too short to measure.
        {"from the zenith, 40 degrees of azimuth", -7680, 5120, {LEFT_KEY}, 0, 0,
         "\nThe azimuth slew was too short to measure its scale: DSA was left as it was.\n", false},
        {"from alt 85 to 25, az 0.56, one coarse Left", -7680, 72, {LEFT_KEY}, 0, 0,
         "\nThe azimuth slew was too short to measure its scale: DSA was left as it was.\n", false},
        // A correction no scale error makes: most likely another object.
        {"altitude distance doubled", 2560, 5120, rep(UP_KEY, 10), 0, 0,
         "\nThe altitude correction (0.750) is too large to be a scale error - most likely a\ndifferent object was "
         "centred. DSAL was left as it was.\n",
         false},
        {"azimuth distance halved", 2560, 5120, rep(LEFT_KEY, 10), 0, 0,
         "\nThe azimuth correction (1.500) is too large to be a scale error - most likely a\ndifferent object was "
         "centred. DSA was left as it was.\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(false);
        align_here(h, 40);
        target_at(h, 35, 120);
        counters_short_of_target(h, c.n_alt, c.n_az);
        // The sky moves on during the 15.5 sidereal seconds of the pan; the
        // factor is measured against where the target then stands.
        const double lst0 = clock_lst_reading(h.frame);
        const Horizontal before = radec_to_altaz(h.night.ra_hours, h.night.dec_deg, lst0, 40);
        const Horizontal after = radec_to_altaz(h.night.ra_hours, h.night.dec_deg, lst0 + 15.5 / 3600, 40);
        const double drift_alt = (after.alt_deg - before.alt_deg) / BIN;
        const double drift_az = std::remainder(after.az_deg - before.az_deg, 360.0) / BIN;
        pan(h.con, c.keys, 15);
        const bool refine = c.alt_factor != 0 || c.kept;
        if (refine) h.con.line("");
        h.con.transcript.clear();
        const double panned_alt = h.axes.alt_steps;
        flying_align(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
        EXPECT_EQ(h.con.pending(), 0u);
        if (!refine) {
            EXPECT_EQ(h.cal.DSAL, BIN);
            EXPECT_EQ(h.cal.DSA, BIN);
            continue;
        }
        // The case's factor holds for a sky that stands still (slew against
        // slew and pan); the slew's part grows by the sky's motion, on an
        // axis slewed far enough to be measured.
        // An axis the user did not touch has only the sky's arcminutes of
        // motion as its correction, too little to measure a scale.
        const auto moving_sky = [](double factor, double slew, double drift) {
            if (factor == 0 || factor == 1 || std::fabs(slew) * BIN < 10) return factor;
            return ((2 * factor - 1) * std::fabs(slew + drift) / std::fabs(slew) - 1) / 2 + 1;
        };
        const double alt_case = moving_sky(c.alt_factor, c.n_alt, drift_alt);
        const double az_case = moving_sky(c.az_factor, c.n_az, drift_az);
        const double alt_factor = alt_case == 0 ? 1 : alt_case;
        const double az_factor = az_case == 0 ? 1 : az_case;
        char text[256];
        std::string expected = "\f";
        if (c.alt_factor != 0) {
            std::snprintf(text, sizeof text, "Factored alt cal (DSAL) by: %5.3f", alt_case);
            expected += text;
        }
        if (c.az_factor != 0) {
            std::snprintf(text, sizeof text, "Factored  az cal (DSA)  by: %5.3f", az_case);
            expected += text;
        }
        if (c.kept) {
            // A correction quoted in the text is measured as the factors are.
            std::string kept = c.kept;
            const size_t open = kept.find("correction ("), close = kept.find(')', open);
            if (open != std::string::npos) {
                const bool alt_axis = kept.find("altitude correction") != std::string::npos;
                const double quoted = std::stod(kept.substr(open + 12, close - open - 12));
                std::snprintf(text, sizeof text, "%5.3f",
                              moving_sky(quoted, alt_axis ? c.n_alt : c.n_az, alt_axis ? drift_alt : drift_az));
                kept = kept.substr(0, open + 12) + text + kept.substr(close);
            }
            expected += kept;
        }
        expected += "Hit Ret...";
        // The quoted correction to its last digit, which whole steps can move.
        const std::regex quoted("correction \\((\\d\\.\\d\\d\\d)\\)");
        std::smatch got_q, want_q;
        if (std::regex_search(expected, want_q, quoted)) {
            ASSERT_TRUE(std::regex_search(h.con.transcript, got_q, quoted)) << h.con.transcript;
            EXPECT_NEAR(std::stod(got_q[1]), std::stod(want_q[1]), 0.0015);
        }
        EXPECT_NE(std::regex_replace(h.con.transcript, quoted, "correction (#)").find(
                      std::regex_replace(expected, quoted, "correction (#)")),
                  std::string::npos)
            << expected << "\n--- got:\n"
            << h.con.transcript;
        // To a part in 3000: the slew ends on whole steps, the target not.
        EXPECT_NEAR(h.cal.DSAL, BIN * alt_factor, BIN * 3e-4);
        EXPECT_NEAR(h.cal.DSA, BIN * az_factor, BIN * 3e-4);
        EXPECT_EQ(h.cal.az_steps_per_rev, static_cast<int>(360 / h.cal.DSA));
        if (!c.rebased) {
            // The counted steps stand: the slew's and the coarse presses'.
            const auto presses = [&](int key) { return std::count(c.keys.begin(), c.keys.end(), key); };
            EXPECT_EQ(h.axes.alt_steps, panned_alt + c.n_alt + 256.0 * (presses(UP_KEY) - presses(DOWN_KEY)));
            continue;
        }
        // The counters give the target as it stands now, in whole steps of
        // the new scale.
        EXPECT_EQ(h.axes.alt_steps, std::trunc(h.axes.alt_steps));
        read_clock(h.frame);
        const Horizontal t = sky_to_mount(h.night.ra_hours, h.night.dec_deg, h.frame.lst_hours, h.frame.latitude_deg);
        EXPECT_NEAR(h.cal.DSAL * h.axes.alt_steps, t.alt_deg, h.cal.DSAL);
        EXPECT_NEAR(h.cal.DSA * h.axes.az_steps, t.az_deg, h.cal.DSA);
    }
}

TEST(FlyingAlign, StoppedSlewMakesNoFurtherCallAndNoOffer) {
    Harness h;
    h.sim.clock = &h.clock;
    h.sim.seconds_per_read = 0.001;
    align_here(h, 40);
    h.sim.alt.deg_per_step = h.sim.az.deg_per_step = BIN;
    target_at(h, 35, 120);
    counters_short_of_target(h, 2700, 5200);
    SteplinkSim::place(h.sim.alt, h.axes.alt_steps * BIN);
    SteplinkSim::place(h.sim.az, h.axes.az_steps * BIN);
    const double start_az = h.axes.az_steps;
    h.con.idle(2);
    h.con.key(F1_KEY);
    h.con.line("");
    flying_align(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    EXPECT_EQ(h.con.pending(), 0u);
    EXPECT_FALSE(offered(h));
    EXPECT_EQ(h.axes.alt_steps, h.sim.alt.output);
    EXPECT_EQ(h.axes.az_steps, h.sim.az.output);
    EXPECT_LT(h.axes.az_steps, start_az + 5200);
    EXPECT_FALSE(position_snapshot().slewing);
}

// The offer opens while the user looks through the eyepiece: three tones,
// each 440 Hz for 100 ms, heard as three.
TEST(FlyingAlign, OfferIsAnnouncedByThreeSeparateTones) {
    TempWorkDir dir;
    Harness h(false);
    BeepRecorder rec(dir);
    align_here(h, 40);
    target_at(h, 35, 120);
    counters_short_of_target(h, 2560, 5120);
    pan(h.con, {}, 3);
    flying_align(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    std::vector<Beep> beeps = rec.beeps();
    ASSERT_EQ(beeps.size(), 3u);
    for (const Beep& b : beeps) {
        EXPECT_NEAR(b.frequency_hz, 440, 2);
        EXPECT_NEAR(b.length_s, 0.100, 0.005);
    }
    EXPECT_EQ(h.con.beeps, 0);
}

// One request is three goto calls; a refusal is told once and ends it.
TEST(FlyingAlign, RefusedSlewIsToldOnce) {
    struct Case {
        const char* what;
        bool aligned;
        double dsa;
        const char* message;
    } cases[] = {
        {"without an alignment, below the horizon", false, BIN, "Target below horizon - Hit ret."},
        {"calibration not usable", true, 0, "No slew: the axis calibration"},
    };
    for (const auto& c : cases) {
        Harness h(false);
        align_here(h, 40);
        h.frame.is_aligned = c.aligned;
        h.cal.DSA = c.dsa;
        h.night.ra_hours = 6;
        h.night.dec_deg = c.aligned ? 40 : -85;  // south pole's neighbourhood from latitude 40
        h.frame.latitude_deg = 40;
        h.con.line("");
        flying_align(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
        EXPECT_EQ(h.con.pending(), 0u) << c.what;
        EXPECT_EQ(h.con.beeps, 1) << c.what;
        size_t n = 0;
        for (size_t at = h.con.transcript.find(c.message); at != std::string::npos;
             at = h.con.transcript.find(c.message, at + 1))
            ++n;
        EXPECT_EQ(n, 1u) << c.what;
        EXPECT_FALSE(offered(h)) << c.what;
    }
}

// Tracking goes on during the recentring window; its steps are not the
// user's correction, so a user who touches nothing gets no factor, and no
// word of an axis the slew hardly moved and tracking then moved.
TEST(FlyingAlign, TrackingInTheWindowIsNoCorrection) {
    struct Case {
        const char* name;
        double n_alt, n_az;  // the slew's steps
    } cases[] = {
        {"both axes slewed", 2560, 5120},
        {"the azimuth left alone by the slew", 7680, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(false);
        align_here(h, 40);
        set_clock_to_lst(6);
        EventLoop loop([&] { return tracking_work(h.cal, h.axes, h.frame, h.night); });
        set_input_wait(&loop);
        h.con.max_empty_polls = 100000;
        target_at(h, 35, 120);
        counters_short_of_target(h, c.n_alt, c.n_az);
        double alt0, az0;
        tracking_steps_sent(alt0, az0);
        h.con.idle(400);  // some 20 s of the pan loop's waits, no key
        h.con.key(F1_KEY);
        flying_align(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
        EXPECT_EQ(h.con.pending(), 0u);
        EXPECT_TRUE(offered(h));
        double alt, az;
        tracking_steps_sent(alt, az);
        EXPECT_NE(alt, alt0) << "tracking moved the altitude during the window";
        EXPECT_NE(az, az0) << "tracking moved the azimuth during the window";
        EXPECT_EQ(h.con.transcript.find("Factored"), std::string::npos);
        EXPECT_EQ(h.con.transcript.find("too short"), std::string::npos) << h.con.transcript;
        EXPECT_EQ(h.cal.DSAL, BIN);
        EXPECT_EQ(h.cal.DSA, BIN);
    }
}
