// The log's screen, the aligned main menu's key l: the night's last
// records, a note on the last goto or model record typed at once, and the
// export of the night as OpenAstronomyLog XML (key x).
#pragma once

#include <string>

#include "log/night_log.h"
#include "log/oal_export.h"

// What the note's line took: the text, and what it could not take (the
// control and extended keys, letters outside ASCII; the characters beyond
// NOTE_MOST_CHARS), each refused with a beep as it was typed.
struct NoteEntry {
    std::string text;
    int refused_keys = 0;
    int beyond_length = 0;
};
NoteEntry read_note();

// The screen until Return or Esc. The observer and the site's name are read
// from VX54.INI at each export; site is where the alignment put the scope.
void night_log_screen(NightLog& log, const std::string& scope, const OalSite& site);

// A record the log could not write (the problem append_log_record gave):
// said, waiting for Return. Nothing for an empty problem.
void tell_log_problem(const std::string& problem);

// One record as a row of the screen (at most 79 columns).
std::string log_row(const LogRecord& r);
