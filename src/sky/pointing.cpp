/*
 * Turns catalog positions into the altitude and azimuth the mount counts, and back. The
 * star-independent work of a date is done once into a frame, and one such frame is kept for the
 * clock's now. Outward, a place goes through the apparent place, the horizon transform, refraction
 * and then the installed model; the way back undoes these steps in reverse order. The settings are
 * shared under a mutex, while the kept frame has no lock and belongs to one thread.
 */
#include "sky/pointing.h"

#include <cmath>
#include <erfa.h>
#include <erfam.h>
#include <mutex>

#include "state/mount_state.h"
#include "sky/mount_model.h"
#include "sky/time_scales.h"

namespace {
constexpr double HOURS_TO_RAD = ERFA_D2PI / 24.0;
constexpr double MAS_TO_RAD = ERFA_DAS2R / 1000.0;
constexpr double JD_2020 = 2458849.5;  // 2020-01-01 0h UTC
constexpr double JD_2101 = 2488069.5;  // 2101-01-01 0h UTC
constexpr double REFRESH_DAYS = 1.0 / 1440;  // a minute moves the apparent place by milliarcseconds

std::mutex g_mutex;  // the settings: the link's thread reads them
SkySettings g_settings;
unsigned g_generation = 1;

// The main thread's frame of now.
SkyFrame g_frame;
// Starts one behind g_generation, so the first call of current_sky_frame builds a frame.
unsigned g_frame_generation = 0;

// Folds an angle into 0 to 24 hours, 24 excluded: for a tiny negative angle eraAnp can round to a
// full turn, which would come out as 24 and is returned as 0.
double hours_of(double rad) {
    double h = eraAnp(rad) / HOURS_TO_RAD;
    return h >= 24 ? h - 24 : h;
}
}  // namespace

void set_sky_settings(const SkySettings& s) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings = s;
    // Raised under the same lock as the copy, so a reader gets settings and number that belong
    // together.
    ++g_generation;
}

SkySettings sky_settings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_settings;
}

void set_ideal_sky() {
    SkySettings s;
    s.apparent = false;
    s.proper_motion = false;
    s.refraction = false;
    set_sky_settings(s);
}

bool sky_date_usable(double jd_utc) { return jd_utc >= JD_2020 && jd_utc < JD_2101; }

SkyFrame sky_frame(double jd_utc, const SkySettings& s) {
    SkyFrame f;
    f.jd_utc = jd_utc;
    if (s.refraction) f.refraction = standard_refraction(s.pressure_hpa, s.temperature_c);
    f.proper_motion = s.proper_motion && sky_date_usable(jd_utc);
    // For a date outside the usable years apparent stays false, and the conversions then copy
    // J2000 through; refraction does not depend on the date and stays on.
    if (s.apparent && sky_date_usable(jd_utc)) {
        // TDB wanted, TT given: they differ by milliseconds, which move the
        // apparent place by far less than a milliarcsecond.
        const TtDate tt = tt_of_utc(jd_utc);
        eraApci13(tt.jd1, tt.jd2, &f.astrom, &f.eo_rad);
        f.apparent = true;
    }
    return f;
}

const SkyFrame& current_sky_frame() {
    const double jd = clock_julian_date();
    unsigned generation;
    SkySettings s;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        generation = g_generation;
        s = g_settings;
    }
    // The negated comparison also rebuilds when the difference is not a number, and fabs catches a
    // clock set back.
    if (generation != g_frame_generation || !(std::fabs(jd - g_frame.jd_utc) <= REFRESH_DAYS)) {
        g_frame = sky_frame(jd, s);
        g_frame_generation = generation;
    }
    // The reference is to the one kept frame, so a later call may change what a caller still
    // holds.
    return g_frame;
}

void star_to_apparent(const SkyFrame& f, double ra_hours, double dec_deg, double pm_ra_cosdec_mas_yr,
                      double pm_dec_mas_yr, double parallax_mas, double& ra_out, double& dec_out) {
    if (!f.apparent || !std::isfinite(ra_hours) || !std::isfinite(dec_deg)) {
        ra_out = ra_hours;
        dec_out = dec_deg;
        return;
    }
    const double rc = ra_hours * HOURS_TO_RAD, dc = dec_deg * ERFA_DD2R;
    // Example: at declination 60 the cosine is 0.5, so 100 mas/yr on the sky is 200 mas/yr in
    // right ascension.
    const double c = std::cos(dc);
    // RA's motion per year itself, not times cos dec (none at the pole).
    const double pr = c > 1e-9 ? pm_ra_cosdec_mas_yr * MAS_TO_RAD / c : 0;
    double ri, di;
    eraASTROM astrom = f.astrom;  // ERFA takes it by non-const pointer
    // ERFA wants the parallax in arcseconds, hence the division by 1000; the 0 is the radial
    // velocity.
    eraAtciq(rc, dc, pr, pm_dec_mas_yr * MAS_TO_RAD, parallax_mas / 1000.0, 0, &astrom, &ri, &di);
    // CIRS right ascension to one counted from the true equinox.
    ra_out = hours_of(ri - f.eo_rad);
    dec_out = di * ERFA_DR2D;
}

void j2000_to_apparent(const SkyFrame& f, double ra_hours, double dec_deg, double& ra_out, double& dec_out) {
    star_to_apparent(f, ra_hours, dec_deg, 0, 0, 0, ra_out, dec_out);
}

void apparent_to_j2000(const SkyFrame& f, double ra_hours, double dec_deg, double& ra_out, double& dec_out) {
    if (!f.apparent || !std::isfinite(ra_hours) || !std::isfinite(dec_deg)) {
        ra_out = ra_hours;
        dec_out = dec_deg;
        return;
    }
    double rc, dc;
    eraASTROM astrom = f.astrom;
    // Adding eo_rad turns the equinox right ascension back into the CIRS one eraAticq expects, the
    // reverse of the subtraction in star_to_apparent.
    eraAticq(ra_hours * HOURS_TO_RAD + f.eo_rad, dec_deg * ERFA_DD2R, &astrom, &rc, &dc);
    ra_out = hours_of(rc);
    dec_out = dc * ERFA_DR2D;
}

Horizontal apparent_to_mount(const SkyFrame& f, double ra_hours, double dec_deg, double lst_hours,
                             double latitude_deg) {
    const InstalledModel m = installed_model();
    // The offset must go in before the transform, as the hour angle is made from this sidereal
    // time.
    if (m.active) lst_hours += m.lst_offset_hours;
    Horizontal h = radec_to_altaz(ra_hours, dec_deg, lst_hours, latitude_deg);
    // Refraction comes before the model, whose terms act on the direction the tube has to point,
    // not on the geometric one.
    h.alt_deg = observed_altitude(f.refraction, h.alt_deg);
    // The pointing model: the counted angles that point the tube there.
    if (m.active) counted_angles(m.terms, h.alt_deg, h.az_deg, h.alt_deg, h.az_deg);
    return h;
}

Horizontal sky_to_mount(const SkyFrame& f, double ra_hours, double dec_deg, double lst_hours, double latitude_deg) {
    double ra = ra_hours, dec = dec_deg;
    j2000_to_apparent(f, ra_hours, dec_deg, ra, dec);
    return apparent_to_mount(f, ra, dec, lst_hours, latitude_deg);
}

Equatorial mount_to_sky(const SkyFrame& f, double alt_deg, double az_deg, double lst_hours, double latitude_deg) {
    const InstalledModel m = installed_model();
    if (m.active) {
        // The pointing model: where the tube points for the counted angles.
        lst_hours += m.lst_offset_hours;
        tube_direction(m.terms, alt_deg, az_deg, alt_deg, az_deg);
    }
    // By now alt_deg is the tube's observed altitude, so the refraction is taken off before the
    // transform to right ascension and declination.
    Equatorial e = altaz_to_radec(geometric_altitude(f.refraction, alt_deg), az_deg, lst_hours, latitude_deg);
    if (f.apparent) {
        double ra, dec;
        apparent_to_j2000(f, e.ra_hours, e.dec_deg, ra, dec);
        e.ra_hours = ra;
        e.dec_deg = dec;
    }
    return e;
}

Horizontal sky_to_mount(double ra_hours, double dec_deg, double lst_hours, double latitude_deg) {
    return sky_to_mount(current_sky_frame(), ra_hours, dec_deg, lst_hours, latitude_deg);
}

Equatorial mount_to_sky(double alt_deg, double az_deg, double lst_hours, double latitude_deg) {
    return mount_to_sky(current_sky_frame(), alt_deg, az_deg, lst_hours, latitude_deg);
}

Equatorial counters_place(const Calibration& cal, const Axes& axes, const MountFrame& frame, double lst_hours) {
    return mount_to_sky(cal.DSAL * axes.alt_steps, cal.DSA * axes.az_steps, lst_hours, frame.latitude_deg);
}
