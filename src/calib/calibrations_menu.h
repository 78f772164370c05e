// The calibrations menu: the four drive calibrations, the clock rate trim,
// and Exit/Save.
#pragma once

void calibrations_menu();

// Longest scope name a user may type: with ".CAL" it fills the 32-byte name.
constexpr unsigned MAX_SCOPE_NAME = 27;
// Characters a scope name may not hold (the file lives in the working folder).
constexpr const char* SCOPE_NAME_REFUSED = "/";

// A one-key answer read as one byte (with or without echo). For an extended
// key the scan code is read too, so a cursor key pressed at a question is
// one answer and never reaches the main menu as a second key.
int read_reply_byte(bool echo);
