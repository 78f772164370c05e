// The road between the sky of the catalogs (J2000 right ascension and
// declination) and the mount's own angles (altitude and azimuth as the
// counters count them), at a sidereal time and the mount's latitude. Every
// goto, the tracking, the live position and the link go through it, so a
// correction added to the road reaches them all at once.
//
// The road: the apparent place of the date (precession, nutation, annual
// aberration and light deflection, with ERFA), right ascensions counted
// from the true equinox of the date, so that the sidereal time the
// alignment finds is the local apparent sidereal time; then the spherical
// transform; then the atmosphere's refraction between the geometric
// altitude and the altitude the telescope is pointed to.
#pragma once

#include <erfa.h>

#include "sky/refraction.h"
#include "sky/transform.h"
#include "state/mount_state.h"


// What the road applies, set from the settings file at start-up.
struct SkySettings {
    bool apparent = true;     // the place of the date; off: J2000 as it stands
    bool proper_motion = true;  // stars of the table moved to the date
    bool refraction = true;
    double pressure_hpa = 1010;
    double temperature_c = 10;
};
void set_sky_settings(const SkySettings& s);
SkySettings sky_settings();
// Neither apparent places, proper motion nor refraction: the idealised sky
// (tests).
void set_ideal_sky();

// The PC's clock is taken for the date only from 2020 to 2100; outside,
// J2000 positions are used as they stand.
bool sky_date_usable(double jd_utc);

// The sky of one date: everything the road needs that does not depend on
// the star, worked out once.
struct SkyFrame {
    bool apparent = false;   // false: J2000 as it stands
    bool proper_motion = false;  // the table's stars moved by their proper motion to jd_utc
    double jd_utc = 0;
    eraASTROM astrom{};      // star-independent parameters (eraApci13)
    double eo_rad = 0;       // equation of the origins: CIRS RA less equinox RA
    Refraction refraction;
};
SkyFrame sky_frame(double jd_utc, const SkySettings& s);
// The frame for the PC's clock now, made again when a minute has passed
// or the settings changed. Main thread only (it reads the clock in use).
const SkyFrame& current_sky_frame();

// A J2000 position to the apparent place of the date (hours, degrees; RA
// 0 to 24), and back. With the apparent place off, both copy.
void j2000_to_apparent(const SkyFrame& f, double ra_hours, double dec_deg, double& ra_out, double& dec_out);
void apparent_to_j2000(const SkyFrame& f, double ra_hours, double dec_deg, double& ra_out, double& dec_out);
// A star with proper motion (Hipparcos style: mas/yr, RA's times cos dec)
// and parallax (mas), moved to the date as well.
void star_to_apparent(const SkyFrame& f, double ra_hours, double dec_deg, double pm_ra_cosdec_mas_yr,
                      double pm_dec_mas_yr, double parallax_mas, double& ra_out, double& dec_out);

// The whole road in one frame. With a pointing model installed
// (sky/mount_model.h: more than the alignment's two stars), the mount's
// angles are the counted ones through the model, and the sidereal time
// passed in is the clock's, the model adding its own offset; with none the
// road is the two-star road as it always was.
// sky_to_mount's hour angle is that of the
// apparent place; mount_to_sky gives J2000 RA and Dec, with the apparent
// place's hour angle.
Horizontal sky_to_mount(const SkyFrame& f, double ra_hours, double dec_deg, double lst_hours, double latitude_deg);
Equatorial mount_to_sky(const SkyFrame& f, double alt_deg, double az_deg, double lst_hours, double latitude_deg);
// From the apparent place on: the horizon position of a place of the date.
Horizontal apparent_to_mount(const SkyFrame& f, double ra_hours, double dec_deg, double lst_hours,
                             double latitude_deg);

// Where the mount must point for a catalog position, in the frame of now.
Horizontal sky_to_mount(double ra_hours, double dec_deg, double lst_hours, double latitude_deg);
// The catalog position the mount's angles point at, in the frame of now.
Equatorial mount_to_sky(double alt_deg, double az_deg, double lst_hours, double latitude_deg);

// Where the step counters point on the sky (J2000 RA 0..24, Dec), at a
// sidereal time, in the frame of now: the counted angles DSAL * alt_steps
// and DSA * az_steps through mount_to_sky. It changes nothing; a caller
// that shows the counters' place puts it into ra_hours and dec_deg itself.
// Reads: DSA, DSAL, alt_steps, az_steps, latitude_deg.
Equatorial counters_place(const Calibration& cal, const Axes& axes, const MountFrame& frame, double lst_hours);
