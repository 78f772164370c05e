#include "align/align_search.h"

#include <cmath>

#include "sky/refraction.h"
#include "sky/transform.h"

namespace {
struct Pass {
    double lst_half, lst_step, lat_half, lat_step;
};
// Passes 2 to 7: half-widths and steps around the best point so far.
constexpr Pass REFINE[6] = {
    {3, 1, 15, 5},
    {0.75, 0.3, 3.75, 1.5},
    {0.21, 0.07, 1.12, 0.56},
    {0.054, 0.018, 0.42, 0.14},
    {0.012, 0.004, 0.1, 0.04},
    {0.003, 0.001, 0.03, 0.01},
};

// The wider search: a grid over the whole sky, then passes that each look
// two grid steps either side of the best point at a quarter of the step,
// down to finer than the table's last pass. The overlap keeps the narrow
// valley of the error around the true point from slipping between points.
constexpr double WIDE_LST_STEP = 0.2;
constexpr double WIDE_LAT_LIMIT = 88;
constexpr double WIDE_LAT_STEP = 2;
constexpr double WIDE_REACH = 2;    // grid steps either side
constexpr double WIDE_SHRINK = 4;   // step divisor per pass
constexpr double WIDE_LAST_LST_STEP = 0.0005;
// The wider search replaces the seven passes only with a point that is
// better by more than this margin, so that an alignment they solve is kept.
// It may lie anywhere, close by too: where the error's valley runs
// diagonally across the grid, the passes' windows shrink faster than they
// move along it, and they can stop some seconds of time and hundredths of
// a degree short of a far better point.
constexpr double WIDE_MARGIN = 0.01;

// The azimuth term compares the computed and the measured differences
// around the circle: their difference is folded into -180..180. A pair of
// stars on either side of north, whose computed difference az2 - az1 lies
// beyond -180..180, then scores its true solution near 0 and not near 360.
double fold_difference(double d) { return std::remainder(d, 360.0); }
}  // namespace

void fit_grid(AlignFit& fit, double lst_start, double lst_end, double lst_step, double lat_start, double lat_end,
              double lat_step) {
    if (lst_start > lst_end) return;
    // A step that cannot advance would never end the loops.
    if (!(lst_step > 0) || !(lat_step > 0)) return;
    double lst = lst_start;
    do {
        double lat = lat_start;
        if (!(lat_start > lat_end)) {
            do {
                Horizontal first = radec_to_altaz(fit.ra1, fit.dec1, lst, lat);
                first.alt_deg = observed_altitude(fit.refraction, first.alt_deg);
                if (!(first.alt_deg < 0)) {
                    const double lst_second = lst + fit.elapsed_hours;
                    Horizontal second = radec_to_altaz(fit.ra2, fit.dec2, lst_second, lat);
                    second.alt_deg = observed_altitude(fit.refraction, second.alt_deg);
                    // The grid's sidereal time is taken back from the second
                    // star's, which need not give the same double: the search
                    // steps on from the value this gives, and its results
                    // (to the last digit) depend on that.
                    lst = lst_second - fit.elapsed_hours;
                    if (!(second.alt_deg < 0)) {
                        double e = std::fabs(fold_difference((second.az_deg - first.az_deg) - fit.measured_az_deg)) +
                                   std::fabs((second.alt_deg - first.alt_deg) - fit.measured_alt_deg);
                        if (e < fit.best_error) {
                            fit.best_error = e;
                            fit.best_lst = lst;
                            fit.best_lat = lat;
                        }
                    }
                }
                lat += lat_step;
            } while (!(lat > lat_end));
        }
        lst += lst_step;
    } while (!(lst > lst_end));
}

void fit_pass(AlignFit& fit, int pass) {
    if (pass == 1) {
        fit_grid(fit, 0, 20, 4, -50, 50, 20);
        return;
    }
    if (pass < 2 || pass > 7) return;
    const Pass& p = REFINE[pass - 2];
    const double L = fit.best_lst, phi = fit.best_lat;
    fit_grid(fit, L - p.lst_half, L + p.lst_half, p.lst_step, phi - p.lat_half, phi + p.lat_half, p.lat_step);
}

void fit_seven_passes(AlignFit& fit) {
    fit_pass(fit, 1);
    if (!(fit.best_error < NO_FIT_ERROR)) return;  // no centre for the finer passes
    for (int pass = 2; pass <= 7; ++pass) fit_pass(fit, pass);
}

void fit_wider_search(AlignFit& fit) {
    AlignFit wide = fit;
    wide.best_error = NO_FIT_ERROR;
    fit_grid(wide, 0, 24, WIDE_LST_STEP, -WIDE_LAT_LIMIT, WIDE_LAT_LIMIT, WIDE_LAT_STEP);
    if (!(wide.best_error < NO_FIT_ERROR)) return;
    double lst_step = WIDE_LST_STEP, lat_step = WIDE_LAT_STEP;
    while (lst_step > WIDE_LAST_LST_STEP) {
        const double L = wide.best_lst, phi = wide.best_lat;
        const double lst_half = WIDE_REACH * lst_step, lat_half = WIDE_REACH * lat_step;
        lst_step /= WIDE_SHRINK;
        lat_step /= WIDE_SHRINK;
        fit_grid(wide, L - lst_half, L + lst_half, lst_step, phi - lat_half, phi + lat_half, lat_step);
    }
    if (wide.best_error < fit.best_error - WIDE_MARGIN) {
        fit.best_lst = wide.best_lst;
        fit.best_lat = wide.best_lat;
        fit.best_error = wide.best_error;
    }
}

bool fit_alignment(AlignFit& fit) {
    fit_seven_passes(fit);
    fit_wider_search(fit);
    return fit.best_error < NO_FIT_ERROR;
}
