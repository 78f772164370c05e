// The mount's limits in the pan, the planetarium's arrow buttons and the
// nudge: the zenith, the lowest altitude the mount can take and the
// cord-wrap guard; what is told, and where.
#include <cmath>
#include <string>

#include "drive/mount_limits.h"
#include "drive/pan.h"
#include "screen/screen.h"
#include "state/position_feed.h"
#include "support/harness.h"

namespace {
constexpr double DPS = 0.01;  // a coarse press is 2.56 degrees, a fine one 0.08
constexpr int REV = 36000;

const std::string ZENITH = "Stopped at the zenith: the altitude goes no higher than 90 degrees.";
const std::string CORD = "Stopped at the cord-wrap limit: a turn from where the alignment started.";

void aligned(Harness& h) {
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = 40;
    h.cal.DSA = h.cal.DSAL = DPS;
    h.cal.az_steps_per_rev = REV;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The manual pan's screen, a pan over the keys, then F1.
void pan(Harness& h, PanLimits limits, std::initializer_list<int> keys) {
    draw_screen(h.cal, h.axes, h.frame, h.night);
    h.take_codes();
    h.con.keys(keys);
    h.con.key(F1_KEY);
    pan_loop(h.cal, h.axes, h.frame, h.night, limits);
}
}  // namespace

TEST(PanLimits, Altitude) {
    struct Case {
        const char* what;
        bool aligned;
        PanLimits limits;
        double lowest;
        double alt_deg;
        int pan_size;
        int key;
        bool made;
        std::string told;  // on row 17
    } cases[] = {
        {"coarse up past the zenith", true, PanLimits::mount, 0, 88, 2, UP_KEY, false, ZENITH},
        {"coarse up onto the zenith", true, PanLimits::mount, 0, 87.44, 2, UP_KEY, true, ""},
        {"fine up short of the zenith", true, PanLimits::mount, 0, 89.9, 1, UP_KEY, true, ""},
        {"coarse down past the horizon", true, PanLimits::mount, 0, 1, 2, DOWN_KEY, false,
         "Stopped at the lowest altitude the mount can take, 0 degrees."},
        {"down past a lowest altitude of 12.5", true, PanLimits::mount, 12.5, 13, 2, DOWN_KEY, false,
         "Stopped at the lowest altitude the mount can take, 12.5 degrees."},
        {"a lowest altitude below the horizon", true, PanLimits::mount, -5, 1, 2, DOWN_KEY, true, ""},
        {"beyond the zenith, down is made", true, PanLimits::mount, 0, 95, 2, DOWN_KEY, true, ""},
        {"beyond the zenith, up is not", true, PanLimits::mount, 0, 95, 1, UP_KEY, false, ZENITH},
        {"not aligned: the counters give no altitude", false, PanLimits::mount, 0, 88, 2, UP_KEY, true, ""},
        {"the alignment's and the calibrations' pans", true, PanLimits::none, 0, 88, 2, UP_KEY, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        aligned(h);
        h.frame.is_aligned = c.aligned;
        ASSERT_TRUE(set_lowest_alt(c.lowest));
        h.axes.alt_steps = std::round(c.alt_deg / DPS);
        h.axes.pan_size = c.pan_size;
        h.sim.coarse = c.pan_size == 2;
        const double before = h.axes.alt_steps;
        pan(h, c.limits, {c.key});
        const double press = (c.key == UP_KEY ? 1 : -1) * (c.pan_size == 2 ? 256 : 8);
        EXPECT_EQ(h.axes.alt_steps, c.made ? before + press : before);
        EXPECT_EQ(h.take_codes().empty(), !c.made) << "a press not made sends nothing";
        EXPECT_EQ(h.con.beeps, c.made ? 0 : 1);
        EXPECT_EQ(trimmed(h.con.row(PAN_LIMIT_ROW)), c.told);
    }
}

TEST(PanLimits, CordWrap) {
    struct Case {
        const char* what;
        bool guard;
        bool anchored;     // the anchor at 0 (else taken where the azimuth stands)
        double az_steps, folded;
        int key;
        bool made;
    } cases[] = {
        {"clockwise past a turn", true, true, REV - 100, 0, RIGHT_KEY, false},
        {"back from there", true, true, REV - 100, 0, LEFT_KEY, true},
        {"counter-clockwise past a turn", true, true, 100, -REV, LEFT_KEY, false},
        {"onto the limit exactly", true, true, REV - 256, 0, RIGHT_KEY, true},
        {"the guard off", false, true, REV - 100, 0, RIGHT_KEY, true},
        {"no anchor yet: it is taken here", true, false, REV - 100, 0, RIGHT_KEY, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        aligned(h);
        set_cord_wrap_guard(c.guard);
        if (c.anchored) cord_anchor_at(0);
        h.axes.az_steps = c.az_steps;
        h.axes.az_folded_steps = c.folded;
        h.axes.az_dir_flag = c.key == RIGHT_KEY;
        const double before = unfolded_az_steps(h.axes);
        pan(h, PanLimits::mount, {c.key});
        EXPECT_EQ(unfolded_az_steps(h.axes), c.made ? before + (c.key == RIGHT_KEY ? 256 : -256) : before);
        EXPECT_GE(h.axes.az_steps, 0);
        EXPECT_LE(h.axes.az_steps, REV);
        EXPECT_EQ(h.con.beeps, c.made ? 0 : 1);
        EXPECT_EQ(trimmed(h.con.row(PAN_LIMIT_ROW)), c.made ? "" : CORD);
    }
}

// A key held against the limit beeps once; a press away clears the reason,
// and the limit met again is told again.
TEST(PanLimits, ToldOnceWhileItStands) {
    Harness h;
    aligned(h);
    h.axes.alt_steps = 8800;  // 88 degrees
    pan(h, PanLimits::mount, {UP_KEY, UP_KEY, UP_KEY, RIGHT_KEY});
    EXPECT_EQ(h.axes.alt_steps, 8800);
    EXPECT_EQ(h.con.beeps, 1);
    EXPECT_EQ(trimmed(h.con.row(PAN_LIMIT_ROW)), ZENITH) << "a press on the other axis leaves it standing";
    pan(h, PanLimits::mount, {DOWN_KEY});
    EXPECT_EQ(trimmed(h.con.row(PAN_LIMIT_ROW)), "");
    h.con.keys({UP_KEY, UP_KEY, F1_KEY});
    pan_loop(h.cal, h.axes, h.frame, h.night, PanLimits::mount);
    EXPECT_EQ(h.axes.alt_steps, 8800);
    EXPECT_EQ(h.con.beeps, 2);
    EXPECT_EQ(trimmed(h.con.row(PAN_LIMIT_ROW)), ZENITH);
}

// The planetarium's arrow buttons: the axis at the limit stops its held
// motion, the other goes on; at the main menu the reason is on row 15, in
// the manual pan on row 17.
TEST(PanLimits, ArrowButtonsStopAtTheLimit) {
    for (bool in_pan : {false, true}) {
        SCOPED_TRACE(in_pan ? "manual pan" : "main menu");
        Harness h;
        aligned(h);
        reset_position_feed();
        h.axes.alt_steps = 8800;
        h.axes.az_steps = 5000;
        set_link_pan_open(true);
        set_link_motion({1, 1, true});
        if (in_pan) {
            pan(h, PanLimits::mount, {});
        } else {
            draw_screen(h.cal, h.axes, h.frame, h.night);
            EXPECT_TRUE(link_pan_work(h.cal, h.axes, h.frame));
        }
        EXPECT_EQ(h.axes.alt_steps, 8800);
        EXPECT_EQ(h.axes.az_steps, 5256);
        EXPECT_EQ(link_motion().alt, 0);
        EXPECT_EQ(link_motion().az, 1);
        EXPECT_EQ(h.con.beeps, 1);
        EXPECT_EQ(trimmed(h.con.row(in_pan ? PAN_LIMIT_ROW : MENU_LIMIT_ROW)), ZENITH);
        EXPECT_EQ(trimmed(h.con.row(in_pan ? MENU_LIMIT_ROW : PAN_LIMIT_ROW)), "");
        // Pressed again: stopped again, without another beep.
        set_link_motion({1, 0, true});
        h.clock.advance(1);
        EXPECT_FALSE(link_pan_work(h.cal, h.axes, h.frame));
        EXPECT_EQ(link_motion().alt, 0);
        EXPECT_EQ(h.con.beeps, 1);
        reset_position_feed();
    }
}

// The nudges are not counted, but the limits know where they took the tube.
TEST(PanLimits, NudgesStopAtTheZenith) {
    Harness h;
    aligned(h);
    h.axes.alt_steps = 8970;  // 89.7 degrees; a nudge is 20 steps, 0.2 degree
    draw_screen(h.cal, h.axes, h.frame, h.night);
    h.take_codes();
    local_nudge(h.cal, h.axes, h.frame, SCAN_UP);  // to 89.9
    EXPECT_FALSE(h.take_codes().empty());
    local_nudge(h.cal, h.axes, h.frame, SCAN_UP);  // would be 90.1
    EXPECT_TRUE(h.take_codes().empty());
    EXPECT_EQ(h.axes.alt_steps, 8970) << "uncounted";
    EXPECT_EQ(h.con.beeps, 1);
    EXPECT_EQ(trimmed(h.con.row(MENU_LIMIT_ROW)), ZENITH);
    // The pans know of the nudge too: 20 steps up from the counters' 89.7
    // would pass the zenith.
    EXPECT_EQ(alt_move_limit(h.cal, h.axes, h.frame, 20), Limit::zenith);
    local_nudge(h.cal, h.axes, h.frame, SCAN_DOWN);
    EXPECT_FALSE(h.take_codes().empty());
    EXPECT_EQ(trimmed(h.con.row(MENU_LIMIT_ROW)), "");
    local_nudge(h.cal, h.axes, h.frame, SCAN_UP);
    EXPECT_FALSE(h.take_codes().empty());
    // Once the counters are set on the sky, the nudges are in them.
    forget_nudges();
    EXPECT_EQ(alt_move_limit(h.cal, h.axes, h.frame, 30), Limit::none);
}
