// What the running program knows about the mount, as four values that the
// shell owns (main() makes one of each) and hands by reference to whoever
// needs them; nothing here is global. Each has its writers:
//
//  - Calibration: the scope and its scales, written by the calibrations
//    (calib/) and by the refinements of the scales (the flying align, the
//    pointing model's scales);
//  - Axes: the step counters and the controller's link, written by the
//    motion (drive/) and by the procedures that set the counters (a goto's
//    pulses, a sync, the alignment, a park); everyone else reads them;
//  - MountFrame: the sidereal time, the latitude and the site, written by
//    the alignment (align/) and the sidereal clock's reading;
//  - Night: the night's flags (tracking, the clock's save, the last target,
//    the place and the catalog object the panel shows).
#pragma once

#include <cstdint>

#include "platform/calendar.h"
#include "state/target.h"

constexpr int TEXT_LEN = 32;  // every text field: at most 31 characters

struct Calibration {
    char scope_name[TEXT_LEN] = {};
    double DSA = 0;   // degrees of azimuth per step
    double DSAL = 0;  // degrees of altitude per step
    int alt_backlash = 0;
    int az_backlash = 0;
    int az_steps_per_rev = 0;
    double lst_trim = 0;   // seconds per hour / 3600, as the calibrations set it
    double deviation = 0;  // the last scale calibration's change of its factor
};

struct Axes {
    double alt_steps = 0;
    double az_steps = 0;
    uint8_t alt_dir_flag = 1;  // 1 up, 0 down
    uint8_t az_dir_flag = 1;   // 1 clockwise, 0 counter-clockwise
    // The steps the azimuth counter's folds took off (a turn each, at the
    // scale of the time): az_steps + az_folded_steps counts the azimuth
    // motion without folds, as the gear turned.
    double az_folded_steps = 0;
    int last_drive_code = 0;
    int pan_size = 2;  // 1 fine, 2 coarse
    // The hand controller's link.
    uint16_t port_base = 0x378;
    uint8_t port_offline = 0;
};

struct MountFrame {
    double lst_hours = 0;  // the sidereal clock's last reading
    double latitude_deg = 0;
    double lst_trim_active = 0;  // the trim in force for the clock
    uint8_t is_aligned = 0;
    // The site of the mount's own frame, learned from an alignment and kept
    // per scope in VX54.INI: the latitude, and the east longitude that ties
    // the sidereal time to the PC's UTC clock (degrees).
    uint8_t site_known = 0;
    double site_latitude_deg = 0;
    double site_longitude_deg = 0;
    // A site the user set in [Scope NAME] (SITE_LATITUDE, SITE_LONGITUDE:
    // from a phone, say): the bodies' parallax takes it before the mount
    // frame's, which is off by the tripod's tilt.
    uint8_t user_site_known = 0;
    double user_site_latitude_deg = 0;
    double user_site_longitude_deg = 0;
};

struct Night {
    uint8_t tracking = 0;  // 0 off, 1 on, 2 on and more than 20 steps behind
    uint8_t clock_saved = 0;
    // The last slew's target (J2000: hours, degrees), where the user is
    // asked to keep the telescope centred: the flying align measures the
    // next slew from its place, not from the counters alone.
    uint8_t last_target_known = 0;
    double last_target_ra = 0;
    double last_target_dec = 0;
    // The place the panel's RA and Dec show (J2000 hours, degrees).
    double ra_hours = 0;
    double dec_deg = 0;
    // The catalog object the catalog panel shows: the last one asked for.
    CatalogObject shown_object;
};

// Motor steps in one azimuth turn for the present DSA: 360 / DSA truncated,
// or 0 while DSA is not a positive number (no division then).
int steps_per_rev_for(double dsa);

// Copies text into a fixed text field, always zero-terminated.
void set_text(char (&field)[TEXT_LEN], const char* text);
