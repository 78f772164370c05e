#include "console/keyboard.h"

#include <deque>

#include "platform/console.h"
#include "console/numbers.h"

namespace {
InputWait* g_input_wait = nullptr;

// One wait for a key: through the program's wait when there is one.
int wait_for_key(int timeout_ms, bool link_wakes = false) {
    if (g_input_wait && timeout_ms != 0) return g_input_wait->wait_key(timeout_ms, link_wakes);
    return console_next_key(timeout_ms);
}

int g_pending_scan = 0;  // scan code left by a one-byte read, or 0
std::deque<int> g_kept;  // keys poll_escape read past, oldest first
constexpr size_t MAX_KEPT = 64;

// The next key: a kept one first, else one from the wait.
int console_key(int timeout_ms, bool link_wakes = false) {
    if (!g_kept.empty()) {
        int k = g_kept.front();
        g_kept.pop_front();
        return k;
    }
    return wait_for_key(timeout_ms, link_wakes);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool all_blank(std::string_view s) {
    for (char c : s)
        if (!is_blank(c)) return false;
    return true;
}

size_t skip_blanks(std::string_view s, size_t i) {
    while (i < s.size() && is_blank(s[i])) ++i;
    return i;
}

int next_key_blocking() {
    for (;;) {
        const int k = console_key(-1);
        if (k != NO_KEY) return k;
    }
}

void echo_char(int c) {
    char ch = static_cast<char>(c);
    console_write(std::string_view(&ch, 1));
}

// The pending scan code, the one place it is handled. Every read first
// takes a scan code a one-byte read left (0: none); a one-byte read hands
// back first_byte of the key it got: an extended key's prefix byte, its
// scan code left pending, or an ordinary key as it is (echoed if asked and
// printable).
int take_pending_scan() {
    const int s = g_pending_scan;
    g_pending_scan = 0;
    return s;
}

int first_byte(int k, bool echo) {
    if (k > 255) {
        g_pending_scan = scan_code(k);
        return k & 0xFF;
    }
    if (echo && k >= 32 && k <= 126) echo_char(k);
    return k;
}

// One typed line with echo and Backspace. Return ends it and moves the
// cursor to the next row, as the console's own line echo does.
std::string read_line(size_t max_len, std::string_view refused) {
    std::string line;
    take_pending_scan();  // a line read forgets it
    for (;;) {
        console_flush();
        int k = next_key_blocking();
        if (k == RETURN_KEY || k == '\n') {
            console_write("\n");
            return line;
        }
        if (k == BACKSPACE_KEY || k == 127) {
            if (!line.empty()) {
                line.pop_back();
                int r, c;
                console_get_cursor(r, c);
                if (c > 1) {
                    console_move_cursor(r, c - 1);
                } else if (r > 1) {
                    console_move_cursor(r - 1, 80);
                }
                console_get_cursor(r, c);
                console_write(" ");
                console_move_cursor(r, c);
            }
            continue;
        }
        if (k < 32 || k > 126) continue;  // extended and control keys
        if (line.size() >= max_len || refused.find(static_cast<char>(k)) != std::string_view::npos) {
            console_beep();
            continue;
        }
        line.push_back(static_cast<char>(k));
        echo_char(k);
    }
}

// The first line that holds anything but blanks.
std::string read_nonblank_line() {
    for (;;) {
        std::string line = read_line(MAX_LINE, {});
        if (!all_blank(line)) return line;
    }
}

int read_one_byte(bool echo) {
    console_flush();
    if (int s = take_pending_scan()) return s;
    return first_byte(next_key_blocking(), echo);
}
}  // namespace

void set_input_wait(InputWait* wait) { g_input_wait = wait; }

void reset_keyboard() {
    g_pending_scan = 0;
    g_kept.clear();
}

bool poll_escape() {
    for (;;) {
        int k = console_next_key(0);
        if (k == NO_KEY) return false;
        if (scan_code(k) == SCAN_F1) return true;
        if (g_kept.size() < MAX_KEPT) g_kept.push_back(k);
    }
}

int read_key() {
    console_flush();
    if (int s = take_pending_scan()) return s;
    return next_key_blocking();
}

int poll_key_wait(int timeout_ms) {
    if (int s = take_pending_scan()) return s;
    console_flush();
    int k = console_key(timeout_ms > 0 ? timeout_ms : 0);
    return k == NO_KEY ? 0 : k;
}

int poll_key() { return poll_key_wait(0); }

int read_byte_echo() { return read_one_byte(true); }
int read_byte_noecho() { return read_one_byte(false); }

int read_byte_or_wake(int timeout_ms) {
    if (int s = take_pending_scan()) return s;
    console_flush();
    const int k = console_key(timeout_ms, true);
    return k == NO_KEY ? -1 : first_byte(k, false);
}

std::string read_text(size_t max_len, std::string_view refused) { return read_line(max_len, refused); }

int parse_int(std::string_view line, int& value) {
    size_t i = skip_blanks(line, 0);
    return scan_int(line, i, value) ? 1 : 0;
}

int parse_real(std::string_view line, double& value) {
    size_t i = skip_blanks(line, 0);
    return scan_real(line, i, value) ? 1 : 0;
}

int parse_int_real(std::string_view line, int& whole, double& real, bool* minus_whole) {
    size_t i = skip_blanks(line, 0);
    if (minus_whole) *minus_whole = i < line.size() && line[i] == '-';
    if (!scan_int(line, i, whole)) return 0;
    if (i >= line.size() || line[i] != ',') return 1;
    i = skip_blanks(line, i + 1);
    return scan_real(line, i, real) ? 2 : 1;
}

int read_int(int& value) { return parse_int(read_nonblank_line(), value); }
int read_real(double& value) { return parse_real(read_nonblank_line(), value); }
int read_int_real(int& whole, double& real, bool* minus_whole) {
    return parse_int_real(read_nonblank_line(), whole, real, minus_whole);
}

void wait_return() { read_line(MAX_LINE, {}); }

int read_reply_byte(bool echo) {
    int b = read_one_byte(echo);
    if (b == 0 || b == 224) take_pending_scan();  // a cursor or function key is one answer
    return b;
}
