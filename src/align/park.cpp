#include "align/park.h"

#include <cmath>

#include "align/model_points.h"
#include "align/tracking.h"
#include "calib/cal_files.h"
#include "drive/counters.h"
#include "drive/port_link.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "console/text_out.h"
#include "sky/live_position.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/time_scales.h"


namespace {
double unix_now() { return unix_seconds_of(clock_utc_now()); }

// "2027-03-01 22:15:03" of a park time, for the screen.
std::string shown_time(double unix_seconds) {
    std::string t = iso_utc(unix_seconds).substr(0, 19);
    t[10] = ' ';
    return t;
}

bool near_factor(double a, double b) { return std::fabs(a / b - 1) <= PARK_CAL_TOLERANCE; }

// Takes the park out of VX54.INI; false when it is still there (a failed
// save says why).
bool clear_park(const std::string& section) {
    if (!update_settings_file([&](const std::string& text) { return park_cleared(text, section); })) return false;
    return !park_present(read_settings_text(), section);
}

void refuse(const std::string& why) {
    beep_440();
    clear_screen();
    move_cursor(10, 1);
    cprint("%s\nThe park is not used: align again. Hit return...", why.c_str());
    wait_return();
}
}  // namespace

ParkAge park_age(double park_unix, double now_unix) {
    if (!(now_unix >= park_unix)) return ParkAge::before_park;
    if (now_unix - park_unix > PARK_MOST_DAYS * 86400) return ParkAge::too_old;
    return ParkAge::usable;
}

bool park_possible(const Calibration& cal, const MountFrame& frame) {
    return frame.is_aligned && !scope_section(cal.scope_name).empty();
}

// The park, and the mount's terms when the model in use gives them: one
// write of VX54.INI.
std::string park_text(const std::string& text, const std::string& section, const ParkRecord& p, bool keep_terms,
                      const MountTermsRecord& terms) {
    const std::string out = park_to_ini(text, section, p);
    return keep_terms ? mount_terms_to_ini(out, section, terms) : out;
}

ParkRecord park_record_now(const Calibration& cal, const Axes& axes, const MountFrame& frame) {
    ParkRecord p;
    p.alt_steps = axes.alt_steps;
    p.az_steps = axes.az_steps;
    p.alt_dir = axes.alt_dir_flag ? 1 : 0;
    p.az_dir = axes.az_dir_flag ? 1 : 0;
    p.latitude_deg = frame.latitude_deg;
    const SYSTEMTIME now = clock_utc_now();
    p.park_unix = unix_seconds_of(now);
    p.lst_offset_hours =
        std::remainder(clock_lst_exact(frame) - greenwich_apparent_sidereal_hours(julian_date_of(now)), 24.0);
    p.lst_trim = frame.lst_trim_active;
    p.DSAL = cal.DSAL;
    p.DSA = cal.DSA;
    p.model_terms = model_park_terms(axes);
    return p;
}

bool park_telescope(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night) {
    // Still while the park is written, with every step tracking queued
    // counted; tracking stops only once the park is saved, so that a park
    // that fails leaves the night as it was.
    const TrackingPause still(cal, axes, frame);
    const ParkRecord p = park_record_now(cal, axes, frame);
    const std::string section = scope_section(cal.scope_name);
    MountTermsRecord terms;
    const bool keep_terms = model_mount_terms_to_keep(cal, axes, terms);
    if (!update_settings_file([&](const std::string& text) { return park_text(text, section, p, keep_terms, terms); }))
        return false;
    if (keep_terms) model_keep_mount_terms(terms);
    tracking_set(cal, axes, frame, night, false);
    return true;
}

void offer_resume(Calibration& cal, Axes& axes, MountFrame& frame, Night& night) {
    const std::string section = scope_section(cal.scope_name);
    if (section.empty()) return;
    const std::string text = read_settings_text();
    if (!park_present(text, section)) return;
    ParkRecord p;
    std::string problem;
    // A park is used once: it leaves the file before it is offered. One that
    // cannot leave it is not offered at all, since every later start would
    // offer it again, after the moves of the nights between.
    clear_screen();
    move_cursor(10, 1);
    const bool cleared = clear_park(section);
    if (!park_from_ini(text, section, p, problem)) {
        refuse("The park saved for this scope in VX54.INI is damaged (" + problem + "):\n" +
               (cleared ? "it is cleared." : "VX54.INI cannot be written to clear it."));
        return;
    }
    if (!cleared) {
        refuse("This scope was parked at " + shown_time(p.park_unix) +
               " UTC, but VX54.INI cannot be\nwritten to clear the park, and a park is used only once: it is not "
               "offered.\nA later start that can clear it offers it again: answer n then if the\ntelescope has "
               "been moved since.");
        return;
    }
    clear_screen();
    move_cursor(10, 1);
    cprint("This scope was parked at %s UTC.\nHas the telescope stayed exactly where it was parked (tripod, tube and "
           "both\naxes untouched)? (y/n)",
           shown_time(p.park_unix).c_str());
    const int answer = read_reply_byte(true);
    if (answer != 'y' && answer != 'Y') return;

    const double now = unix_now();
    switch (park_age(p.park_unix, now)) {
        case ParkAge::before_park:
            refuse("The PC's clock says " + shown_time(now) + " UTC, before the park: the clock is wrong.");
            return;
        case ParkAge::too_old:
            refuse("The PC's clock says " + shown_time(now) + " UTC, more than 30 days after the park.");
            return;
        case ParkAge::usable: break;
    }
    if (!near_factor(p.DSAL, cal.DSAL) || !near_factor(p.DSA, cal.DSA)) {
        refuse("The calibration of this scope has changed since the park.");
        return;
    }

    // The counters count in the factors of the night they were parked on
    // (the flying align refines them without saving).
    cal.DSAL = p.DSAL;
    cal.DSA = p.DSA;
    cal.az_steps_per_rev = steps_per_rev_for(cal.DSA);
    set_counters(axes, p.alt_steps, p.az_steps);
    set_direction_flags(axes, static_cast<uint8_t>(p.alt_dir), static_cast<uint8_t>(p.az_dir));
    // The controller goes the way the flags say the gears rest.
    if (!axes.port_offline) {
        try {
            send_code(axes, p.alt_dir ? ALT_UP : ALT_DOWN);
            send_code(axes, p.az_dir ? AZ_CW : AZ_CCW);
        } catch (const ControllerOffline&) {
            // Offline was chosen at the silent controller's question: the
            // park has left the file, so the night resumes, offline.
        }
    }
    frame.latitude_deg = p.latitude_deg;
    frame.lst_trim_active = p.lst_trim;
    const SYSTEMTIME utc = clock_utc_now();
    set_clock_to_lst_exact(greenwich_apparent_sidereal_hours(julian_date_of(utc)) + p.lst_offset_hours);
    night.clock_saved = 1;
    frame.is_aligned = 1;
    night.last_target_known = 0;
    model_resume(cal, axes, frame, p.model_terms);
    read_clock(frame);
    const Equatorial e = counters_place(cal, axes, frame, frame.lst_hours);  // the panel's place: aligned now
    night.ra_hours = e.ra_hours;
    night.dec_deg = e.dec_deg;
    tracking_set(cal, axes, frame, night, true);
    publish_position(cal, axes, frame, night);

    clear_screen();
    move_cursor(10, 1);
    cprint("Resumed from the park: the telescope is aligned and tracking.\nThe pointing is only as good as the PC's "
           "clock: it must be right to a few\nseconds (each second off is 15 arcseconds on the sky). Hit return...");
    wait_return();
}

bool park_telescope_quietly(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night,
                            std::string& problem) {
    tracking_set(cal, axes, frame, night, false);  // still, with every step it queued counted
    const ParkRecord p = park_record_now(cal, axes, frame);
    const std::string section = scope_section(cal.scope_name);
    MountTermsRecord terms;
    const bool keep_terms = model_mount_terms_to_keep(cal, axes, terms);
    return update_settings_file_quietly(
        [&](const std::string& text) { return park_text(text, section, p, keep_terms, terms); }, problem);
}
