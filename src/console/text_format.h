// printf-style formatting into a std::string (short texts: panel fields,
// protocol replies).
#pragma once

#include <string>
#include <vector>

std::string format_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A text cut into lines of at most width characters, at blanks where it
// can be (a word longer than a line is cut where it must).
std::vector<std::string> wrap_words(const std::string& text, size_t width);

// The lines of a text file's contents, without their line ends ("\n" or
// "\r\n"); a last line end makes no empty line after it. With bom, a UTF-8
// byte order mark at the start of the first line is dropped (files written
// by editors that add one).
std::vector<std::string> text_lines(const std::string& text, bool bom);

// A field of the user's file quoted in a problem: in single quotes, at most
// width characters (then "..."), anything not printable ASCII as '?'.
std::string quoted_field(const std::string& s, size_t width);
