// A screen or transcript with its runs of blanks and line ends as one
// blank, so that a message broken over rows reads as one line.
#pragma once

#include <string>

inline std::string squeeze_blanks(const std::string& t) {
    std::string out;
    for (char ch : t) {
        const bool blank = ch == ' ' || ch == '\n';
        if (blank && !out.empty() && out.back() == ' ') continue;
        out.push_back(blank ? ' ' : ch);
    }
    return out;
}
