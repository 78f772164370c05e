#include "align/two_star_align.h"

// Not built yet: returns to the main menu.
void two_star_align() {}
void fit_grid(AlignFit&, double, double, double, double, double, double) {}
