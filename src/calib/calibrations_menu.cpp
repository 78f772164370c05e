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
void exit_save() {
    cprint("Save changes to disk? (y/n)");
    int answer = read_reply_byte(true);
    if (answer != 'y' && answer != 'Y') return;
    cprint("\n");
    cprint("Enter scope name, ie- Lakes18: ");
    std::string name = read_text(MAX_SCOPE_NAME, SCOPE_NAME_REFUSED);
    set_text(ms.scope_name, (name + ".CAL").c_str());
    cprint("\n");
    cprint("Saving...%s", ms.scope_name);
    // A scale the pointing model moved beyond its bound is not stored: the
    // calibration's stands in the file.
    double dsal, dsa;
    if (model_scales_for_saving(dsal, dsa)) {
        const double in_use_dsal = ms.DSAL, in_use_dsa = ms.DSA;
        ms.DSAL = dsal;
        ms.DSA = dsa;
        save_cal_file();
        ms.DSAL = in_use_dsal;
        ms.DSA = in_use_dsa;
        cprint("\nThe model moved a scale more than 2 %% from the calibration's: the calibration's\nis saved.");
    } else {
        save_cal_file();
    }
    tell_mount_terms_not_kept(remember_mount_terms());
}
}  // namespace

void calibrations_menu() {
    const TrackingPause pause;  // the swings and runs need a still telescope
    for (;;) {
        draw_screen();
        cprint("********** CALIBRATIONS ************\n\n1. Azimuth Encoding.\n2. Altitude Encoding.\n3. Azimuth "
               "Backlash.\n4. Altitude Backlash.\n5. LST Rate Correction\n6. Exit/Save.\n\nEnter Selection: ");
        switch (read_reply_byte(true)) {
            case '1': calibrate_az_scale(); return;
            case '2': calibrate_alt_scale(); return;
            case '3': calibrate_az_backlash(); return;
            case '4': calibrate_alt_backlash(); return;
            case '5': lst_rate_correction(); return;
            case '6': exit_save(); return;
            default: break;  // anything else: show the menu again
        }
    }
}
