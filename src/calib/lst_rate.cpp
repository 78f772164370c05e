/*
 * Asks the user for a seconds-per-hour correction to the sidereal clock's rate, and puts an
 * accepted number into the calibration and saves the settings. The help text ends in the prompt,
 * so it is printed afresh before each read. A number beyond the limit is refused with a message
 * and asked for again, while a zero or a line that does not parse ends the dialogue with the
 * calibration as it was.
 */
#include "calib/lst_rate.h"

#include <cmath>
#include <cstring>

#include "calib/cal_files.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "console/text_out.h"

namespace {
// print_help relies on the cursor wrapping at this column, so the figure has to match the real
// width of the console.
constexpr int SCREEN_COLS = 80;

const char* const HELP[] = {
    "LST time correction factor calibration...",
    "",
    "  This calibration adjusts the RATE of your LST clock (not the actual time). It",
    "is computed by Vantorix when you align on stars. It is a rather minor issue for",
    ("most uses and should only be done by advanced users.  Your LST clock is displayed in the lower-right main "
     "screen in Vantorix. That"),
    "LST clock should gain about 9.8 seconds per hour of run time compared to any",
    "trusted hand timer. But Windows or your PC clock can vary this.",
    "  This is normally of no importance unless you are imaging longer than 5 minutes",
    "or operating all night, or perhaps over days with the computer on. Then that 10",
    "seconds-per-hour of sidereal sky advancement can become a significant error.",
    "  To assess this, start your own external trusted hand-timer when Vantorix",
    "shows an LST at any '00' seconds point, then wait about an hour.",
    "  If displayed LST is LESS than 10 seconds AHEAD of your timer after about 1",
    "hour, enter how many secs it lags behind the desired 10 seconds.",
    "  If displayed LST is MORE than 10 seconds AHEAD of your timer, enter how many",
    "seconds beyond that it went, but use a minus sign so we can deduct that excess.",
    "  This adjustment done here can be done at any time without paying any attention",
    "to when you do it, and this action does not alter your present alignment or LST",
    "clock or PC clock, nor any other calibrations of Vantorix or Windows itself.",
    "",
    "Enter the +/- time offset in seconds-per-hour, a 0 or no-entry will not save or",
    "change anything, else will save to disk, make it effective immediately, and will",
    "return to main Vanto screen: ",
};

// Line by line. A line that exactly fills the screen width has already
// moved the cursor to the next row, so its line break is left out: the
// text then fits the 24 rows with its title still on top.
void print_help() {
    const size_t n = sizeof HELP / sizeof HELP[0];
    for (size_t i = 0; i < n; ++i) {
        size_t len = std::strlen(HELP[i]);
        cprint("%s", HELP[i]);
        // An 80-character line gets no break and a 79-character one does. The test for length 0 is
        // needed because 0 % 80 is 0 too, and the empty lines would otherwise vanish. The last
        // entry gets no break, so the typed number stands right behind the prompt.
        if (i + 1 < n && (len == 0 || len % SCREEN_COLS != 0)) cprint("\n");
    }
}
}  // namespace

void lst_rate_correction(Calibration& cal) {
    clear_screen();
    print_help();
    double x = 0;
    // read_real passes over blank lines by itself, so a bare Return just keeps waiting here.
    if (read_real(x) != 1) return;
    for (;;) {
        if (x == 0) return;
        if (std::fabs(x) <= LST_TRIM_LIMIT_SECONDS_PER_HOUR) break;
        clear_screen();
        cprint("Your value is over 20 seconds per hour, not permitted since this may be a sign\nof a problem in your "
               "clock etc. Hit enter key...");
        wait_return();
        clear_screen();
        print_help();
        if (read_real(x) != 1) return;
    }
    // From seconds per hour to seconds per second: an entry of 9 gives 0.0025, and the limit of 20
    // gives about 0.005556.
    cal.lst_trim = x * (1.0 / 3600);
    save_settings(cal);
}
