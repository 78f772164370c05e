// A console for tests and simulations: an 80x24 character grid with the same
// text rules as the terminal, a transcript of everything written, and a
// script of keys, clock advances and idle polls. A read that finds the
// script empty throws ScriptExhausted (a blocking read at once, a polling
// read after a bounded number of empty polls), so nothing can hang.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/screen_model.h"

struct ScriptExhausted : std::runtime_error {
    explicit ScriptExhausted(const std::string& what) : std::runtime_error(what) {}
};

class VirtualConsole : public Console {
public:
    // Script items.
    void key(int value);
    void keys(std::initializer_list<int> values);
    void type(std::string_view text);  // one key per character
    void line(std::string_view text);  // the characters, then Return
    void advance(double seconds);      // moves the clock before the next key
    void idle(int polls);              // that many polls find no key
    void end_input();                  // the next read finds input ended
    // Runs action when the script reaches it (a controller that answers
    // again, a file that changes while a dialogue waits).
    void call(std::function<void()> action);
    size_t pending() const { return script_.size(); }

    // What the screen shows.
    std::string row(int r) const;       // 1-based, trailing blanks kept
    std::string text() const;           // all rows, trailing blanks trimmed
    bool shows(std::string_view s) const { return text().find(s) != std::string::npos; }
    std::string transcript;             // everything written, in order
    int beeps = 0;

    // Options.
    ManualClock* clock = nullptr;   // advanced by script items and poll waits
    bool real_wait = false;         // empty timed polls really sleep
    long max_empty_polls = 1000000;

    void clear() override;
    void move_cursor(int row, int col) override;
    void get_cursor(int& row, int& col) const override;
    void write(std::string_view text) override;
    int next_key(int timeout_ms) override;
    ScreenModel save_screen() const override { return screen_; }
    void restore_screen(const ScreenModel& s) override {
        screen_ = s;
        screen_.touch_all();
    }
    void beep() override { ++beeps; }

private:
    struct Item {
        enum Kind { KEY, ADVANCE, IDLE, END, CALL } kind;
        int value;
        double seconds;
        std::function<void()> action{};
    };
    ScreenModel screen_;
    std::deque<Item> script_;
    long empty_polls_ = 0;
};
