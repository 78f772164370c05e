// The table of twenty bright reference stars (and one of the user's own),
// and the centring of the chosen star.
#pragma once

// The table, the user's choice (1 to 21; 0: none chosen) and the pan onto
// the star.
// Writes: is_aligned = 0 once a star is chosen; ra_hours, dec_deg (the star,
// hours and degrees); and as start_pan.
int select_reference_star();

struct ReferenceStar {
    const char* row;  // the table row as printed
    double ra_hours;
    double dec_deg;
};
extern const ReferenceStar REFERENCE_STARS[20];
