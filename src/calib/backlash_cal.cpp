/*
 * Lets the user tune the backlash of one axis by eye while the motor reverses over and over. Both
 * entry points pass a shared loop the calibration and a reference to one of its backlash fields,
 * so a key press changes the number in memory at once. The loop polls one key after each take-up,
 * and Return ends it. Nothing here writes to disk.
 */
#include "calib/backlash_cal.h"

#include <climits>

#include "drive/backlash.h"
#include "drive/port_link.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "console/text_out.h"
#include "sky/lst_clock.h"

namespace {
// Swings one axis back and forth, one backlash take-up per swing, until
// Return; the value is edited in place so each change acts on the next swing.
void swing(const Calibration& cal, Axes& axes, const MountFrame& frame, const char* title, int& value, int first_dir,
           int second_dir) {
    // Paired with the start after the loop, so the loop is left by break, not by return.
    stop_align_timer();
    clear_screen();
    cprint("%s", title);
    print_backlash_help();
    for (;;) {
        // The direction goes out before the take-up, which is handed no direction of its own.
        send_code(axes, first_dir);
        take_up_backlash(cal, axes, frame);
        if (backlash_key_step(value)) break;
        send_code(axes, second_dir);
        take_up_backlash(cal, axes, frame);
        if (backlash_key_step(value)) break;
    }
    start_align_timer();
}
}  // namespace

void print_backlash_help() {
    cprint("%s",
           "\nCurrent Backlash Steps:                  I=increase.\n"
           "                                         D=decrease.\n\n"
           "Procedure:\n"
           "Use medium to high-power eyepiece on stationary object (daytime or polar area).\n"
           "The motor is now slewing back & forth the distance of backlash value above.\n"
           "Incease value until bright stars 'jump' every second or so.\n"
           "Decrease value until the jump gets smaller, then no longer occurs.\n"
           "Hit Return to exit.\n"
           "\n"
           "Description:  Accurate backlash values are crucial to positioning the scope.\n"
           "Backlash is the looseness, or slack, in the gears and belts of a drive train.\n"
           "Whenever a motor reverses direction this slack must be taken up before the\n"
           "telescope itself starts to move the other way.  The backlash value is the\n"
           "number of motor steps needed to take up that slack.  Vantorix sends these\n"
           "extra steps on every reversal, so the value is used for slewing to targets,\n"
           "for aligning on stars and for all cursor-key movements.  Too small a value\n"
           "leaves the scope short of where it should be; too large a value overshoots.\n"
           "The tube must be well balanced on both axes before you start, or its weight\n"
           "will take up or add slack by itself and give a false value.\n");
}

bool backlash_key_step(int& value) {
    int key = poll_key();
    // Only the lower-case letters: their codes less 32 are the capitals.
    if (key - 32 == 'I') {
        // The bound prevents signed overflow, which is undefined in C++.
        if (value < INT_MAX) ++value;
    } else if (key - 32 == 'D') {
        // Zero stops the countdown, but a negative value still goes down: -5 becomes -6.
        if (value != 0 && value > INT_MIN) --value;
    }
    // Drawn on every call, key or not; the padding to five wipes the old digit when 10 drops to 9.
    move_cursor(3, 27);
    cprint("%5d", value);
    return key == RETURN_KEY;
}

void calibrate_az_backlash(Calibration& cal, Axes& axes, const MountFrame& frame) {
    // The value must be a field of this same cal, since the take-up receives cal and not the
    // number.
    swing(cal, axes, frame, "Calibrate Az backlash...\n", cal.az_backlash, AZ_CCW, AZ_CW);
}
void calibrate_alt_backlash(Calibration& cal, Axes& axes, const MountFrame& frame) {
    swing(cal, axes, frame, "Calibrate Altitude backlash...\n", cal.alt_backlash, ALT_UP, ALT_DOWN);
}
