// printf-style formatting into a std::string (short texts: panel fields,
// protocol replies).
#pragma once

#include <string>
#include <vector>

std::string format_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A text cut into lines of at most width characters, at blanks where it
// can be (a word longer than a line is cut where it must).
std::vector<std::string> wrap_words(const std::string& text, size_t width);
