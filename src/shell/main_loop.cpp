#include "shell/main_loop.h"

#include <algorithm>

#include "align/flying_align.h"
#include "align/pointing_model.h"
#include "align/park.h"
#include "align/slew_menu.h"
#include "align/sun_path.h"
#include "align/sun_watch.h"
#include "align/tonight.h"
#include "align/tracking.h"
#include "align/two_star_align.h"
#include "calib/cal_files.h"
#include "calib/calibrations_menu.h"
#include "calib/scope_site.h"
#include "drive/pan.h"
#include "drive/port_link.h"
#include "link/pad_events.h"
#include "log/log_screen.h"
#include "state/position_feed.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "shell/controller_question.h"
#include "console/text_format.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "screen/screen.h"
#include "sky/live_position.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/time_scales.h"


void tell_clock_year() {
    if (sky_date_usable(clock_julian_date())) return;
    clear_screen();
    move_cursor(10, 1);
    cprint("The PC's clock gives the year %d. Without the date the sky of tonight is not\nknown: positions are "
           "used as J2000, as they stand (a few arcminutes off).\nSet the clock to point better. Hit return...",
           static_cast<int>(clock_utc_now().wYear));
    wait_return();
}

namespace {
const char* g_tracking_notice = nullptr;  // why tracking stopped, not shown yet
}  // namespace

void show_tracking_news(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night) {
    const TrackingNews n = take_tracking_news();
    if (n.notice) g_tracking_notice = n.notice;
    if (!panel_shown()) return;
    if (!n.state_changed && !n.moved && !g_tracking_notice) return;
    int row, col;
    cursor_position(row, col);
    if (n.state_changed) draw_trk_field(night);
    if (n.moved || n.state_changed) {
        double ra, dec;
        shown_position(cal, axes, frame, night, ra, dec);
        draw_live_position(cal, axes, frame, ra, dec);
    }
    // Row 16 is the main menu's own free row; another screen with the panel
    // (the slew menu) may have its prompt there: the notice waits for the menu.
    if (g_tracking_notice && main_menu_shown()) {
        move_cursor(16, 1);
        cprint("%-79s", g_tracking_notice);  // the whole row: no end of a longer notice stays
        g_tracking_notice = nullptr;
    }
    move_cursor(row, col);
}

namespace {
SunWatch g_sun_watch;  // the SUN cell and its beeps
}  // namespace

int night_timed_work(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night) {
    try {
        const int wait = tracking_work(cal, axes, frame, night);
        show_tracking_news(cal, axes, frame, night);
        const int sun = sun_watch_work(g_sun_watch, cal, axes, frame, clock_monotonic_seconds());
        const int note = pad_note_work();  // the hand pad's line on the console, taken away on time
        int least = wait;
        for (int w : {sun, note})
            if (w >= 0) least = least < 0 ? w : std::min(least, w);
        return least;
    } catch (const ControllerOffline&) {
        // The user chose to run offline at the question the tick raised, and
        // the screen under it was put back as it was: a panel there says
        // "Offline" now, not the port that is no longer used.
        int row, col;
        cursor_position(row, col);
        draw_trk_port_fields(axes, night);
        move_cursor(row, col);
        throw;
    }
}

namespace {
void show_startup_problems(const std::vector<std::string>& problems) {
    if (problems.empty()) return;
    clear_screen();
    cprint("Some catalog data could not be read:\n");
    size_t shown = 0;
    for (const std::string& p : problems) {
        if (++shown > 12) {
            cprint("...and %zu more.\n", problems.size() - 12);
            break;
        }
        cprint("%s\n", p.c_str());
    }
    cprint("Lookups in what is missing report \"Not in Catalog\". Hit return...");
    wait_return();
}

// The panel's position follows the counters and the clock while the menu
// waits: with tracking off the right ascension drifts as the sky turns.
void show_live_position(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night) {
    double ra, dec;
    shown_position(cal, axes, frame, night, ra, dec);
    draw_live_position(cal, axes, frame, ra, dec);
}

// What the main menu's read returns when the controller went offline
// while it waited (tracking's tick): the menu is drawn again whole.
constexpr int MENU_REDRAW = -2;

// The main menu's wait for a selection: the LST field follows the clock
// each second, and a target named over the network link ends the wait
// (-1, the target in from_link), as does a goto the hand pad's page asks
// for from its search's list (-1, the target, if any, in from_pad). The
// wait is woken by the link and the pad when they post something; what
// came is handled here, between two reads (the page's search is answered
// without leaving the menu).
// Nothing is echoed here: the caller echoes what it takes.
// While a planetarium's arrow button is held the wait is the pace of its
// presses.
int read_selection(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const LinkTake& link,
                   Tonight& tonight, std::optional<Target>& from_link, std::optional<Target>& from_pad) {
    set_link_pan_open(true);
    double last = -1;
    for (;;) {
        const bool moving = link_motion().moving();
        // The clock field's second, the pace of a held button; nothing else
        // to wait for but a key or the link.
        const int b = read_byte_or_wake(moving ? LINK_PAN_PACE_MS : frame.is_aligned ? 1000 : -1);
        if (b != -1) return b;
        if (take_offline_choice()) return MENU_REDRAW;
        double now = clock_monotonic_seconds();
        if (frame.is_aligned && (last < 0 || now - last >= 1.0 || now < last)) {
            last = now;
            refresh_clock_field(frame);
            show_live_position(cal, axes, frame, night);
            publish_position(cal, axes, frame, night);
        }
        // A target from the slew menu waits for the next key; one named
        // over the link starts at once.
        if (link) {
            from_link = link();
            if (from_link) return -1;
        }
        if (take_pad_asks(tonight, frame, night, from_pad)) return -1;
        if (link_pan_work(cal, axes, frame)) {
            show_live_position(cal, axes, frame, night);
            publish_position(cal, axes, frame, night);
        }
        if (link_motion().moving() != moving) continue;
    }
}

// The main menu gives way to a dialogue: the planetarium's arrow buttons
// move nothing there.
void leave_main_menu() { set_link_pan_open(false); }

void echo(int b) { cprint("%c", static_cast<char>(b)); }


bool g_parked = false;
std::string g_not_parked;  // why a park on the way out was not made

// The quit question; true when the user confirmed. Aligned, p parks the
// telescope for the next start and quits.
bool confirm_quit(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night) {
    g_parked = false;
    clear_screen();
    cprint("Quit program - sure? (y/n)");
    const bool can_park = park_possible(cal, frame);
    if (can_park) cprint("   p: park, keep the alignment for the next start");
    // A cursor or function key is one answer: its scan code must not reach
    // the menu as a selection (Right's 77 is "M").
    int a = read_reply_byte(false);
    if (can_park && (a == 'p' || a == 'P')) {
        // A park that could not be saved (the user was told why) quits
        // nothing: the night goes on.
        g_parked = park_telescope(cal, axes, frame, night);
        if (!g_parked) {
            cprint("\nThe telescope is not parked: the park was not saved. The night goes on as it\nwas. Hit "
                   "return...");
            wait_return();
        }
        return g_parked;
    }
    if (a != 'y' && a != 'Y') return false;
    tell_mount_terms_not_kept(remember_mount_terms(cal, axes));
    return true;
}

// The five choices of the main menu; false for a byte that is none of
// them. The slew menu's target waits in pending for the next key.
bool run_choice(Calibration& cal, Axes& axes, MountFrame& frame, Night& night, int b, bool& quit,
                std::optional<Target>& pending) {
    if (b >= '1' && b <= '5' && b != '4') leave_main_menu();  // the manual pan takes the buttons too
    switch (b) {
        case '1': calibrations_menu(cal, axes, frame, night); break;
        case '2': two_star_align(cal, axes, frame, night); break;
        case '3':
            if (std::optional<Target> t = slew_menu(cal, axes, frame, night)) pending = t;
            break;
        case '4': manual_pan(cal, axes, frame, night); break;
        case '5': quit = confirm_quit(cal, axes, frame, night); break;
        default: return false;
    }
    return true;
}

void log_model_point(NightLog* night_log, const std::optional<AddedModelPoint>& p, const Calibration& cal) {
    if (!night_log || !p) return;
    std::string problem;
    log_model_point(*night_log, p->name, p->ra_hours, p->dec_deg, p->alt_deg, p->az_deg, cal.scope_name, problem);
    tell_log_problem(problem);
}

// Starts the slew to a target that waits (the slew menu's, a catalog
// goto's, the link's); false when none was waiting. A goto that reaches
// its target goes into the night's log. A target named at the keyboard
// (tonight given) that stands behind the user's horizon is told first, and
// the user may let it be.
bool start_slew(Calibration& cal, Axes& axes, MountFrame& frame, Night& night, std::optional<Target>& pending,
                NightLog* night_log, const Tonight* tonight = nullptr) {
    if (!pending) return false;
    leave_main_menu();
    const Target t = *pending;
    pending.reset();
    if (tonight && !horizon_lets_slew(*tonight, cal, axes, frame, t)) return true;
    // A way past the Sun is asked about first; n cancels.
    if (!sun_path_agreed(cal, axes, frame, t)) return true;
    std::string problem;
    const FlyingAlignOutcome f = flying_align(cal, axes, frame, night, t, [&](const SlewOutcome& o) {
        if (night_log && o.done()) log_goto(*night_log, t, o.alt_deg, o.az_deg, cal.scope_name, problem);
    });
    tell_log_problem(problem);
    log_model_point(night_log, f.model_point, cal);
    return true;
}

OalSite known_site(const MountFrame& frame) {
    OalSite s;
    s.known = frame.site_known != 0;
    s.latitude_deg = frame.site_latitude_deg;
    s.longitude_deg = frame.site_longitude_deg;
    return s;
}
}  // namespace

void startup(Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const std::vector<std::string>& problems) {
    clear_screen();
    cprint("Calibration files found in this Vantorix folder...\n");
    cprint("%s", list_cal_files().c_str());
    cprint("Type name of scope for cal data (without .CAL). Capitals should not be required.\n\n");
    cprint("If new scope - just type 'new' and at your convenience set up the cal info      required using the main "
           "menu... \n\n");
    std::string name = read_text(MAX_SCOPE_NAME, SCOPE_NAME_REFUSED);
    set_text(cal.scope_name, name.c_str());
    load_cal_file(cal, std::string(cal.scope_name) + ".CAL");
    load_scope_site(cal, frame);
    cal.az_steps_per_rev = steps_per_rev_for(cal.DSA);
    load_controller_setting();
    find_hand_controller(axes);
    show_startup_problems(problems);
    take_kept_mount_terms(cal);
    offer_resume(cal, axes, frame, night);
}

void main_loop(Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const LinkTake& link,
               NightLog* night_log, const PadCard& pad_card) {
    std::optional<Target> pending;  // the slew menu's target, until the next key
    Tonight tonight;                // the search's index, the horizon, the tour
    prepare_tonight(tonight);
    for (;;) {
        take_offline_choice();  // the menu drawn now shows it
        draw_screen(cal, axes, frame, night);
        show_main_menu(frame, night);
        publish_position(cal, axes, frame, night);
        for (;;) {
            std::optional<Target> from_link, from_pad;
            int b = read_selection(cal, axes, frame, night, link, tonight, from_link, from_pad);
            if (b == MENU_REDRAW) break;
            if (b < 0) {
                // A target arrived while the menu waited: it starts now, in
                // place of one the slew menu left. The page's is one the
                // user named, as at the keyboard: the horizon is asked about.
                if (from_link) {
                    pending = from_link;
                    start_slew(cal, axes, frame, night, pending, night_log);
                } else if (from_pad) {
                    pending = from_pad;
                    start_slew(cal, axes, frame, night, pending, night_log, &tonight);
                }
                break;
            }
            if (b >= '1' && b <= '5') echo(b);
            bool quit = false;
            if (run_choice(cal, axes, frame, night, b, quit, pending)) {
                if (quit) return;
                break;
            }
            if (b == 0 || b == 224) {
                // An extended key: its scan code is the next byte. It starts
                // a pending slew; then, on the aligned screen, a cursor key
                // nudges and the wait goes on.
                const int scan = read_byte_noecho();
                // Esc (which the terminal gives as F1) ends a planetarium's motion.
                if (scan == SCAN_F1) stop_link_motion();
                if (start_slew(cal, axes, frame, night, pending, night_log, &tonight)) {
                    if (!frame.is_aligned) break;
                    draw_screen(cal, axes, frame, night);
                    show_main_menu(frame, night);
                    publish_position(cal, axes, frame, night);
                }
                if (frame.is_aligned) local_nudge(cal, axes, frame, scan);
                continue;
            }
            // Esc at the telescope ends a planetarium's motion.
            if (b == 27) stop_link_motion();
            // A slew the slew menu named starts at this byte, which it takes
            // (t, a and Esc included); a catalog letter names a new target
            // first.
            if (frame.is_aligned && is_direct_goto_letter(b)) {
                leave_main_menu();
                echo(b);
                if (std::optional<Target> t = direct_goto(frame, night, b)) pending = t;
                start_slew(cal, axes, frame, night, pending, night_log, &tonight);
                break;  // the main menu is drawn again
            }
            if (start_slew(cal, axes, frame, night, pending, night_log, &tonight)) break;
            // a adds a star to the pointing model.
            if (frame.is_aligned && (b == 'a' || b == 'A')) {
                log_model_point(night_log, add_model_star(cal, axes, frame, night), cal);
                break;  // the main menu is drawn again
            }
            // l opens the night's log: a note, the records, the export.
            if (frame.is_aligned && night_log && (b == 'l' || b == 'L')) {
                leave_main_menu();
                night_log_screen(*night_log, cal.scope_name, known_site(frame));
                break;  // the main menu is drawn again
            }
            // / finds an object by name, o opens tonight's tour; . and , go
            // to the tour's next and previous object.
            if (frame.is_aligned && (b == '/' || b == 'o' || b == 'O')) {
                leave_main_menu();
                pending = b == '/' ? search_by_name(tonight, frame, night) : tour_screen(tonight, frame, night);
                start_slew(cal, axes, frame, night, pending, night_log, &tonight);
                break;  // the main menu is drawn again
            }
            if (frame.is_aligned && (b == '.' || b == ',')) {
                pending = tour_step(tonight, b == '.' ? 1 : -1, frame, night);
                if (start_slew(cal, axes, frame, night, pending, night_log, &tonight)) break;
                continue;
            }
            // h shows the hand pad's address and pairing code again.
            if (pad_card && (b == 'h' || b == 'H')) {
                leave_main_menu();
                pad_card();
                break;  // the main menu is drawn again
            }
            // t turns tracking off and on.
            if (frame.is_aligned && (b == 't' || b == 'T')) {
                tracking_set(cal, axes, frame, night, !tracking_is_on());
                continue;
            }
            // Any other byte is ignored (and not echoed, so a held-down key
            // cannot run text down the screen).
        }
    }
}

void park_before_ending(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night) {
    g_parked = false;
    g_not_parked.clear();
    if (!park_possible(cal, frame)) return;
    const char* const unknown = "Not parked: the Steplink stopped answering, so where the telescope points is not known.";
    // The controller was silent and the user was being asked about it.
    if (last_code_unanswered()) {
        g_not_parked = unknown;
        return;
    }
    std::string problem;
    try {
        g_parked = park_telescope_quietly(cal, axes, frame, night, problem);
        if (!g_parked) g_not_parked = "Not parked: " + problem + ".";
    } catch (const InputEnded&) {
        // Tracking's last steps met a silent controller (its question
        // reads keys, and there are none to read).
        g_parked = false;
        g_not_parked = unknown;
    }
}

void terminate_program() {
    clear_screen();
    cprint("PROGRAM TERMINATED.\n");
    if (g_parked) cprint("Parked: leave the telescope as it stands to resume at the next start.\n");
    for (const std::string& l : wrap_words(g_not_parked, 79)) cprint("%s\n", l.c_str());
    restore_clock_on_exit();
}

void tell_unfinished_saves(const std::vector<std::string>& notes) {
    if (notes.empty()) return;
    clear_screen();
    size_t shown = 0;
    for (const std::string& n : notes) {
        if (++shown > 4) {
            cprint("...and %zu more.\n\n", notes.size() - 4);
            break;
        }
        for (const std::string& l : wrap_words(n, 79)) cprint("%s\n", l.c_str());
        cprint("\n");
    }
    cprint("Hit return...");
    wait_return();
}

void report_link_problem(const std::string& problem) {
    clear_screen();
    cprint("The link for planetarium programs did not start:\n%s\nVantorix runs without it. Hit return...",
           problem.c_str());
    wait_return();
}

void show_pad_card(const std::string& url, const std::string& code) {
    clear_screen();
    move_cursor(8, 1);
    cprint("HAND PAD\n\nOpen %s in the phone's browser\nand type this pairing code there: %s\n\n"
           "The code is new at each start; h at the main menu shows it again. Hit return...",
           url.c_str(), code.c_str());
    wait_return();
}

void report_pad_problem(const std::string& problem) {
    clear_screen();
    cprint("The hand pad did not start:\n%s\nVantorix runs without it. Hit return...", problem.c_str());
    wait_return();
}

void report_settings_problem(const std::string& problem) {
    clear_screen();
    move_cursor(10, 1);
    cprint("%sHit return...", problem.c_str());
    wait_return();
}

void run_main_loop(Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const LinkTake& link,
                   NightLog* night_log, const PadCard& pad_card) {
    for (;;) {
        try {
            main_loop(cal, axes, frame, night, link, night_log, pad_card);
            return;
        } catch (const ControllerOffline&) {
            // The user chose to run offline: what was running has ended, and
            // the main menu is drawn whole, with "Offline" on the panel.
        }
    }
}
