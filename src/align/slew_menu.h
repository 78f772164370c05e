// Naming a target: the slew menu and the direct catalog goto.
#pragma once

// The target as altitude/azimuth (aligned: turned into RA/Dec now) or
// RA/Dec.
// Reads: is_aligned, and as position_to_radec.
// Writes: goto_alt_deg, goto_az_deg (choice 1); ra_hours, dec_deg;
// goto_pending = 1 once a target is named; as read_clock and
// position_to_radec for choice 1 when aligned.
void slew_menu();
// True for a byte that names a catalog at the main menu (m, n, c, k, i,
// u, either case).
bool is_catalog_letter(int key);
// A catalog letter typed at the main menu, then the number.
// Writes: cat_name, cat_number, the object fields (as lookup_catalog);
// when found goto_pending = 1, ra_hours, dec_deg.
void direct_goto(int key);
int common_prefix_length(const char* entry, const char* name);
// Reads: cat_name, cat_number.  Writes: cat_number = 0 when out of range.
void check_catalog_range();
