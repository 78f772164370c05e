// The screen frame: banner, status panel, main menu and catalog panel. The
// panels only draw: they take the mount's values as const references and
// tell the link nothing.
#pragma once

#include <string>

#include "console/text_out.h"
#include "state/mount_state.h"

void draw_screen(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night);
// True while the screen draw_screen drew is up (no clear since): only then
// are the panel's fields drawn; on any other screen the drawers do nothing.
bool panel_shown();
// True while the main menu's screen is up (no clear since show_main_menu).
bool main_menu_shown();
void refresh_panel(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night);
void draw_panel_labels(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night);
void draw_lat_field(const MountFrame& frame);
void draw_alt_field(const Calibration& cal, const Axes& axes);
void draw_az_field(const Calibration& cal, const Axes& axes);
void draw_ra_field(const MountFrame& frame, const Night& night);
void draw_dec_field(const MountFrame& frame, const Night& night);
void draw_trk_port_fields(const Axes& axes, const Night& night);
// "On", "Off", or "Lag" when tracking is more than 20 steps behind.
void draw_trk_field(const Night& night);
// The Pan field (row 20): "Fine  ", "Coarse)" or "Local ", cursor left after it.
void draw_pan_field(const char* text);
// The position fields (Alt, Az, and RA and Dec when aligned) for a sky
// position worked out by the caller, with the cursor put back: the main
// menu's live position, and tracking's, which must not touch the target in
// ra_hours and dec_deg.
void draw_live_position(const Calibration& cal, const Axes& axes, const MountFrame& frame, double ra_hours,
                        double dec_deg);
// The sidereal clock and its trim, at the panel's "LST:" and "Trim:".
void draw_lst_field(const MountFrame& frame);
void draw_trim_field(const Calibration& cal);
// The LST field redrawn with the cursor put back (the main menu's clock).
void refresh_clock_field(const MountFrame& frame);
// Shows whether planetarium clients are connected over the network link.
void draw_link_field();
// "SUN" at row 17, column 38 (above "Scope:") while the telescope points
// within the Sun's circle, blank otherwise; the cursor put back.
void draw_sun_field(bool near);

void show_main_menu(const MountFrame& frame, const Night& night);
void draw_catalog_labels();
void draw_catalog_fields(const Night& night);

// Panel formats: hours and minutes "%2d,%3d", and the declination rule.
std::string format_hours_minutes(double hours);
std::string format_declination(double deg);

// Connected link clients shown on the panel (set by the link, read here).
void set_link_clients_shown(int n);
// The hand pad's pages watching, under the link's field ("Pad: n"; -1:
// the pad is off, and the field is blank). Redrawn at once when it changes.
void show_pad_pages(int n);
// The console's line for what the hand pad's page did ("Pad: goto M57"):
// the Pad field on row 24 made longer. With the panel the action stands
// from column 46, after "Pad: n"; without it, "Pad: " and the action from
// column 38; cut at column 79. It is drawn only while the pad is on, where
// every cell of that room is blank (or holds the line before) and the
// cursor is not on row 24, so it never covers a dialogue's text nor
// stands where typing goes; a screen clear takes it away. True when drawn.
constexpr int PAD_NOTE_ROW = 24;
constexpr int PAD_NOTE_LAST_COL = 79;
bool draw_pad_note(const std::string& action);
// Blanks the line, if it still stands as drawn on the screen up now.
void erase_pad_note();
// The column where the line drawn on the screen up now starts; 0: none.
int pad_note_column();
