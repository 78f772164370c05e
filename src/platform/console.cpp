/*
 * Forwards the free console functions to the one installed Console, so callers need not pass it
 * around.
 */
#include "platform/console.h"

namespace {
// Not owned: nothing here deletes it, so the object must outlive its use.
Console* g_console = nullptr;


Console& installed() {
    if (!g_console) throw std::logic_error("no console installed");
    return *g_console;
}
}  // namespace

// Null uninstalls: the next console call then throws std::logic_error.
void set_console(Console* c) { g_console = c; }
void console_clear() { installed().clear(); }
void console_move_cursor(int row, int col) { installed().move_cursor(row, col); }
void console_get_cursor(int& row, int& col) { installed().get_cursor(row, col); }
void console_write(std::string_view text) { installed().write(text); }
int console_next_key(int timeout_ms) { return installed().next_key(timeout_ms); }
int console_input_fds(int fds[2]) { return installed().input_fds(fds); }
void console_beep() { installed().beep(); }
void console_flush() { installed().flush(); }
ScreenModel console_save_screen() { return installed().save_screen(); }
void console_restore_screen(const ScreenModel& s) { installed().restore_screen(s); }
