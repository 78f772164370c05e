/*
 * Independent string helpers for screen fields and file contents; they share no state. One formats
 * through a fixed buffer, and the others wrap, split or quote text by scanning it once from the
 * front.
 */
#include "console/text_format.h"

#include <cstdarg>
#include <cstdio>

std::string format_text(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return {};
    // vsnprintf returns the length the whole text needs, so a 300-character result is cut to the
    // 255 that fit.
    return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

std::vector<std::string> wrap_words(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    if (width == 0) return lines;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        size_t end = i + width;
        if (end >= text.size()) {
            lines.push_back(text.substr(i));
            break;
        }
        // The search starts at the character just past the line, so a word that fills the width
        // exactly stays whole: "hello world" at width 5 gives "hello" and "world".
        size_t cut = text.rfind(' ', end);
        if (cut == std::string::npos || cut <= i) cut = end;  // one long word
        lines.push_back(text.substr(i, cut - i));
        i = cut;
    }
    return lines;
}

std::vector<std::string> text_lines(const std::string& text, bool bom) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        // The mark goes before the empty-line test.
        if (bom && lines.empty() && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string quoted_field(const std::string& s, size_t width) {
    std::string out = "'";
    for (size_t i = 0; i < s.size() && i < width; ++i) out += (s[i] >= 32 && s[i] < 127) ? s[i] : '?';
    if (s.size() > width) out += "...";
    return out + "'";
}
