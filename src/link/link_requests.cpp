// The main program's side of the network link: everything that changes
// the mount's values happens here, on the main thread, while the main menu
// waits for a key.
#include "align/body_goto.h"
#include "align/goto_slew.h"
#include "align/model_points.h"
#include "align/tracking.h"
#include "drive/motion_queue.h"
#include "link/link_server.h"
#include "state/position_feed.h"
#include "platform/console.h"
#include "platform/sound.h"
#include "state/mount_state.h"
#include "screen/screen.h"
#include "sky/live_position.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/site.h"
#include "sky/sun_guard.h"
#include "sky/time_scales.h"

namespace {
int g_shown_clients = -1;

// Sets the counters to where the target stands now, as the alignment sets
// them on its second star (the quotients as they are, not whole steps).
void sync_on(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const LinkRequest& r) {
    if (!frame.is_aligned || !(cal.DSA > 0) || !(cal.DSAL > 0)) return;
    sync_counters_to(cal, axes, frame, night, Target::j2000(r.ra_hours, r.dec_deg), false);
    // The synced point may be added to the model.
    model_note_sync(cal, axes, frame, r.ra_hours, r.dec_deg);
    // The synced object is centred and the counters give its place: the
    // flying align's next measurement starts from it.
    night.last_target_known = 1;
    night.last_target_ra = r.ra_hours;
    night.last_target_dec = r.dec_deg;
    // The panel's place from the synced counters, at the sidereal time the
    // sync read.
    const Equatorial e = counters_place(cal, axes, frame, frame.lst_hours);
    night.ra_hours = e.ra_hours;
    night.dec_deg = e.dec_deg;
    int row, col;
    console_get_cursor(row, col);
    refresh_panel(cal, axes, frame, night);
    publish_position(cal, axes, frame, night);
    // A sync moves nothing and is taken, but one within the Sun's circle
    // is warned of.
    if (near_sun(sun_now(frame), cal.DSAL * axes.alt_steps, cal.DSA * axes.az_steps)) {
        beep_440();
        if (main_menu_shown()) {
            console_move_cursor(16, 1);
            cprint("%-79s", "Synced within 15 degrees of the Sun: keep the eyepiece and the finder covered.");
        }
    }
    console_move_cursor(row, col);
}
}  // namespace

std::optional<Target> take_link_requests(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night) {
    // The menu is showing: any goto the link started has ended.
    set_link_goto_running(false);
    set_slewing(false);

    int n = link_clients_connected();
    if (n != g_shown_clients) {
        g_shown_clients = n;
        set_link_clients_shown(n);
        refresh_clock_field(frame);
    }

    LinkRequest r{LinkRequest::STOP};
    LinkRequest go{LinkRequest::GOTO};
    bool have_goto = false, stopped = false;
    while (take_link_request(r)) {
        switch (r.kind) {
            case LinkRequest::GOTO:  // a later target replaces an earlier one
                go = r;
                have_goto = true;
                break;
            case LinkRequest::STOP:
                have_goto = false;
                stopped = true;
                break;
            case LinkRequest::SYNC:
                sync_on(cal, axes, frame, night, r);
                break;
            case LinkRequest::TRACKING:
                if (r.on != tracking_is_on()) tracking_set(cal, axes, frame, night, r.on);
                break;
            case LinkRequest::MOVE:
            case LinkRequest::RATE:
                break;  // the link holds these as its motion
            case LinkRequest::REFUSED_NEAR_SUN:
                // The planetarium was answered; the telescope's user hears it.
                beep_440();
                if (main_menu_shown()) {
                    int row, col;
                    console_get_cursor(row, col);
                    console_move_cursor(16, 1);
                    cprint("%-79s", "A planetarium's goto within 15 degrees of the Sun was refused.");
                    console_move_cursor(row, col);
                }
                break;
        }
    }
    // A stop with no slew running must not stop the next one.
    if (stopped) take_stop_request();
    if (!have_goto || !frame.is_aligned) return std::nullopt;
    // A place on the Moon or a planet is that body, tracked as it, and the
    // catalog panel names it.
    Target t = Target::j2000(go.ra_hours, go.dec_deg);
    read_clock(frame);
    const double jd = clock_julian_date();
    const Site site = observer_site(frame, jd, frame.lst_hours);
    if (const std::optional<Body> b = body_at_place(current_sky_frame(), go.ra_hours, go.dec_deg, site)) {
        t = body_target(*b, jd, site);
        night.shown_object = t.object;
    }
    night.ra_hours = t.ra_hours;
    night.dec_deg = t.dec_deg;
    set_link_goto_running(true);
    cprint("\nSLEWING TELESCOPE");
    beep_440();
    return t;
}
