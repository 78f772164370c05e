/*
 * Formats through a fixed 256-byte buffer, so longer text is cut to 255 characters and a
 * formatting error gives an empty string.
 */
#include "shell/text_format.h"

#include <cstdarg>
#include <cstdio>

std::string format_text(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return {};
    return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}
