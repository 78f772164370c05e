#include "align/two_star_align.h"

#include <cmath>
#include <string>

#include "align/goto_slew.h"
#include "align/model_points.h"
#include "align/pointing_model.h"
#include "align/reference_stars.h"
#include "align/tracking.h"
#include "calib/scope_site.h"
#include "drive/counters.h"
#include "drive/mount_limits.h"
#include "drive/port_link.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "console/text_out.h"
#include "sky/angles.h"
#include "sky/live_position.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/refraction.h"
#include "sky/time_scales.h"

namespace {

bool usable_scale(double dps) { return std::isfinite(dps) && dps > 0; }

// A star of the table by its name, else the user's own.
std::string star_name(int entry) {
    if (const std::optional<Body> b = planet_of_entry(entry)) return body_name(*b);
    if (entry < 1 || entry > 20) return "own star";
    std::string name = std::string(REFERENCE_STARS[entry - 1].row).substr(5, 11);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// What the alignment may have to put back when it does not finish.
struct Before {
    uint8_t is_aligned;
    double ra_hours, dec_deg;
    double lst_hours, latitude_deg;
};

Before take_before(const MountFrame& frame, const Night& night) {
    return {frame.is_aligned, night.ra_hours, night.dec_deg, frame.lst_hours, frame.latitude_deg};
}

void put_back(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const Before& b,
              const TrackingState& t) {
    frame.is_aligned = b.is_aligned;
    night.ra_hours = b.ra_hours;
    night.dec_deg = b.dec_deg;
    frame.lst_hours = b.lst_hours;
    frame.latitude_deg = b.latitude_deg;
    restore_tracking(cal, axes, frame, night, t);
}

// Sets the azimuth counter without turning the telescope: the cord-wrap
// guard's anchor moves with it.
void set_az_counter(Axes& axes, double steps) {
    const double before = unfolded_az_steps(axes);
    set_az_steps(axes, steps);
    cord_counters_set(axes, before);
}

// Puts the counters back as they were however the block is left.
struct CounterShift {
    Axes& axes;
    double alt, az;
    CounterShift(Axes& counters, double a, double z) : axes(counters), alt(a), az(z) {
        shift_counters(axes, alt, az);
    }
    ~CounterShift() {
        shift_counters(axes, -alt, -az);
    }
    CounterShift(const CounterShift&) = delete;
    CounterShift& operator=(const CounterShift&) = delete;
};

// With the site of an earlier alignment known, the second star's place
// relative to the first follows from the site and the PC's clock: offered,
// the telescope slews there by counted steps from the first star (where the
// counters were zeroed), and the user centres it from there as always. The
// counters follow every step, so the alignment measures the same.
void offer_slew_to_second(const Calibration& cal, Axes& axes, const MountFrame& frame, const Night& night,
                          double ra1_apparent, double dec1_apparent, double ra2, double dec2) {
    if (!frame.site_known) return;
    const double jd = clock_julian_date();
    if (!sky_date_usable(jd)) return;
    const SkyFrame& sky = current_sky_frame();
    const double lat = frame.site_latitude_deg;
    const double lst_now = lst_from_longitude(frame.site_longitude_deg, jd);
    // The sidereal clock has counted from zero since the first star.
    double lst_first = std::fmod(lst_now - clock_lst_exact(frame), 24.0);
    if (lst_first < 0) lst_first += 24;
    const Horizontal h1 = apparent_to_mount(sky, ra1_apparent, dec1_apparent, lst_first, lat);
    const Horizontal h2 = sky_to_mount(sky, ra2, dec2, lst_now, lat);
    if (!(h1.alt_deg > 0) || !(h2.alt_deg > 0)) return;  // a star the site puts below the horizon: no help
    clear_screen();
    move_cursor(11, 1);
    cprint("The site of this scope is known from its last alignment.\nSlew to the second star from the first? "
           "(y/n)");
    const int a = read_reply_byte(true);
    if (a != 'y' && a != 'Y') return;
    clear_screen();
    move_cursor(12, 1);
    cprint("SLEWING TELESCOPE");
    // The engine plans between mount angles: for the slew the counters are
    // shifted (in whole steps) to where the first star stands, its azimuth
    // taken as 180 so that the short way never folds the counter, and
    // shifted back after.
    const CounterShift shift(axes, std::round(h1.alt_deg / cal.DSAL), std::round(180 / cal.DSA));
    const double az_target = 180 + std::remainder(h2.az_deg - h1.az_deg, 360.0);
    SlewScope slew(cal, axes, frame, night);
    slew_counters_to(cal, axes, frame, night, h2.alt_deg, az_target);
}
}  // namespace

void two_star_align(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night) {
    if (!usable_scale(cal.DSA) || !usable_scale(cal.DSAL)) {
        beep_440();
        clear_screen();
        move_cursor(8, 1);
        cprint("2-STAR ALIGN needs both axes calibrated (degrees per step), and this scope has\nno such "
               "calibration yet. Use Calibrations on the main menu first. Hit ret.");
        wait_return();
        return;
    }
    clear_screen();
    move_cursor(8, 1);
    cprint("2-STAR ALIGN...KV STYLE\nBest results when reference stars are separated by more than 45 degrees.\nAnd "
           "lie between 20 to 50 degrees elevation (35 +/- 15 degrees).\nHit any key...");
    read_key();

    const Before before = take_before(frame, night);
    const TrackingState tracking_before = save_tracking();
    StarChoice star1;
    try {
        star1 = select_reference_star(cal, axes, frame, night);
    } catch (const ControllerOffline&) {
        put_back(cal, axes, frame, night, before, tracking_before);
        throw;
    }
    const int first = star1.entry;
    if (first == 0) {
        put_back(cal, axes, frame, night, before, tracking_before);  // the star table may have cleared is_aligned
        return;
    }
    AlignFit fit{};
    // The search works on the apparent places of the date, under the air;
    // a planet's is the one of the moment it was centred.
    const SkyFrame& sky = current_sky_frame();
    j2000_to_apparent(sky, star1.ra_hours, star1.dec_deg, fit.ra1, fit.dec1);
    if (const std::optional<Body> b = planet_of_entry(first))
        planet_place_now(frame, *b, fit.ra1, fit.dec1, star1.ra_hours, star1.dec_deg);
    fit.refraction = sky.refraction;

    // The counters and the clock as they are at the first star, to be put
    // back if the alignment does not finish.
    const double alt_at_first = axes.alt_steps, az_at_first = axes.az_steps;
    const LstClockState clock_before = save_lst_clock();

    set_clock_to_lst(0);
    start_align_timer();
    set_az_counter(axes, 0);
    set_alt_steps(axes, 0);
    const double folded_at_first = axes.az_folded_steps;
    // Where this alignment starts: the cord-wrap guard's middle when it is
    // the night's first.
    const double unfolded_at_first = unfolded_az_steps(axes);

    // No second star, or a controller that went silent and the user chose
    // to run offline: the first star's work is undone, and an alignment
    // that was there before stands again.
    const auto back_out = [&] {
        put_back(cal, axes, frame, night, before, tracking_before);
        set_alt_steps(axes, alt_at_first);
        set_az_counter(axes, az_at_first);
        restore_lst_clock(clock_before);
        if (frame.is_aligned) {
            read_clock(frame);
            const Equatorial e = counters_place(cal, axes, frame, frame.lst_hours);
            night.ra_hours = e.ra_hours;
            night.dec_deg = e.dec_deg;
        }
        publish_position(cal, axes, frame, night);
    };
    StarChoice star2;
    try {
        star2 = choose_reference_star(frame, night, first);
        if (star2.entry != 0) {
            offer_slew_to_second(cal, axes, frame, night, fit.ra1, fit.dec1, star2.ra_hours, star2.dec_deg);
            centre_reference_star(cal, axes, frame, night);
        }
    } catch (const ControllerOffline&) {
        back_out();
        throw;
    }
    const int second = star2.entry;
    if (second == 0) {
        back_out();
        clear_screen();
        move_cursor(12, 1);
        if (frame.is_aligned)
            cprint("No second star selected - alignment abandoned, the earlier alignment is kept.\nHit ret.");
        else
            cprint("No second star selected - alignment abandoned, the telescope is not aligned.\nHit ret.");
        wait_return();
        return;
    }
    if (const std::optional<Body> b = planet_of_entry(second)) {
        double ra, dec;
        planet_place_now(frame, *b, ra, dec, star2.ra_hours, star2.dec_deg);
    }
    const double ra2 = star2.ra_hours, dec2 = star2.dec_deg;  // J2000
    j2000_to_apparent(current_sky_frame(), ra2, dec2, fit.ra2, fit.dec2);
    read_clock(frame);
    fit.elapsed_hours = frame.lst_hours;

    // The motion between the stars in degrees; an azimuth past 180 is taken
    // as the way round the other side.
    const double moved_alt = axes.alt_steps, moved_az = axes.az_steps;
    fit.measured_az_deg = wrap_once(cal.DSA * moved_az, 360, -NO_BOUND, 180);
    fit.measured_alt_deg = cal.DSAL * moved_alt;
    fit.best_error = NO_FIT_ERROR;

    clear_screen();
    move_cursor(12, 23);
    cprint("COMPUTING BEST FIT ALST\n");
    if (!fit_alignment(fit)) {
        // Nothing to fit: everything goes back to how it was, the counters
        // following the telescope from the first star to the second.
        put_back(cal, axes, frame, night, before, tracking_before);
        restore_lst_clock(clock_before);
        set_alt_steps(axes, alt_at_first + moved_alt);
        set_az_counter(axes, az_at_first + moved_az);
        wrap_az_steps(cal, axes);
        if (frame.is_aligned) {
            read_clock(frame);
            const Equatorial e = counters_place(cal, axes, frame, frame.lst_hours);
            night.ra_hours = e.ra_hours;
            night.dec_deg = e.dec_deg;
        }
        beep_440();
        clear_screen();
        move_cursor(11, 1);
        cprint("No sidereal time and latitude put both stars above the horizon together.\nCheck the stars chosen "
               "(and any coordinates typed).\nAlignment refused, nothing changed. Hit ret.");
        wait_return();
        return;
    }

    read_clock(frame);
    set_clock_to_lst(frame.lst_hours + fit.best_lst);
    frame.is_aligned = 1;
    night.last_target_known = 0;  // the counters are the alignment's now
    night.clock_saved = 1;
    night.ra_hours = ra2;
    night.dec_deg = dec2;
    frame.lst_hours = fit.best_lst + fit.elapsed_hours;
    frame.latitude_deg = fit.best_lat;
    // The alignment's stars are the model's first two points; the road is
    // the two-star road from here.
    model_begin_alignment(frame, star_name(first), fit.ra1, fit.dec1, fit.best_lst, star_name(second),
                          fit.ra2, fit.dec2, frame.lst_hours);
    const Horizontal second_now = sky_to_mount(ra2, dec2, frame.lst_hours, frame.latitude_deg);
    const double unfolded_at_second = unfolded_az_steps(axes);
    set_alt_steps(axes, second_now.alt_deg / cal.DSAL);
    set_az_counter(axes, second_now.az_deg / cal.DSA);
    cord_anchor_at(unfolded_at_first + unfolded_az_steps(axes) - unfolded_at_second);
    forget_nudges();  // the counters say where the tube points now
    model_alignment_counters(cal, axes, frame, moved_alt, moved_az, folded_at_first);
    // The mount's own terms kept from an earlier night: the frame and the
    // zero points fitted again with them applied.
    const bool with_kept_terms = model_apply_kept_terms(cal, axes, frame);

    publish_position(cal, axes, frame, night);

    remember_site(cal, frame);  // the mount's latitude and longitude, for the next alignment's help and a park

    clear_screen();
    move_cursor(11, 25);
    cprint("Math Altaz Warp Degrees:  %5.2f", fit.best_error);
    if (with_kept_terms) {
        move_cursor(12, 9);
        cprint("%s", kept_terms_line(*kept_mount_terms()).c_str());
    }
    beep_440();
    beep_440();
    beep_440();
    move_cursor(14, 25);
    cprint("Hit Ret to commence tracking.");
    wait_return();
    frame.lst_trim_active = cal.lst_trim;
    // The second star, J2000 as tracking takes it; a planet at its own rate.
    if (const std::optional<Body> b = planet_of_entry(second))
        tracking_follow_body(cal, axes, frame, night, static_cast<int>(*b));
    else
        tracking_follow(cal, axes, frame, night, ra2, dec2);
}
