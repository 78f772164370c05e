#include "calib/axis_scale.h"

#include <climits>
#include <cmath>

#include "align/model_points.h"
#include "drive/counters.h"
#include "drive/mount_limits.h"
#include "drive/pan.h"
#include "drive/port_link.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "screen/screen.h"

namespace {
// What differs between the two axes; the procedure itself is shared.
struct AxisRun {
    double Calibration::*factor;
    double angle;
    double Axes::*counter;
    void (*set_counter)(Axes&, double);
    int dir_code;
    int pulse_code;
    bool azimuth;  // one-key intro answer, echoed closing key, az_steps_per_rev
    const char* intro;
    const char* start_text;
    const char* coarse_text;
    const char* final_text;
    const char* heading_end;    // what follows the report heading
    const char* deviation_end;  // and the deviation line
};

const AxisRun AZ_RUN = {
    &Calibration::DSA,
    360,
    &Axes::az_steps,
    set_az_steps,
    AZ_CW,
    AZ_PULSE,
    true,
    "Calibrate Az axis...\n\nOnly needs to be done once after scope is built, altered, bearings wear, or\nsuspected "
    "error in initial calibration.  This routine determines the fractional number of degrees moved per step-pulse "
    "on the motor drive.\nAny existing sky alignment will be cleared.\n\n1. Continue.\n2. Quit.\n\nEnter "
    "selection...",
    "Calibrate Az axis...\nTape a pointer on base to indicate when scope has turned 0-360 deg.\nPush left cusor key "
    "until scope backs up (CCW) past pointer.  Then push right\ncursor key until pointer is on the mark (CW).  This "
    "takes out any backlash in\nthe motor drive gearing.  Hit F1 when ready.\n",
    "\nWait until scope turns ALMOST 360 degrees - then hit F1 when your pointer is\njust short of the mark - say "
    "1/8'.  It is a long wait.\n",
    "\nNow use RIGHT cursor key to come up to EXACTLY 360 DEGREES!\nHit F1 when done",
    "",
    "\n",
};

const AxisRun ALT_RUN = {
    &Calibration::DSAL,
    90,
    &Axes::alt_steps,
    set_alt_steps,
    ALT_UP,
    ALT_PULSE,
    false,
    "Calibrate Altitude axis...\n\nOnly needs to be done once after scope is built, altered, bearings wear, "
    "or\nsuspected error in initial calibration.  This routine determines the fractional\nnumber of degrees moved "
    "per step-pulse on the motor drive.\nAny existing sky alignment will be cleared.\n\n1. Continue.\n2. "
    "Quit.\n\nEnter selection...",
    "Level the scope at the horizon with a level attached firmly.\nPush DOWN cursor key until scope goes below "
    "level.  Then push UP cursor key\nuntil scope is dead level.  This takes out any backlash in the power "
    "train.\nHit F1 when ready...\n",
    "\nWait until scope turns ALMOST 90 DEGREES - then hit F1 when your pointer is just\nshort of vertical.\n",
    "\nNow use UP cursor key to come up to EXACTLY VERTICAL!\nHit F1 when done.\n",
    "\n",
    "",
};

bool continues(const AxisRun& a) {
    if (a.azimuth) return read_reply_byte(true) == '1';
    int answer = 0;
    return !(read_int(answer) == 1 && answer == 2);  // only the number 2 quits
}

// The deviation as a whole percent of the previous value: hundredths of a
// percent truncated toward zero, then whole percent truncated again.
double whole_percent(double deviation, double previous) {
    double r = std::trunc(deviation / previous * 10000);
    if (!(r == r)) r = 0;
    if (r > INT_MAX) r = INT_MAX;
    if (r < INT_MIN) r = INT_MIN;
    return static_cast<int>(r) / 100;
}

void run(Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const AxisRun& a) {
    draw_screen(cal, axes, frame, night);
    cprint("%s", a.intro);
    if (!continues(a)) return;

    draw_screen(cal, axes, frame, night);
    frame.is_aligned = 0;
    end_model_for_new_scales();  // the alignment's model ends with it
    // The run turns the azimuth a full turn and sets its counter anew: the
    // cord-wrap guard counts again from the next alignment's start.
    if (a.azimuth) forget_cord_anchor();
    cprint("%s", a.start_text);
    cursor_key_pan(cal, axes, frame, night, PanLimits::none);  // onto the starting mark, backlash taken up

    clear_screen();
    cprint("%s", a.coarse_text);
    double& factor = cal.*a.factor;
    const double previous = factor;
    factor = 0;  // counts the coarse steps while the run lasts
    send_code(axes, COARSE);
    send_code(axes, a.dir_code);
    for (;;) {
        int key = poll_key();
        if ((key >> 8) == SCAN_F1) break;
        send_code(axes, a.pulse_code);
        factor += 256;
    }

    a.set_counter(axes, 0);
    cprint("%s", a.final_text);
    send_code(axes, FINE);
    set_pan_size(axes, 1);
    pan_loop(cal, axes, frame, night, PanLimits::none);

    // A run that measured nothing (or a net backward count) gives no
    // factor: the previous one stays rather than a division by zero.
    const double total = axes.*a.counter + factor;
    const bool measured = total > 0;
    factor = measured ? a.angle / total : previous;
    if (a.azimuth) cal.az_steps_per_rev = steps_per_rev_for(cal.DSA);
    cal.deviation = factor - previous;

    clear_screen();
    move_cursor(10, 1);
    cprint("\nCAL FILE: %s%s", cal.scope_name, a.heading_end);
    cprint("PREV DEGREES/MICROSTEP: %f\n", previous);
    cprint(" NEW DEGREES/MICROSTEP: %f\n", factor);
    if (!measured)
        cprint("The run measured no steps: the previous value is kept.%s", a.deviation_end);
    else if (previous == 0)
        cprint("DEVIATION: %f (no previous value)%s", cal.deviation, a.deviation_end);
    else
        cprint("DEVIATION: %f (%f%%)%s", cal.deviation, whole_percent(cal.deviation, previous), a.deviation_end);
    cprint("\nHit any key");
    read_reply_byte(a.azimuth);
}
}  // namespace

void calibrate_az_scale(Calibration& cal, Axes& axes, MountFrame& frame, Night& night) {
    run(cal, axes, frame, night, AZ_RUN);
}
void calibrate_alt_scale(Calibration& cal, Axes& axes, MountFrame& frame, Night& night) {
    run(cal, axes, frame, night, ALT_RUN);
}
