// The terminal the program talks to. Two backends share one set of text
// rules (see ScreenModel): the ncurses terminal and a virtual console for
// tests.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/screen_model.h"

// Thrown by a console whose input has ended (terminal closed, stdin at end,
// a terminating signal). The program then ends as after a confirmed quit.
struct InputEnded : std::runtime_error {
    InputEnded() : std::runtime_error("input ended") {}
};

constexpr int NO_KEY = -1;  // no key within the timeout

class Console {
public:
    virtual ~Console() = default;
    virtual void clear() = 0;                            // cursor to 1,1
    virtual void move_cursor(int row, int col) = 0;      // 1-based
    virtual void get_cursor(int& row, int& col) const = 0;
    virtual void write(std::string_view text) = 0;
    // The next key value (see console/keyboard.h for the encoding). A timeout
    // below 0 waits for ever; otherwise NO_KEY when nothing came in time.
    virtual int next_key(int timeout_ms) = 0;
    // The descriptors that read ready when a key (or the end of input) may
    // be waiting, for a wait that polls them with others; up to two, put in
    // fds, and how many. 0: a console that can only wait in next_key.
    virtual int input_fds(int fds[2]) const {
        (void)fds;
        return 0;
    }
    virtual void beep() = 0;
    // Makes everything written so far visible (no-op where writes are direct).
    virtual void flush() {}
    // The screen as it stands (text and cursor), and putting it back: a
    // message that interrupts a dialogue can leave its screen as it was.
    virtual ScreenModel save_screen() const = 0;
    virtual void restore_screen(const ScreenModel& s) = 0;
};

// The console in use: set_console installs it (the program's terminal, or a
// test's virtual console); the functions below act on it, as its methods
// of the same names do. Without a console installed they throw.
void set_console(Console* c);
void console_clear();
void console_move_cursor(int row, int col);
void console_get_cursor(int& row, int& col);
void console_write(std::string_view text);
int console_next_key(int timeout_ms);
int console_input_fds(int fds[2]);
void console_beep();
void console_flush();
ScreenModel console_save_screen();
void console_restore_screen(const ScreenModel& s);
