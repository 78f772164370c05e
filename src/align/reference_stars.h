// The table of twenty bright reference stars (and one of the user's own),
// and the centring of the chosen star.
#pragma once

#include <optional>
#include <string>

#include "sky/bodies.h"
#include "sky/pointing.h"
#include "state/mount_state.h"

// The star chosen at the table: its entry (0 for none) and its position.
struct StarChoice {
    int entry = 0;
    double ra_hours = 0, dec_deg = 0;
};

// The table, the choice and the centring pan. A table star's position is
// the one of the date (reference_star_position); star 21's is typed, J2000.
// chosen_first (1 to 20), when the first star of a pair is centred, is the
// star the advice beside the table pairs with.
// Writes: is_aligned = 0 once a star is chosen; the panel's ra_hours,
// dec_deg (the star); and as start_pan.
StarChoice select_reference_star(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night,
                                 int chosen_first = 0);
// Its two halves: the table and the choice, and the centring pan.
StarChoice choose_reference_star(MountFrame& frame, Night& night, int chosen_first = 0);
void centre_reference_star(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night);

// In twilight a planet may be one of the two: p at the table's prompt
// lists the planets (those up, when the site is known), numbered from
// FIRST_PLANET_ENTRY in sky/bodies' order, Mercury first; the number is
// typed at the prompt like a star's. Not the Moon: its parallax needs the
// site the alignment is finding.
constexpr int FIRST_PLANET_ENTRY = 22;
constexpr int LAST_PLANET_ENTRY = FIRST_PLANET_ENTRY + 6;
// The planet an entry names, if it names one.
std::optional<Body> planet_of_entry(int entry);
// A planet's apparent place of the date now (hours, degrees) for the site
// the bodies' places take (geocentric without one), and its J2000 place
// through the road's frame of now.
void planet_place_now(const MountFrame& frame, Body b, double& ra_apparent, double& dec_apparent, double& ra_j2000,
                      double& dec_j2000);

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

// Which of the reference stars are up now and well placed for an
// alignment, from the site of the mount's frame and the PC's clock: both
// stars 20 to 50 degrees high (35 +/- 15) and at least 45 degrees apart,
// as the alignment's opening text advises. A pure core, and the column
// beside the star table that shows it.

constexpr double ADVICE_LOWEST_DEG = 20, ADVICE_HIGHEST_DEG = 50, ADVICE_LEAST_APART_DEG = 45;

struct StarPlace {
    double alt_deg;  // observed (refracted) altitude in the mount's frame
    double az_deg;   // 0..360, from north through east
    bool well_placed;  // 20 to 50 degrees high
};

struct StarAdvice {
    StarPlace place[20];
    // The suggested pair, table entries 1 to 20 (0: none), the first to be
    // centred first: of all pairs of well placed stars at least 45 degrees
    // apart, the one with the least score, the sum of how far each stands
    // from 35 degrees high, half of how far their separation is from 60
    // degrees and ten times how far their difference in azimuth exceeds 75
    // degrees (ties to the earlier pair in table order); the brighter star
    // (the earlier entry) first. With a first star already chosen, its best
    // partner, and first is that star.
    int first = 0, second = 0;
};

// For the table's stars at lst_hours (local apparent) and latitude_deg in
// the frame f; chosen_first, when 1 to 20, is the star already centred.
StarAdvice advise_stars(const SkyFrame& f, double lst_hours, double latitude_deg, int chosen_first = 0);

// Eight points of the compass: "N", "NE", "E", ... for an azimuth.
const char* compass_point(double az_deg);

// The advice's text for one table row, at most 19 characters: altitude and
// direction ("38 SE") of a star above the horizon, '*' when well placed and
// "1st" / "2nd" for the pair; "" for a star below the horizon.
std::string advice_cell(const StarAdvice& a, int entry);

// Beside the table on the screen (columns 61 to 79 of its rows) when the
// scope's site is known and the PC's clock is plausible (2020 to 2100);
// nothing otherwise. The cursor is put back where it was.
// Reads: site_known, site_latitude_deg, site_longitude_deg, the PC's clock.
void show_star_advice(const MountFrame& frame, int chosen_first);
