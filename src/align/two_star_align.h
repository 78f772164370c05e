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
