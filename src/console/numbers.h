// Number scanning in the C locale, shared by the number entries and the
// file readers. Each scans at s[i] (no blanks skipped), and on success moves
// i past what it read.
#pragma once

#include <cstddef>
#include <string_view>

// Optional sign and digits; held within the int range.
bool scan_int(std::string_view s, size_t& i, int& out);
// A decimal real. Text that names no finite number ("inf", "nan") does not
// match; a value beyond the double range is held at the largest finite one.
bool scan_real(std::string_view s, size_t& i, double& out);
// A whole field as a decimal real (an optional '+' or '-', then what
// std::from_chars reads): false for anything else, or a value not finite
// or beyond the double range.
bool whole_real(std::string_view s, double& out);
