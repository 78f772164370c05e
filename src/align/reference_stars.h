// The table of twenty bright reference stars (and one of the user's own),
// and the centring of the chosen star.
#pragma once

#include "sky/pointing.h"

// The table, the choice and the centring pan. A table star's position is
// the one of the date (reference_star_position); star 21's is typed, J2000.
// Returns the entry chosen, 0 for none.
// Writes: is_aligned = 0 once a star is chosen; ra_hours, dec_deg (the star);
// and as start_pan.
int select_reference_star();

struct ReferenceStar {
    const char* row;  // the table row as printed
    double ra_hours;  // J2000, epoch 2000
    double dec_deg;
    double pm_ra_cosdec_mas_yr;  // proper motion (RA's times cos dec)
    double pm_dec_mas_yr;
};
extern const ReferenceStar REFERENCE_STARS[20];

// Where a star stands on the date of the frame, still in J2000's frame: its
// position moved by its proper motion (not moved when the frame has proper
// motion off: the idealised sky, or a clock outside 2020 to 2100).
void reference_star_position(const ReferenceStar& s, const SkyFrame& f, double& ra_hours, double& dec_deg);
