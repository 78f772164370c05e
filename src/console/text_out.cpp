/*
 * Passes text output to the platform console. The one state kept here is the count of clears,
 * which clear_screen raises and screen_put_back sets back.
 */
#include "console/text_out.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "platform/console.h"

namespace {
unsigned long g_clears = 0;
}  // namespace

void clear_screen() {
    ++g_clears;
    console_clear();
}
unsigned long screen_clears() { return g_clears; }
void screen_put_back(unsigned long count) { g_clears = count; }
void flush_screen() { console_flush(); }
void move_cursor(int row, int col) { console_move_cursor(row, col); }
void cursor_position(int& row, int& col) { console_get_cursor(row, col); }

void cprint(const char* f, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, f);
    int n = vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    if (n < 0) return;
    // n is the length wanted, not written; unclamped, the view would run past buf.
    if (static_cast<size_t>(n) >= sizeof buf) n = sizeof buf - 1;
    console_write(std::string_view(buf, static_cast<size_t>(n)));
}
