// Manual panning with the cursor keys, and the local nudge of the aligned
// main screen.
#pragma once

#include "state/mount_state.h"

// Longest wait for a key in one pass of the pan loop: the display stays live
// while the program sleeps between keys.
constexpr int PAN_POLL_MS = 50;

// Whether the mount's limits (drive/mount_limits) hold in a pan. The
// calibrations' pans and the alignment's centring run before the counters
// give the altitude: there they must not act.
enum class PanLimits { mount, none };

// Rows for the reason a move stopped at a limit: in a pan the row below the
// pan's texts and above the panel, which every pan screen leaves free; at
// the main menu the row between its prompt and tracking's row 16.
constexpr int PAN_LIMIT_ROW = 17;
constexpr int MENU_LIMIT_ROW = 15;

// Cursor keys move the axes until F1; F2 toggles the pan size. After each
// pass the panel shows the counters' sky position. With the mount's limits,
// while aligned, a press that would take the telescope past the zenith, the
// lowest altitude or the cord-wrap limit is not made: a beep, and the
// reason on PAN_LIMIT_ROW.
// Reads: pan_size, alt_dir_flag, az_dir_flag, alt_backlash, az_backlash,
// is_aligned, az_steps_per_rev, DSA, DSAL, latitude_deg, the sidereal clock,
// az_folded_steps and the limits (drive/mount_limits).
// Writes: alt_steps, az_steps (+-256 steps a press coarse, +-8 fine; the
// azimuth folded into 0..az_steps_per_rev), pan_size (F2), the flags and
// last_drive_code through the take-up; lst_hours (the clock, each pass);
// when aligned, ra_hours and dec_deg (the counters' place).
void pan_loop(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, PanLimits limits);
// True while a pan loop runs (tracking gives it its step size back).
bool pan_running();
// Coarse to fine and back, with the code for the new size.
// Reads and writes: pan_size (1 fine, 2 coarse).
void toggle_pan_size(Axes& axes);
// The pan's help text, the size set to coarse, then pan_loop.
// Writes: pan_size = 2, and as pan_loop.
void start_pan(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, PanLimits limits);
void cursor_key_pan(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night, PanLimits limits);
// Main menu 4: a pan with the mount's limits.
void manual_pan(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night);
// The arrow buttons of a planetarium program (the network link's held
// motion): while a direction is held and the main program takes the buttons
// (the main menu and the manual pan), one pan press on each axis that
// holds, at most once every LINK_PAN_PACE_MS, with the step size the
// link chose (the pan's own size is put back after). An axis that would
// pass a limit (the running pan's, or the mount's at the main menu) stops
// its held motion, with a beep and the reason. Returns true when it moved
// the counters; the caller shows them.
// Reads: the link's motion, and as the pan. Writes: alt_steps, az_steps,
// the flags and last_drive_code through the take-up; pan_size at the main
// menu (the link's size).
constexpr int LINK_PAN_PACE_MS = 100;
bool link_pan_work(const Calibration& cal, Axes& axes, const MountFrame& frame);
// Forgets when the last of those presses came, and a limit's reason shown
// (program start, tests).
void reset_link_pan();
// The aligned main screen's nudge: for a cursor key's scan code, 20
// uncounted fine pulses on that axis ("Local " on the panel), with the
// take-up on a reversal; any other scan code does nothing. An altitude
// nudge past the zenith or the lowest altitude is not made (a beep, the
// reason on MENU_LIMIT_ROW); the altitude nudges are kept for the limits.
// Writes: axes.pan_size (1), the direction flags through the take-up.
constexpr int NUDGE_STEPS = 20;
void local_nudge(const Calibration& cal, Axes& axes, const MountFrame& frame, int scan);
