// The goto slew: the codes it sends, the counters it sets, its refusals, and
// a slew stopped part way.
#include <cmath>
#include <string>

#include "align/goto_slew.h"
#include "drive/mount_limits.h"
#include "drive/port_link.h"
#include "state/position_feed.h"
#include "sky/pointing.h"
#include "sky/transform.h"
#include "support/harness.h"

namespace {
constexpr double BIN = 1.0 / 128;  // a scale whose products are exact

// Aligned at latitude 40 with the clock at 6 h; the clock does not move
// unless a test moves it.
void align_here(Harness& h, double dsa, double dsal) {
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = 40;
    h.cal.DSA = dsa;
    h.cal.DSAL = dsal;
    h.cal.az_steps_per_rev = steps_per_rev_for(dsa);
    set_clock_to_lst(6);
}

// Sets the target (ra_hours, dec_deg) to a place in the sky given as
// altitude and azimuth now, and returns where the slew will compute it
// stands.
Horizontal aim_at(Harness& h, double alt, double az) {
    read_clock(h.frame);
    const Equatorial e = mount_to_sky(alt, az, h.frame.lst_hours, h.frame.latitude_deg);
    h.night.ra_hours = e.ra_hours;
    h.night.dec_deg = e.dec_deg;
    return sky_to_mount(e.ra_hours, e.dec_deg, h.frame.lst_hours, h.frame.latitude_deg);
}

// Aims near az at a point whose computed azimuth Z lets the counters stand
// exactly `offset` degrees short of it, and puts them there (DSA of BIN).
void aim_exactly_short(Harness& h, double alt, double az, double offset) {
    for (int i = 0;; ++i) {
        double z = aim_at(h, alt, az + i * 1e-4).az_deg;
        double v = z - offset;
        if (z - v == offset && v + offset == z) {
            h.axes.az_steps = v / BIN;
            return;
        }
    }
}

void drain_link_requests() {
    LinkRequest r;
    while (take_link_request(r)) {
    }
    take_stop_request();
}
}  // namespace

TEST(GotoSlew, CodeSequences) {
    struct Case {
        const char* name;
        double dsa;
        uint8_t alt_up, az_cw;  // direction flags before the slew
        int alt_backlash, az_backlash;
        double alt_move_steps;  // target altitude relative to the counter, in steps
        double az_move_deg;     // target azimuth relative to the counter, in degrees
        std::vector<int> codes;
        double alt_after, az_after;  // counters after, relative to before
    } cases[] = {
        {"600 up and 300 clockwise", BIN, 1, 1, 0, 0, 600.5, 300.5 * BIN, seq({{2, 8, 9, 8, 1}, rep(8, 88), rep(9, 44)}),
         600, 300},
        {"256 remaining: one coarse pulse, no fine", BIN, 1, 1, 0, 0, 256.5, 0, {2, 8, 1}, 256, 0},
        {"255 remaining: no coarse phase, FINE first", BIN, 1, 1, 0, 0, 255.5, 0, seq({{1}, rep(8, 255)}), 255, 0},
        {"coarse on azimuth, fine on altitude", BIN, 1, 1, 0, 0, 255.5, 256.5 * BIN, seq({{2, 9, 1}, rep(8, 255)}),
         255, 256},
        {"altitude -7 after up is dropped", BIN, 1, 1, 5, 0, -6.5, 0, {}, 0, 0},
        {"altitude -8 after up reverses", BIN, 1, 1, 3, 0, -7.5, 0, seq({{6, 1, 8, 8, 8, 2, 1}, rep(8, 8)}), -8, 0},
        {"altitude +7 after up goes", BIN, 1, 1, 3, 0, 7.5, 0, seq({{1}, rep(8, 7)}), 7, 0},
        {"azimuth -0.005 after clockwise is dropped", 1.0 / 1024, 1, 1, 0, 9, 0, -0.005, {}, 0, 0},
        {"azimuth -0.005 after counter-clockwise goes", 1.0 / 1024, 1, 0, 0, 9, 0, -0.005, seq({{1}, rep(9, 5)}), 0,
         -5},
        {"sub-step reversal: code and take-up, no step", 0.05, 1, 1, 0, 2, 0, -0.02, {4, 1, 9, 9, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        align_here(h, c.dsa, BIN);
        h.axes.alt_dir_flag = c.alt_up;
        h.axes.az_dir_flag = c.az_cw;
        h.cal.alt_backlash = c.alt_backlash;
        h.cal.az_backlash = c.az_backlash;
        h.axes.alt_steps = 3000;
        h.axes.az_steps = 1000;
        aim_at(h, (3000 + c.alt_move_steps) * BIN, 1000 * c.dsa + c.az_move_deg);
        h.take_codes();
        const SlewOutcome o =
            goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
        EXPECT_EQ(h.take_codes(), c.codes);
        EXPECT_EQ(h.axes.alt_steps, 3000 + c.alt_after);
        EXPECT_EQ(h.axes.az_steps, 1000 + c.az_after);
        EXPECT_EQ(o.result, SlewResult::DONE);
        EXPECT_EQ(h.con.transcript, "");  // the engine draws nothing, nor does tracking, which begins at the target
        EXPECT_TRUE(tracking_is_on());
    }
}

TEST(GotoSlew, HalfTurnsAndTheFold) {
    struct Case {
        const char* name;
        uint8_t az_cw;
        double short_by;  // the target's azimuth less the counted one
        std::vector<int> codes;
        double az_change;
    } cases[] = {
        {"exactly +180 is driven clockwise", 0, 180, seq({{3, 1, 2, 2}, rep(9, 90), {1}}), 180 * 128},
        {"exactly -180 is driven counter-clockwise", 1, -180, seq({{4, 1, 2, 2}, rep(9, 90), {1}}), -180 * 128},
        {"190 is driven as -170", 1, 190, seq({{4, 1, 2, 2}, rep(9, 85), {1}}), -170 * 128},
        {"-190 is driven as +170", 0, -190, seq({{3, 1, 2, 2}, rep(9, 85), {1}}), 170 * 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        align_here(h, BIN, BIN);
        h.axes.az_dir_flag = c.az_cw;
        h.axes.alt_steps = 30 * 128;
        aim_exactly_short(h, 30.001, c.short_by > 0 ? 200 : 100, c.short_by);
        const double before = h.axes.az_steps;
        h.take_codes();
        goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
        EXPECT_EQ(h.take_codes(), c.codes);
        double moved = std::trunc(before + c.az_change);
        if (moved > h.cal.az_steps_per_rev) moved -= h.cal.az_steps_per_rev;
        if (moved < 0) moved += h.cal.az_steps_per_rev;
        EXPECT_EQ(h.axes.az_steps, moved);
    }
}

TEST(GotoSlew, CounterWrapsAtTheEndOfTheTurn) {
    Harness h(false);  // offline: the counters move exactly as online
    align_here(h, BIN, BIN);
    h.axes.alt_steps = 30 * 128;
    h.axes.az_steps = 46000;  // the turn is 46080 steps
    aim_at(h, 30.001, (46200 + 0.5) * BIN - 360);
    goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    EXPECT_EQ(h.axes.az_steps, 120);
    EXPECT_EQ(h.axes.alt_steps, 30 * 128);
    EXPECT_EQ(h.axes.last_drive_code, AZ_PULSE);
}

TEST(GotoSlew, FineSizeBeforeSinglePulsesAfterACoarsePan) {
    Harness h;
    align_here(h, BIN, BIN);
    h.axes.pan_size = 2;
    h.sim.coarse = true;  // as a coarse pan leaves it
    h.sim.alt.deg_per_step = BIN;
    SteplinkSim::place(h.sim.alt, 10);
    h.axes.alt_steps = 10 * 128;
    h.axes.az_steps = std::trunc(aim_at(h, 10 + 100.5 * BIN, 90).az_deg / BIN);
    h.take_codes();
    goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    EXPECT_EQ(h.take_codes(), seq({{1}, rep(8, 100)}));
    EXPECT_EQ(h.sim.alt.output, 10 * 128 + 100);  // single steps, not 256 each
}

TEST(GotoSlew, BelowTheHorizonIsRefused) {
    struct Case {
        const char* name;
        double alt;
        bool refused;
        bool aligned = true;
    } cases[] = {{"a hair below", -0.001, true},
                 {"well below", -20, true},
                 {"a hair above", 0.001, false},
                 {"well below, not aligned", -20, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        align_here(h, BIN, BIN);
        h.frame.is_aligned = c.aligned;
        h.axes.alt_steps = 20 * 128;
        h.axes.az_steps = 100 * 128;
        ASSERT_EQ(aim_at(h, c.alt, 150).alt_deg < 0, c.refused);
        if (c.refused) h.con.line("");
        h.take_codes();
        const Target target = Target::j2000(h.night.ra_hours, h.night.dec_deg);
        EXPECT_EQ(check_goto(h.cal, h.axes, h.frame, target, c.aligned).result == SlewResult::BELOW_HORIZON, c.refused);
        const SlewOutcome o = goto_target(h.cal, h.axes, h.frame, h.night, target);
        EXPECT_EQ(o.result == SlewResult::BELOW_HORIZON, c.refused);
        tell_slew_outcome(h.cal, h.axes, h.frame, h.night, o);
        EXPECT_EQ(h.con.pending(), 0u);
        if (!c.refused) {
            EXPECT_EQ(h.axes.alt_steps, 0);
            continue;
        }
        EXPECT_TRUE(h.take_codes().empty());
        EXPECT_NE(h.con.transcript.find("\fTarget below horizon - Hit ret."), std::string::npos);
        EXPECT_EQ(h.con.beeps, 1);
        EXPECT_EQ(h.axes.alt_steps, 20 * 128);
        EXPECT_EQ(h.axes.az_steps, 100 * 128);
        if (c.aligned) {
            // The panel's place becomes where the counters point (altitude 20).
            EXPECT_NEAR(
                sky_to_mount(h.night.ra_hours, h.night.dec_deg, h.frame.lst_hours, h.frame.latitude_deg).alt_deg, 20,
                1e-4);
        } else {
            // The counters point nowhere on the sky: the target stays shown.
            EXPECT_EQ(h.night.ra_hours, target.ra_hours);
            EXPECT_EQ(h.night.dec_deg, target.dec_deg);
        }
        EXPECT_TRUE(h.con.shows("**** MAIN MENU ****"));
    }
}

TEST(GotoSlew, UnusableCalibrationIsRefusedWithoutMotion) {
    struct Case {
        double dsa, dsal, alt_steps;
    } cases[] = {{0, BIN, 0}, {BIN, -1, 0}, {BIN, BIN, INFINITY}, {1e-300, BIN, 0}};
    for (const Case& c : cases) {
        Harness h;
        align_here(h, BIN, BIN);
        h.axes.alt_steps = 128 * 20;
        aim_at(h, 40, 120);
        h.cal.DSA = c.dsa;
        h.cal.DSAL = c.dsal;
        h.axes.alt_steps = c.alt_steps;
        h.con.line("");
        h.take_codes();
        const SlewOutcome o =
            goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
        EXPECT_EQ(o.result, SlewResult::UNUSABLE) << c.dsa;
        tell_slew_outcome(h.cal, h.axes, h.frame, h.night, o);
        EXPECT_TRUE(h.take_codes().empty()) << c.dsa;
        EXPECT_NE(h.con.transcript.find("No slew"), std::string::npos) << c.dsa;
        EXPECT_EQ(h.con.pending(), 0u);
    }
}

namespace {
// A Steplink that a planetarium program tells to stop once it has taken a
// number of codes; it notes what the link was shown at that moment.
struct StoppedFromAfar : SteplinkSim {
    size_t stop_after = 0;
    bool posted = false;
    PositionSnapshot seen;
    uint8_t read(uint16_t address) override {
        uint8_t v = SteplinkSim::read(address);
        if (!posted && codes.size() >= stop_after) {
            posted = true;
            seen = position_snapshot();
            post_link_request({LinkRequest::STOP});
        }
        return v;
    }
};

// A long slew with reversals on both axes, the simulated telescope placed
// where the counters say: 3000 steps up and 5000 counter-clockwise.
void long_slew_setup(Harness& h, SteplinkSim& sim) {
    align_here(h, BIN, BIN);
    h.cal.alt_backlash = 20;
    h.cal.az_backlash = 40;
    h.axes.alt_dir_flag = 0;
    sim.alt.deg_per_step = sim.az.deg_per_step = BIN;
    sim.alt.backlash = 20;
    sim.az.backlash = 40;
    h.axes.alt_steps = 10 * 128;
    h.axes.az_steps = 200 * 128;
    SteplinkSim::place(sim.alt, 10, -1);
    SteplinkSim::place(sim.az, 200, +1);
    aim_at(h, (1280 + 3000.5) * BIN, (25600 - 5000 + 0.5) * BIN);
}

// The counters say where the simulated telescope really is.
void expect_counters_match(Harness& h, const SteplinkSim& sim) {
    EXPECT_EQ(h.axes.alt_steps, sim.alt.output);
    EXPECT_EQ(std::fmod(h.axes.az_steps - sim.az.output + 10 * 46080.0, 46080.0), 0);
}
}  // namespace

TEST(GotoSlew, EscStopsTheSlewWhereTheTelescopeIs) {
    Harness h;
    h.sim.clock = &h.clock;  // each handshake read takes a millisecond
    h.sim.seconds_per_read = 0.001;
    long_slew_setup(h, h.sim);
    h.con.idle(3);      // three looks at the keyboard find nothing...
    h.con.key(F1_KEY);  // ...the fourth finds Esc
    h.con.line("");
    const SlewOutcome o =
        goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    EXPECT_EQ(o.result, SlewResult::STOPPED_BY_KEY);
    EXPECT_EQ(h.con.transcript.find("SLEW STOPPED"), std::string::npos);  // the caller tells it
    tell_slew_outcome(h.cal, h.axes, h.frame, h.night, o);
    EXPECT_EQ(h.con.pending(), 0u);
    EXPECT_NE(h.con.transcript.find("SLEW STOPPED - Hit ret."), std::string::npos);
    const std::vector<int> codes = h.take_codes();
    EXPECT_LT(codes.size(), 300u);  // of 419
    expect_counters_match(h, h.sim);
    EXPECT_NE(h.axes.alt_steps, 1280 + 3000);
}

TEST(GotoSlew, LinkStopsTheSlewWithoutAPrompt) {
    // 66 codes of direction and take-up, then coarse pulses, from code 99
    // single altitude steps, from 283 single azimuth steps.
    for (size_t stop_after : {80u, 150u, 330u}) {
        SCOPED_TRACE(stop_after);
        Harness h;
        StoppedFromAfar sim;
        set_port_io(&sim);
        sim.stop_after = stop_after;
        long_slew_setup(h, sim);
        const double start_alt = h.cal.DSAL * h.axes.alt_steps;
        const SlewOutcome o =
            goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
        EXPECT_EQ(o.result, SlewResult::STOPPED_BY_LINK);
        tell_slew_outcome(h.cal, h.axes, h.frame, h.night, o);  // no script: a prompt would end the test
        EXPECT_TRUE(h.con.shows("SLEW STOPPED"));
        EXPECT_EQ(h.con.beeps, 1);
        expect_counters_match(h, sim);
        EXPECT_LT(sim.codes.size(), 419u);
        if (stop_after < 98) {
            EXPECT_EQ(sim.codes.back(), FINE);  // back to single steps after coarse ones
        }
        // While it ran, the link saw a slew, and a position part way.
        EXPECT_TRUE(sim.seen.slewing);
        EXPECT_GE(sim.seen.alt_deg, start_alt);
        EXPECT_LE(sim.seen.alt_deg, start_alt + 3000 * BIN);
        if (stop_after == 150) {  // part way up
            EXPECT_GT(sim.seen.alt_deg, start_alt + 2816 * BIN);
            EXPECT_LT(sim.seen.alt_deg, start_alt + 3000 * BIN);
        }
        EXPECT_FALSE(position_snapshot().slewing);
        EXPECT_DOUBLE_EQ(position_snapshot().alt_deg, h.cal.DSAL * h.axes.alt_steps);
        drain_link_requests();
    }
}

TEST(GotoSlew, StopSentBeforeTheSlewIsForgotten) {
    Harness h;
    long_slew_setup(h, h.sim);
    post_link_request({LinkRequest::STOP});
    EXPECT_EQ(goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg)).result,
              SlewResult::DONE);
    EXPECT_EQ(h.axes.alt_steps, 1280 + 3000);
    expect_counters_match(h, h.sim);
    drain_link_requests();
}

// A goto whose short way would wind the cable past a turn from the anchor
// goes the other way round, and the telescope turns that way.
TEST(GotoSlew, TheOtherWayRoundAtTheCordWrapLimit) {
    Harness h;
    align_here(h, BIN, BIN);
    h.axes.alt_steps = 30 * 128;
    const double target_az = aim_at(h, 30.001, 10).az_deg;
    h.axes.az_steps = 350 * 128;
    // The limit 5 degrees clockwise of the counters.
    cord_anchor_at(unfolded_az_steps(h.axes) + 5 * 128 - h.cal.az_steps_per_rev);
    const double unfolded = unfolded_az_steps(h.axes), sim = h.sim.az.output;
    const double way = std::remainder(target_az - 350, 360.0) - 360;  // about -340
    goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    EXPECT_NEAR(h.sim.az.output - sim, way * 128, 1);
    EXPECT_NEAR(unfolded_az_steps(h.axes) - unfolded, way * 128, 1);
    EXPECT_NEAR(BIN * h.axes.az_steps, target_az, BIN);
    // Without the guard the same goto goes the short way.
    set_cord_wrap_guard(false);
    h.axes.az_steps = 350 * 128;
    const double sim2 = h.sim.az.output;
    goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    EXPECT_NEAR(h.sim.az.output - sim2, (way + 360) * 128, 1);
}

// A sync sets the counters where the telescope points: the cord-wrap
// guard's anchor keeps its place (across north too: two degrees on, not a
// turn back), and the nudges are in the counters from then on.
TEST(GotoSlew, ASyncKeepsTheCordWrapAnchorAndTakesInTheNudges) {
    Harness h(false);
    align_here(h, BIN, BIN);
    h.axes.alt_steps = 30 * 128;
    h.axes.az_steps = 359 * 128;
    cord_anchor_at(unfolded_az_steps(h.axes));
    const double high = cord_range(h.cal, h.axes, h.frame).high;
    nudged_alt(20);
    aim_at(h, 30.5, 1);  // where the telescope really points
    sync_counters_to(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg), true);
    ASSERT_NEAR(BIN * h.axes.az_steps, 1, 0.01);
    EXPECT_NEAR(cord_range(h.cal, h.axes, h.frame).high - high, 2 * 128, 1);
    EXPECT_EQ(alt_move_limit(h.cal, h.axes, h.frame, 90 * 128 - h.axes.alt_steps), Limit::none);
}
