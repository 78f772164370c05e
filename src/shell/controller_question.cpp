#include "shell/controller_question.h"

#include "console/keyboard.h"
#include "console/text_out.h"
#include "platform/console.h"
#include "platform/sound.h"
#include "shell/event_loop.h"

namespace {
bool g_offline_chosen = false;
}  // namespace

bool ControllerQuestion::try_again() {
    const HoldTimedWork hold;  // nothing else goes to the controller while the user decides
    const ScreenModel before = console_save_screen();
    const unsigned long clears_before = screen_clears();
    beep_440();
    clear_screen();
    move_cursor(8, 1);
    cprint("The Steplink stopped answering (no reply for %.1f s).\n"
           "Check the cable and that the hand control is in Pan Mode.\n\n"
           "R - try again.\n"
           "O - run offline: the step counters keep what was commanded, as if the motors\n"
           "    had moved. Restart Vantorix to drive the telescope again.\n\n"
           "R or O? ",
           handshake_timeout());
    for (;;) {
        const int a = read_reply_byte(false);
        if (a == 'r' || a == 'R') break;
        if (a == 'o' || a == 'O') {
            g_offline_chosen = true;
            // Tracking went offline under a dialogue: that dialogue reads on.
            if (timed_work_running()) {
                console_restore_screen(before);
                screen_put_back(clears_before);
            }
            return false;
        }
        beep_440();
    }
    console_restore_screen(before);
    screen_put_back(clears_before);  // the panel, if it was up, is up again
    return true;
}

bool take_offline_choice() {
    const bool chosen = g_offline_chosen;
    g_offline_chosen = false;
    return chosen;
}
