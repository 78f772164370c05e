// Fuzzes the number entries and the sexagesimal entry with arbitrary typed
// keys: every read must end in a value or an end of input, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/virtual_console.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "console/sexagesimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    int i = 0, w = 0;
    double f = 0, m = 0;
    parse_int(text, i);
    parse_real(text, f);
    parse_int_real(text, w, m);

    VirtualConsole con;
    ManualClock clock;
    con.clock = &clock;
    set_console(&con);
    reset_keyboard();
    for (unsigned char c : text) con.key(c == '\n' ? 13 : c);
    con.end_input();
    try {
        switch (size % 4) {
            case 0: read_int(i); break;
            case 1: read_real(f); break;
            case 2: read_int_real(w, m); break;
            default: enter_sexagesimal("Enter Ra (H,M):"); break;
        }
        read_text(27, "/");
    } catch (const InputEnded&) {
    }
    set_console(nullptr);
    return 0;
}
