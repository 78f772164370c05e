// The two-star alignment's search: from two stars, the elapsed time and
// the counted motion between them, a grid search finds the sidereal time
// and the latitude. Pure: it reads none of the mount's values (the
// pointing model starts its fit from it too).
#pragma once

#include "sky/refraction.h"

// The search's inputs and its best point so far. The search reads only
// this: none of the mount's values.
struct AlignFit {
    double best_lst;       // hours, at the first star
    double best_lat;       // degrees
    double ra1;            // first star, hours: the apparent place of the
    double dec1;           //   date (J2000 on the idealised sky), degrees
    double ra2;            // second star
    double dec2;
    double elapsed_hours;  // sidereal hours from the first star to the second
    double best_error;     // degrees: |azimuth misfit| + |altitude misfit|
    double measured_az_deg;   // azimuth moved from the first star to the second
    double measured_alt_deg;  // altitude moved
    // The counters measure refracted altitudes: the search compares them
    // with the computed ones lifted by the air (default: no air).
    Refraction refraction;
};

// One grid: sidereal times lst_start, + lst_step, ... up to lst_end, and for
// each latitudes lat_start, + lat_step, ... up to lat_end, the steps added
// up in doubles. A point with both stars above the horizon replaces the best
// when its error is strictly less. Nothing when a step is not positive.
void fit_grid(AlignFit& fit, double lst_start, double lst_end, double lst_step, double lat_start, double lat_end,
              double lat_step);

// Error starting value: a fit that still holds it found no grid point with
// both stars above the horizon.
constexpr double NO_FIT_ERROR = 270;

// One pass of the coarse-to-fine table (1 to 7), around best_lst and
// best_lat as they stand (pass 1 covers its fixed range).
void fit_pass(AlignFit& fit, int pass);
// The seven passes in order. Passes 2 to 7 are skipped when pass 1 found no
// point; best_error then keeps NO_FIT_ERROR.
void fit_seven_passes(AlignFit& fit);
// A search of the whole sky (0 to 24 hours, -88 to +88 degrees) refined
// like the table's later passes; the result is taken only when it beats
// the fit by more than 0.01 degrees. It catches the seven passes settling
// in a wrong basin, or stopping short along a narrow valley of the error.
void fit_wider_search(AlignFit& fit);
// The seven passes and then the wider search. False when no grid point had
// both stars above the horizon.
bool fit_alignment(AlignFit& fit);
