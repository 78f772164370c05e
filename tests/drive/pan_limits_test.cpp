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

void aligned() {
    ms.is_aligned = 1;
    ms.latitude_deg = 40;
    ms.DSA = ms.DSAL = DPS;
    ms.az_steps_per_rev = REV;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The manual pan's screen, a pan over the keys, then F1.
void pan(Harness& h, PanLimits limits, std::initializer_list<int> keys) {
    draw_screen();
    h.take_codes();
    h.con.keys(keys);
    h.con.key(F1_KEY);
    pan_loop(limits);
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
        aligned();
        ms.is_aligned = c.aligned;
        ASSERT_TRUE(set_lowest_alt(c.lowest));
        ms.alt_steps = std::round(c.alt_deg / DPS);
        ms.pan_size = c.pan_size;
        h.sim.coarse = c.pan_size == 2;
        const double before = ms.alt_steps;
        pan(h, c.limits, {c.key});
        const double press = (c.key == UP_KEY ? 1 : -1) * (c.pan_size == 2 ? 256 : 8);
        EXPECT_EQ(ms.alt_steps, c.made ? before + press : before);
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
        aligned();
        set_cord_wrap_guard(c.guard);
        if (c.anchored) cord_anchor_at(0);
        ms.az_steps = c.az_steps;
        ms.az_folded_steps = c.folded;
        ms.az_dir_flag = c.key == RIGHT_KEY;
        const double before = unfolded_az_steps();
        pan(h, PanLimits::mount, {c.key});
        EXPECT_EQ(unfolded_az_steps(), c.made ? before + (c.key == RIGHT_KEY ? 256 : -256) : before);
        EXPECT_GE(ms.az_steps, 0);
        EXPECT_LE(ms.az_steps, REV);
        EXPECT_EQ(h.con.beeps, c.made ? 0 : 1);
        EXPECT_EQ(trimmed(h.con.row(PAN_LIMIT_ROW)), c.made ? "" : CORD);
    }
}

// A key held against the limit beeps once; a press away clears the reason,
// and the limit met again is told again.
TEST(PanLimits, ToldOnceWhileItStands) {
    Harness h;
    aligned();
    ms.alt_steps = 8800;  // 88 degrees
    pan(h, PanLimits::mount, {UP_KEY, UP_KEY, UP_KEY, RIGHT_KEY});
    EXPECT_EQ(ms.alt_steps, 8800);
    EXPECT_EQ(h.con.beeps, 1);
    EXPECT_EQ(trimmed(h.con.row(PAN_LIMIT_ROW)), ZENITH) << "a press on the other axis leaves it standing";
    pan(h, PanLimits::mount, {DOWN_KEY});
    EXPECT_EQ(trimmed(h.con.row(PAN_LIMIT_ROW)), "");
    h.con.keys({UP_KEY, UP_KEY, F1_KEY});
    pan_loop(PanLimits::mount);
    EXPECT_EQ(ms.alt_steps, 8800);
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
        aligned();
        reset_position_feed();
        ms.alt_steps = 8800;
        ms.az_steps = 5000;
        set_link_pan_open(true);
        set_link_motion({1, 1, true});
        if (in_pan) {
            pan(h, PanLimits::mount, {});
        } else {
            draw_screen();
            EXPECT_TRUE(link_pan_work());
        }
        EXPECT_EQ(ms.alt_steps, 8800);
        EXPECT_EQ(ms.az_steps, 5256);
        EXPECT_EQ(link_motion().alt, 0);
        EXPECT_EQ(link_motion().az, 1);
        EXPECT_EQ(h.con.beeps, 1);
        EXPECT_EQ(trimmed(h.con.row(in_pan ? PAN_LIMIT_ROW : MENU_LIMIT_ROW)), ZENITH);
        EXPECT_EQ(trimmed(h.con.row(in_pan ? MENU_LIMIT_ROW : PAN_LIMIT_ROW)), "");
        // Pressed again: stopped again, without another beep.
        set_link_motion({1, 0, true});
        h.clock.advance(1);
        EXPECT_FALSE(link_pan_work());
        EXPECT_EQ(link_motion().alt, 0);
        EXPECT_EQ(h.con.beeps, 1);
        reset_position_feed();
    }
}

// The nudges are not counted, but the limits know where they took the tube.
TEST(PanLimits, NudgesStopAtTheZenith) {
    Harness h;
    aligned();
    ms.alt_steps = 8970;  // 89.7 degrees; a nudge is 20 steps, 0.2 degree
    draw_screen();
    h.take_codes();
    local_nudge(SCAN_UP);  // to 89.9
    EXPECT_FALSE(h.take_codes().empty());
    local_nudge(SCAN_UP);  // would be 90.1
    EXPECT_TRUE(h.take_codes().empty());
    EXPECT_EQ(ms.alt_steps, 8970) << "uncounted";
    EXPECT_EQ(h.con.beeps, 1);
    EXPECT_EQ(trimmed(h.con.row(MENU_LIMIT_ROW)), ZENITH);
    // The pans know of the nudge too: 20 steps up from the counters' 89.7
    // would pass the zenith.
    EXPECT_EQ(alt_move_limit(20), Limit::zenith);
    local_nudge(SCAN_DOWN);
    EXPECT_FALSE(h.take_codes().empty());
    EXPECT_EQ(trimmed(h.con.row(MENU_LIMIT_ROW)), "");
    local_nudge(SCAN_UP);
    EXPECT_FALSE(h.take_codes().empty());
    // Once the counters are set on the sky, the nudges are in them.
    forget_nudges();
    EXPECT_EQ(alt_move_limit(30), Limit::none);
}
