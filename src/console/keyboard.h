// The reads every dialogue uses, on top of the console's key values
// (platform/keys.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/keys.h"

// Forgets a pending scan code (program start, tests).
void reset_keyboard();

// The program's one wait for input. Every read that waits goes through it;
// the shell provides it (its event loop, which does the program's timed
// work and hears the network link while it waits for a key).
class InputWait {
public:
    virtual ~InputWait() = default;
    // One wait for a key of up to timeout_ms (below 0: no limit of the
    // read's own). NO_KEY when the time is up, when the program's timed
    // work wants to run again before a key came, or, with link_wakes (the
    // main menu's read), when the network link has posted something.
    virtual int wait_key(int timeout_ms, bool link_wakes) = 0;
};
// The wait reads use; nullptr: the console's own (tests without the loop).
void set_input_wait(InputWait* wait);

// Waits for a key and returns its value; a scan code left by a one-byte read
// comes back by itself first.
int read_key();
// 0 at once when no key is waiting, else as read_key.
int poll_key();
// As poll_key, but waits up to timeout_ms for a key before returning 0.
int poll_key_wait(int timeout_ms);

// True when Esc (or F1) was pressed. Any other key that came meanwhile is
// kept for the next read, so nothing typed during a slew is lost.
bool poll_escape();

// One-byte reads. For an extended key the first call returns the prefix byte
// and the next read returns the scan code.
int read_byte_echo();
int read_byte_noecho();
// The main menu's read, without echo: one wait through the program's wait
// with the network link heard; the byte, or -1 when the wait ended without
// a key (the caller then does what came meanwhile and reads again).
int read_byte_or_wake(int timeout_ms);

// Text entry: one typed line (echoed, Backspace edits) without its line end.
// Characters beyond max_len, and any in refused, are refused with a beep.
std::string read_text(size_t max_len, std::string_view refused = {});

// Number entry. Blank lines are skipped up to the first other character;
// then the format is matched and the rest of the line is discarded. Each
// returns how many values it read (0: the line did not start with a number).
int read_int(int& value);                   // "%d"
int read_real(double& value);               // "%f"
// "%d,%f"; minus_whole, when given, tells whether the whole part was
// written with a minus sign (which "-0" keeps and the integer cannot).
int read_int_real(int& whole, double& real, bool* minus_whole = nullptr);

// A one-key answer read as one byte (with or without echo). For an extended
// key the scan code is read too, so a cursor key pressed at a question is
// one answer and never reaches the next read as a second key.
int read_reply_byte(bool echo);

// Reads one line and discards it.
void wait_return();

// Longest line a number entry or wait for Return takes; further characters
// are refused with a beep.
constexpr size_t MAX_LINE = 80;

// Parsers behind the number entries, over one line of text (C locale).
// Each returns the number of values converted.
int parse_int(std::string_view line, int& value);
int parse_real(std::string_view line, double& value);
int parse_int_real(std::string_view line, int& whole, double& real, bool* minus_whole = nullptr);
