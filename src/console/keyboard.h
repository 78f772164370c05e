// The reads every dialogue uses, on top of the console's key values
// (platform/keys.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/keys.h"

// Forgets a pending scan code (program start, tests).
void reset_keyboard();

// Work done while a read waits for a key (tracking the sky). The work is
// called before each wait and returns how many milliseconds the read may
// wait before calling it again: 0 when it has more to do at once, below 0
// when it has nothing to do until a key comes. It is never called from
// inside itself (a dialogue it opens reads keys without it), nor by
// poll_escape (a slew's own look for Esc).
void set_wait_work(std::function<int()> work);
// While one of these is alive, reads do no wait work (a dialogue about the
// controller itself must not send it codes while it asks).
struct NoWaitWork {
    NoWaitWork();
    ~NoWaitWork();
    NoWaitWork(const NoWaitWork&) = delete;
    NoWaitWork& operator=(const NoWaitWork&) = delete;
    bool was;
};

// Keys from another source than the terminal (the hand pad's page): asked
// before every wait for the terminal, it gives a key when one is waiting.
// The source itself wakes the terminal's wait when a key comes
// (platform/ncurses_console's wake_console_wait). Unset: the terminal alone.
void set_key_source(std::function<bool(int& key)> source);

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
// The main menu's read with echo: while waiting, calls idle about every
// interval_ms; when idle returns true the wait ends and -1 is returned.
int read_byte_echo_idle(const std::function<bool()>& idle, int interval_ms);
// As read_byte_echo_idle, with or without the echo.
int read_byte_idle(const std::function<bool()>& idle, int interval_ms, bool echo);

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
