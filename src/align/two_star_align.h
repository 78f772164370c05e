// Two-star alignment: from two centred stars, the elapsed time and the
// counted motion between them, a grid search finds the sidereal time and
// the site latitude.
#pragma once

struct AlignFit {
    double best_lst;
    double best_lat;
    double ra1;
    double dec1;
    double ra2;
    double dec2;
    double elapsed_hours;
    double best_error;
};

void two_star_align();
void fit_grid(AlignFit& fit, double lst_start, double lst_end, double lst_step, double lat_start, double lat_end,
              double lat_step);

// The search behind the alignment. All of these read the measured azimuth
// and altitude differences (degrees) from az_steps and alt_steps, as the
// alignment leaves them during the search, and use lst_hours, latitude_deg,
// ra_hours and dec_deg as loop variables.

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
