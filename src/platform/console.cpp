#include "platform/console.h"

namespace {
Console* g_console = nullptr;
}

Console& console() {
    if (!g_console) throw std::logic_error("no console installed");
    return *g_console;
}

void set_console(Console* c) { g_console = c; }
