#include "shell/main_loop.h"

#include <cstring>

#include "align/flying_align.h"
#include "align/slew_menu.h"
#include "align/two_star_align.h"
#include "calib/cal_files.h"
#include "calib/calibrations_menu.h"
#include "drive/pan.h"
#include "drive/port_link.h"
#include "platform/clock.h"
#include "shell/keyboard.h"
#include "shell/mount_state.h"
#include "shell/screen.h"
#include "sky/lst_clock.h"

std::vector<std::string> g_startup_problems;
std::function<bool()> g_main_menu_idle;

namespace {
void show_startup_problems() {
    if (g_startup_problems.empty()) return;
    clear_screen();
    cprint("Some catalog data could not be read:\n");
    size_t shown = 0;
    for (const std::string& p : g_startup_problems) {
        if (++shown > 12) {
            cprint("...and %zu more.\n", g_startup_problems.size() - 12);
            break;
        }
        cprint("%s\n", p.c_str());
    }
    cprint("Lookups in what is missing report \"Not in Catalog\". Hit return...");
    wait_return();
}

// The main menu's wait for a selection: the LST field follows the clock
// each second, and a target named over the network link ends the wait.
int read_selection() {
    double last = -1;
    return read_byte_echo_idle(
        [&] {
            double now = system_clock().monotonic_seconds();
            if (ms.is_aligned && (last < 0 || now - last >= 1.0 || now < last)) {
                last = now;
                refresh_clock_field();
            }
            // A target from the slew menu waits for the next key; one named
            // over the link starts at once.
            return g_main_menu_idle && g_main_menu_idle();
        },
        200);
}

// A slew target named by the slew menu or the network link starts here.
// True when a slew ran.
bool start_pending_slew() {
    if (!ms.goto_pending) return false;
    ms.goto_pending = 0;
    flying_align();
    return true;
}

// The menu's five choices. Each returns false only when the program is to
// end.
bool choose_calibrations() {
    calibrations_menu();
    return true;
}

bool choose_alignment() {
    two_star_align();
    return true;
}

bool choose_slew() {
    slew_menu();
    return true;
}

bool choose_pan() {
    manual_pan();
    return true;
}

bool choose_quit() {
    clear_screen();
    cprint("Quit program - sure? (y/n)");
    // A cursor or function key is one answer: its scan code must not reach
    // the menu as a selection (Right's 77 is "M").
    int a = read_reply_byte(false);
    return !(a == 'y' || a == 'Y');
}

struct Choice {
    int key;
    bool (*run)();
};
constexpr Choice CHOICES[] = {
    {'1', choose_calibrations}, {'2', choose_alignment}, {'3', choose_slew}, {'4', choose_pan}, {'5', choose_quit},
};

const Choice* choice_for(int key) {
    for (const Choice& c : CHOICES)
        if (c.key == key) return &c;
    return nullptr;
}
}  // namespace

void startup() {
    clear_screen();
    cprint("Calibration files found in this Vantorix folder...\n");
    cprint("%s", list_cal_files().c_str());
    cprint("Type name of scope for cal data (without .CAL). Capitals should not be required.\n\n");
    cprint("If new scope - just type 'new' and at your convenience set up the cal info      required using the main "
           "menu... \n\n");
    std::string name = read_text(MAX_SCOPE_NAME, SCOPE_NAME_REFUSED);
    set_text(ms.scope_name, name.c_str());
    char saved[TEXT_LEN];
    std::memcpy(saved, ms.scope_name, TEXT_LEN);
    std::strcat(ms.scope_name, ".CAL");
    load_cal_file();
    std::memcpy(ms.scope_name, saved, TEXT_LEN);
    ms.az_steps_per_rev = steps_per_rev_for(ms.DSA);
    find_hand_controller();
    show_startup_problems();
}

void main_loop() {
    for (;;) {
        draw_screen();
        show_main_menu();
        for (;;) {
            int b = read_selection();
            if (b < 0) {
                // A target arrived while the menu waited.
                start_pending_slew();
                break;
            }
            if (const Choice* c = choice_for(b)) {
                if (!c->run()) return;
                break;
            }
            if (b != 0 && ms.is_aligned) direct_goto(b);
            const bool slewed = start_pending_slew();
            if (!ms.is_aligned) {
                // After a slew the screen may still show the slew's own
                // texts: bring the main menu back.
                if (slewed) break;
                continue;
            }
            draw_screen();
            show_main_menu();
            local_nudge();
        }
    }
}

void terminate_program() {
    clear_screen();
    cprint("PROGRAM TERMINATED.\n");
    restore_clock_on_exit();
}

void report_link_problem(const std::string& problem) {
    clear_screen();
    cprint("The link for planetarium programs did not start:\n%s\nVantorix runs without it. Hit return...",
           problem.c_str());
    wait_return();
}
