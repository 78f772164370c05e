#include "console/numbers.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>

// Optional sign and digits at s[i]; clamps to the int range.
bool scan_int(std::string_view s, size_t& i, int& out) {
    size_t j = i;
    bool neg = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) neg = s[j++] == '-';
    size_t digits = j;
    long long v = 0;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
        if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (s[j] - '0');
        ++j;
    }
    if (j == digits) return false;
    if (neg) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    out = static_cast<int>(v);
    i = j;
    return true;
}

// A decimal real at s[i], in the C locale whatever the user's locale. Text
// that names no finite number ("inf", "nan") does not match; a value beyond
// the double range is held at the largest finite value.
bool scan_real(std::string_view s, size_t& i, double& out) {
    size_t j = i;
    bool neg = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) neg = s[j++] == '-';
    if (j >= s.size() || !(std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) return false;
    double v = 0;
    auto [ptr, ec] = std::from_chars(s.data() + j, s.data() + s.size(), v, std::chars_format::general);
    if (ptr == s.data() + j) return false;
    if (ec == std::errc::result_out_of_range) {
        // Either too large or too small: tell them apart by the exponent sign.
        std::string_view num(s.data() + j, static_cast<size_t>(ptr - (s.data() + j)));
        size_t e = num.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < num.size() && num[e + 1] == '-';
        v = tiny ? 0.0 : DBL_MAX;
    }
    if (!std::isfinite(v)) return false;
    out = neg ? -v : v;
    i = static_cast<size_t>(ptr - s.data());
    return true;
}

bool whole_real(std::string_view s, double& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    if (s[0] == '+') ++b;
    auto [end, ec] = std::from_chars(b, s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}
