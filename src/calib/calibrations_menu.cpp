#include "calib/calibrations_menu.h"

#include <string>

#include "align/model_points.h"
#include "align/pointing_model.h"
#include "align/tracking.h"
#include "calib/axis_scale.h"
#include "calib/backlash_cal.h"
#include "calib/cal_files.h"
#include "calib/lst_rate.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "screen/screen.h"

namespace {
// Stores the calibration under a scope name typed now; it replaces the name
// given at start-up and keeps its ".CAL" from then on.
void exit_save(Calibration& cal, const Axes& axes) {
    cprint("Save changes to disk? (y/n)");
    int answer = read_reply_byte(true);
    if (answer != 'y' && answer != 'Y') return;
    cprint("\n");
    cprint("Enter scope name, ie- Lakes18: ");
    std::string name = read_text(MAX_SCOPE_NAME, SCOPE_NAME_REFUSED);
    set_text(cal.scope_name, (name + ".CAL").c_str());
    cprint("\n");
    cprint("Saving...%s", cal.scope_name);
    // A scale the pointing model moved beyond its bound is not stored: the
    // calibration's stands in the file.
    double dsal, dsa;
    if (model_scales_for_saving(cal, dsal, dsa)) {
        Calibration stored = cal;
        stored.DSAL = dsal;
        stored.DSA = dsa;
        save_cal_file(stored);
        cprint("\nThe model moved a scale more than 2 %% from the calibration's: the calibration's\nis saved.");
    } else {
        save_cal_file(cal);
    }
    tell_mount_terms_not_kept(remember_mount_terms(cal, axes));
}
}  // namespace

void calibrations_menu(Calibration& cal, Axes& axes, MountFrame& frame, Night& night) {
    const TrackingPause pause(cal, axes, frame);  // the swings and runs need a still telescope
    for (;;) {
        draw_screen(cal, axes, frame, night);
        cprint("********** CALIBRATIONS ************\n\n1. Azimuth Encoding.\n2. Altitude Encoding.\n3. Azimuth "
               "Backlash.\n4. Altitude Backlash.\n5. LST Rate Correction\n6. Exit/Save.\n\nEnter Selection: ");
        switch (read_reply_byte(true)) {
            case '1': calibrate_az_scale(cal, axes, frame, night); return;
            case '2': calibrate_alt_scale(cal, axes, frame, night); return;
            case '3': calibrate_az_backlash(cal, axes, frame); return;
            case '4': calibrate_alt_backlash(cal, axes, frame); return;
            case '5': lst_rate_correction(cal); return;
            case '6': exit_save(cal, axes); return;
            default: break;  // anything else: show the menu again
        }
    }
}
