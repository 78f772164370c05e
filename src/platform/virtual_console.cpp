/*
 * Plays a prepared script to code that reads a console, and keeps what that code writes. The
 * queueing calls only append items; nothing happens until next_key walks the queue from the front,
 * acting on clock, idle and call items on its way to a key. Output goes to the screen grid and the
 * transcript together.
 */
#include "platform/virtual_console.h"

#include <chrono>
#include <thread>

void VirtualConsole::key(int value) { script_.push_back({Item::KEY, value, 0}); }
void VirtualConsole::keys(std::initializer_list<int> values) {
    for (int v : values) key(v);
}
void VirtualConsole::type(std::string_view text) {
    // The cast keeps bytes above 127 positive: 0xDF becomes key 223, not -33 where char is signed.
    for (char c : text) key(static_cast<unsigned char>(c));
}
void VirtualConsole::line(std::string_view text) {
    type(text);
    key(13);
}
void VirtualConsole::advance(double seconds) { script_.push_back({Item::ADVANCE, 0, seconds}); }
void VirtualConsole::idle(int polls) {
    if (polls > 0) script_.push_back({Item::IDLE, polls, 0});
}
void VirtualConsole::end_input() { script_.push_back({Item::END, 0, 0}); }
void VirtualConsole::call(std::function<void()> action) { script_.push_back({Item::CALL, 0, 0, std::move(action)}); }

std::string VirtualConsole::row(int r) const { return screen_.line(r); }

std::string VirtualConsole::text() const {
    std::string out;
    for (int r = 1; r <= ScreenModel::ROWS; ++r) {
        std::string l = screen_.line(r);
        // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // row is erased.
        l.erase(l.find_last_not_of(' ') + 1);
        out += l;
        out += '\n';
    }
    return out;
}

void VirtualConsole::clear() {
    screen_.clear();
    transcript += "\f";  // marks a cleared screen in the transcript
}
void VirtualConsole::move_cursor(int row, int col) { screen_.move_cursor(row, col); }
void VirtualConsole::get_cursor(int& row, int& col) const {
    row = screen_.row();
    col = screen_.col();
}
void VirtualConsole::write(std::string_view text) {
    screen_.write(text);
    transcript.append(text);
}

int VirtualConsole::next_key(int timeout_ms) {
    for (;;) {
        if (script_.empty()) {
            if (timeout_ms < 0) throw ScriptExhausted("a read waited for a key the script does not hold");
            // The count runs over the console's whole life; a key in between does not reset it.
            if (++empty_polls_ > max_empty_polls) throw ScriptExhausted("too many polls found no key");
            if (clock && timeout_ms > 0) clock->advance(timeout_ms / 1000.0);
            if (real_wait && timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
            return NO_KEY;
        }
        Item& it = script_.front();
        switch (it.kind) {
            case Item::ADVANCE:
                if (clock) clock->advance(it.seconds);
                script_.pop_front();
                continue;
            case Item::IDLE:
                if (--it.value <= 0) script_.pop_front();
                if (timeout_ms < 0) continue;  // a blocking read just waits longer
                if (clock && timeout_ms > 0) clock->advance(timeout_ms / 1000.0);
                return NO_KEY;
            case Item::END:
                // The item stays at the front, so every later read ends the same way.
                throw InputEnded();
            case Item::CALL: {
                // Moved out and popped before it runs: pop_front destroys the item, and the action
                // may itself queue more script.
                std::function<void()> action = std::move(it.action);
                script_.pop_front();
                action();
                continue;
            }
            case Item::KEY: {
                int v = it.value;
                script_.pop_front();
                return v;
            }
        }
    }
}
