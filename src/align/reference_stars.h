// The table of twenty bright reference stars (and one of the user's own),
// and the centring of the chosen star.
#pragma once

int select_reference_star();

struct ReferenceStar {
    const char* row;  // the table row as printed
    double ra_hours;
    double dec_deg;
};
extern const ReferenceStar REFERENCE_STARS[20];
