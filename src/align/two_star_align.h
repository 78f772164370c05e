// Two-star alignment: from two centred stars, the elapsed time and the
// counted motion between them, a grid search (align/align_search.h) finds
// the sidereal time and the site latitude.
#pragma once

#include "align/align_search.h"
#include "state/mount_state.h"

// The dialogue: two stars chosen and centred, then the fit. With the site
// of an earlier alignment known (site_known) and a plausible PC clock, the
// second star chosen, the telescope is offered a slew to it from the first
// (counted steps, relative to the first star) before its centring pan.
// Reads: DSA, DSAL, alt_steps, az_steps (the motion between the stars),
// clock_saved, lst_trim; the stars' ra_hours, dec_deg as chosen.
// Writes, when it fits: is_aligned = 1; lst_hours (second star's sidereal
// time), latitude_deg, ra_hours, dec_deg (second star); alt_steps,
// az_steps (the second star, in steps, not whole); the sidereal clock;
// clock_saved on the first alignment; lst_trim_active = lst_trim; the site
// as remember_site; the cord-wrap guard's anchor at the first star on the
// night's first alignment (an anchor known before moves with the counters),
// and the nudges forgotten.
// No first star: nothing changes. No second star: is_aligned = 0, ra_hours
// and dec_deg the first star's, the counters and the clock as at the first
// star. Nothing fitted: the values as before, the counters following the
// telescope (and when it was aligned, its sky position from them).
void two_star_align(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night);
