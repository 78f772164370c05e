// Test support: a fresh program state, with one of each of the mount's
// values (h.cal, h.axes, h.frame, h.night) for the test to hand to what it
// calls, the virtual console, a manual clock and (optionally) the
// simulated Steplink at 0x378. The sky is the idealised one (J2000 as it
// stands, no refraction) unless a test sets the road itself.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "align/model_points.h"
#include "align/tracking.h"
#include "drive/mount_limits.h"
#include "drive/pan.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/port_io.h"
#include "platform/sound.h"
#include "platform/steplink_sim.h"
#include "platform/virtual_console.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "shell/controller_question.h"

struct Harness {
    // The mount's values, fresh for each test, as main() owns them.
    Calibration cal;
    Axes axes;
    MountFrame frame;
    Night night;

    VirtualConsole con;
    ManualClock clock;
    SteplinkSim sim;
    ControllerQuestion question;  // the shell's answer to a silent controller

    // online: the simulated controller answers at port_base 0x378;
    // otherwise the program runs offline.
    explicit Harness(bool online = true) {
        reset_keyboard();
        set_input_wait(nullptr);
        set_silence_handler(&question);
        reset_tracking(night);
        reset_link_pan();
        reset_mount_limits();
        reset_pointing_model();
        reset_lst_clock();
        set_ideal_sky();
        clock.utc_seconds = 1798848000.0 + 3600 * 21;  // 2027-01-01 21:00 UTC
        con.clock = &clock;
        set_console(&con);
        set_clock(&clock);
        set_port_io(&sim);
        set_beep_mode(BeepMode::bell);  // the counted bell of the virtual console
        axes.port_offline = online ? 0 : 1;
    }
    ~Harness() {
        set_input_wait(nullptr);
        set_silence_handler(nullptr);
        set_console(nullptr);
        set_clock(nullptr);
        set_port_io(nullptr);
        set_sky_settings(SkySettings{});
        reset_pointing_model();
    }
    // The codes the controller accepted since the last call.
    std::vector<int> take_codes() {
        std::vector<int> c = sim.codes;
        sim.codes.clear();
        return c;
    }
};

// Builds a code list: seq({5, 8}, rep(5, 7)) and the like.
inline std::vector<int> rep(int code, int n) { return std::vector<int>(static_cast<size_t>(n), code); }
inline std::vector<int> seq(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Where the counters stand against where a J2000 place stands now: the
// larger of the two axes' differences, degrees.
inline double counters_off_deg(Harness& h, double ra_hours, double dec_deg) {
    read_clock(h.frame);
    const Horizontal p = sky_to_mount(ra_hours, dec_deg, h.frame.lst_hours, h.frame.latitude_deg);
    double daz = std::fabs(h.cal.DSA * h.axes.az_steps - p.az_deg);
    if (daz > 180) daz = 360 - daz;
    return std::max(std::fabs(h.cal.DSAL * h.axes.alt_steps - p.alt_deg), daz);
}
