// Naming a target: the slew menu and the direct catalog goto. Each returns
// the target it named, or nothing; the caller starts the slew.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sky/bodies.h"
#include "state/target.h"
#include "state/mount_state.h"

// The target as altitude/azimuth (aligned: turned into its J2000 place on
// the sky now) or RA/Dec.
// Reads: is_aligned, latitude_deg and the sidereal clock.
// Writes: ra_hours, dec_deg (the panel shows the target).
std::optional<Target> slew_menu(const Calibration& cal, const Axes& axes, MountFrame& frame, Night& night);
// True for a byte that names a catalog at the main menu (m, n, c, k, i,
// u, either case).
bool is_catalog_letter(int key);
// True for a byte that starts a direct goto: a catalog letter, or the first
// letter of a body's name (s, v and j as well).
bool is_direct_goto_letter(int key);
// True for a text the direct goto takes whole, typed at the main menu
// (blanks around it aside): a body's name, or a catalog letter or name and
// a number (m31, ngc 7000, c14, ic434, u5). Any other text is no direct
// goto, though it may name an object to the search.
bool is_direct_goto_entry(std::string_view text);
// A catalog letter typed at the main menu, then the number; or a body's
// name (moon, jupiter, ...; sun only after the confirmation word).
// Writes: shown_object (the catalog and number asked for, and the object
// when found); ra_hours, dec_deg when found.
std::optional<Target> direct_goto(const MountFrame& frame, Night& night, int key);
int common_prefix_length(const char* entry, const char* name);
// The number when the catalog holds numbers that high, else 0 after
// "Outside catalog range - Hit ret.".
int check_catalog_range(const std::string& catalog, int number);
// A body asked for: refused with the reason (the Moon with no site known);
// the Sun confirmed only from_direct_goto, after the solar filter's word
// (named otherwise it goes unconfirmed, and the Sun's guard refuses it);
// else the target, tracked at the body's own rate, on the catalog panel.
// say_slewing: "SLEWING TELESCOPE" follows.
std::optional<Target> name_body(const MountFrame& frame, Night& night, Body b, bool from_direct_goto,
                                bool say_slewing);
