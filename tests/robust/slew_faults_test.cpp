// Faults in the middle of a slew: the input ends (a terminating signal or
// the terminal closing) while a slow controller is still stepping, and the
// controller stops answering part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "align/flying_align.h"
#include "align/goto_slew.h"
#include "drive/port_link.h"
#include "state/position_feed.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/transform.h"
#include "support/harness.h"

namespace {

// Calibrated at 0.01 degrees per step, aligned at latitude 40 with the
// sidereal clock at 17.3 hours, the telescope level and pointing north,
// and the target the sky position now at altitude 35, azimuth 90.
void aligned_with_target(Harness& h) {
    h.cal.DSAL = 0.01;
    h.cal.DSA = 0.01;
    h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
    h.cal.alt_backlash = 20;
    h.cal.az_backlash = 20;
    h.frame.latitude_deg = 40;
    set_clock_to_lst(17.3);
    h.frame.is_aligned = 1;
    read_clock(h.frame);
    const Equatorial e = mount_to_sky(35, 90, h.frame.lst_hours, h.frame.latitude_deg);
    h.night.ra_hours = e.ra_hours;
    h.night.dec_deg = e.dec_deg;
}

// Each test leaves a fresh position feed for the link behind it.
struct CloseOpenSlews {
    ~CloseOpenSlews() {
        reset_position_feed();
    }
};

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(SlewFaults, InputEndingDuringASlowSlewUnwindsBetweenCodes) {
    // How many codes the whole slew takes with the controller answering at once.
    long whole = 0;
    {
        Harness h;
        aligned_with_target(h);
        goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
        whole = h.sim.accepted;
    }
    for (bool flying : {false, true}) {
        SCOPED_TRACE(flying ? "flying align" : "goto");
        CloseOpenSlews closer;
        Harness h;
        aligned_with_target(h);
        // Each handshake phase answers after 20 status reads of a
        // millisecond: about 40 ms a code, so the slew looks at the keyboard
        // every pulse or two, and the fifth look finds the input ended.
        h.sim.answer_after_reads = 20;
        h.sim.clock = &h.clock;
        h.sim.seconds_per_read = 0.001;
        h.sim.alt.backlash = h.sim.az.backlash = 20;  // the slack the program knows
        h.con.idle(4);
        h.con.end_input();
        const Target target = Target::j2000(h.night.ra_hours, h.night.dec_deg);
        EXPECT_THROW(flying ? (void)flying_align(h.cal, h.axes, h.frame, h.night, target)
                            : (void)goto_target(h.cal, h.axes, h.frame, h.night, target),
                     InputEnded);
        EXPECT_GT(h.sim.accepted, 4);
        EXPECT_LT(h.sim.accepted, whole / 2);
        EXPECT_EQ(h.sim.data_lines(), 0);  // no code is left on the lines
        EXPECT_EQ(h.axes.port_offline, 0);
        EXPECT_EQ(h.con.transcript.find("SLEW STOPPED"), std::string::npos);
        // The counters say where the telescope stopped (a park on the way
        // out saves them), not where the slew was going.
        EXPECT_DOUBLE_EQ(h.axes.alt_steps, h.sim.alt.output);
        EXPECT_DOUBLE_EQ(std::remainder(h.axes.az_steps - h.sim.az.output, h.cal.az_steps_per_rev), 0);
    }
}

TEST(SlewFaults, ControllerGoingSilentMidSlewFinishesOfflineWithTheCommandedCounters) {
    double want_alt = 0, want_az = 0;
    long whole = 0;
    {
        Harness h;
        aligned_with_target(h);
        goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
        want_alt = h.axes.alt_steps;
        want_az = h.axes.az_steps;
        whole = h.sim.accepted;
    }
    Harness h;
    aligned_with_target(h);
    // Each status read takes a tenth of a millisecond of the test's clock, so
    // the two-second time-out passes without real waiting.
    h.sim.clock = &h.clock;
    h.sim.seconds_per_read = 0.0001;
    h.sim.silent_after_codes = 40;
    h.con.type("o");  // the time-out asks: run offline
    const double start = h.clock.mono;

    EXPECT_THROW(goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg)),
                 ControllerOffline);

    ASSERT_GT(whole, 40);
    EXPECT_EQ(h.sim.accepted, 40);
    EXPECT_GE(h.clock.mono - start, handshake_timeout());
    EXPECT_EQ(h.sim.data_lines(), 0);
    EXPECT_EQ(h.axes.port_offline, 1);
    EXPECT_EQ(count(h.con.transcript, "The Steplink stopped answering"), 1);
    EXPECT_EQ(h.con.pending(), 0u);
    EXPECT_DOUBLE_EQ(h.axes.alt_steps, want_alt);
    EXPECT_DOUBLE_EQ(h.axes.az_steps, want_az);

    // The program goes on offline: the next slew sends nothing and asks
    // nothing.
    read_clock(h.frame);
    const Equatorial e = mount_to_sky(20, 200, h.frame.lst_hours, h.frame.latitude_deg);
    h.night.ra_hours = e.ra_hours;
    h.night.dec_deg = e.dec_deg;
    goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    EXPECT_EQ(h.sim.accepted, 40);
    EXPECT_NEAR(h.cal.DSAL * h.axes.alt_steps, 20, 0.01);
    EXPECT_NEAR(h.cal.DSA * h.axes.az_steps, 200, 0.01);
    EXPECT_EQ(count(h.con.transcript, "The Steplink stopped answering"), 1);
}
