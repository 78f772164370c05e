// The main thread's side of the hand pad: what the console shows goes to
// the page, the page's keys come back to the dialogue that reads keys, the
// main menu answers the page's search and goes to the row it chose, and
// the console shows a short line for what the page did.
#pragma once

#include <optional>
#include <string>

#include "align/tonight.h"
#include "state/mount_state.h"
#include "state/target.h"

// How long the console's line for what the page did stands (seconds), when
// no later one replaces it first.
constexpr double PAD_NOTE_S = 8;

// Asked by the event loop at every wait: tells the page what the console
// shows now, shows what the page did, then hands over the oldest key the
// page pressed, if any.
// Reads: axes.pan_size, frame.is_aligned, night.shown_object.
bool take_pad_event_key(const Axes& axes, const MountFrame& frame, const Night& night, int& key);

// The console's line for what the page did ("goto M57 Ring Nebula"):
// shown now and on each new screen for PAD_NOTE_S, where screen/screen's
// draw_pad_note finds room, then taken away. Empty: no line (taken away
// now).
void show_pad_note(const std::string& action);
// The timed work's part: the line kept up and taken away on time; the
// milliseconds until it is to go, -1 for no line.
int pad_note_work();

// The main menu's wait, asked when the main thread is woken: the page's
// search, answered with the list the console's search would show (the
// console stays at its menu), or its goto to a row of the list it was
// given, on a screen of its own ("Goto from the hand pad: M57 Ring
// Nebula"), whose target comes back in target for the caller to start as
// a goto named at the keyboard (the horizon's question, the Sun's path and
// guard); a body is named as the search names it (refused with its
// reason). True when a goto was asked for: the menu is drawn again,
// whatever came of it.
// Reads: the latitude and the sidereal clock. Writes: as go_to_found.
bool take_pad_asks(Tonight& tonight, MountFrame& frame, Night& night, std::optional<Target>& target);
