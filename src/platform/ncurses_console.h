// The terminal backend: ncurses, bright red on black, keypad keys mapped to
// the PC's prefix and scan codes (Esc also gives F1, Tab also gives F2).
#pragma once

#include "platform/console.h"
#include "platform/screen_model.h"

class NcursesConsole : public Console {
public:
    // False (with a message on stderr) when there is no usable terminal.
    bool start();
    // Leaves curses and restores the terminal. With keep_text, the text from
    // the top of the logical screen to the cursor is printed again on the
    // normal screen, so a closing message stays readable.
    void finish(bool keep_text);
    ~NcursesConsole() override { finish(false); }

    void clear() override;
    void move_cursor(int row, int col) override;
    void get_cursor(int& row, int& col) const override;
    void write(std::string_view text) override;
    int next_key(int timeout_ms) override;
    // The terminal's input and the self-pipe of the terminating signals.
    int input_fds(int fds[2]) const override;
    ScreenModel save_screen() const override { return screen_; }
    void restore_screen(const ScreenModel& s) override {
        screen_ = s;
        screen_.touch_all();
    }
    void beep() override;
    void flush() override;

    // Turns a curses key into a key value; NO_KEY for keys the program
    // does not use.
    static int map_key(int ch);

private:
    void render();
    bool too_small() const;
    void show_too_small();
    ScreenModel screen_;
    bool started_ = false;
    bool small_shown_ = false;
};

// Set by SIGINT, SIGTERM and SIGHUP; the console then reports input ended.
bool termination_requested();
// After such a signal the program is ended by force, its terminal put back,
// if it has not ended within a second. Work on the way out (a park) asks
// for longer with this; without a signal it does nothing.
void allow_time_to_end(unsigned seconds);
