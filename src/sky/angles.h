// Folding angles and times into a range of one period (360 degrees, 24
// hours, a step count per turn), in the manner of ERFA's eraAnp and
// eraAnpm. Each caller names its own range and keeps its own ends: where a
// fold takes an exact boundary value matters to the figures shown.
#pragma once

#include <cmath>
#include <limits>

// A range end that is never passed: for folds that only ever add, or only
// ever take away, one period.
constexpr double NO_BOUND = std::numeric_limits<double>::infinity();

// Which end of a full fold's range is kept.
enum class Upper {
    OUT,  // [low, low + period): the upper end folds to the lower
    IN,   // (low, low + period]: the lower end folds to the upper
};

// Any value into the range of one period starting at low (low between
// -period and 0): fmod first, then at most one period either way. NaN and
// infinities give NaN.
inline double fold(double v, double period, double low, Upper upper) {
    double w = std::fmod(v, period);
    const double high = low + period;
    if (upper == Upper::IN) {
        if (w > high) w -= period;
        if (w <= low) w += period;
    } else {
        if (w >= high) w -= period;
        if (w < low) w += period;
    }
    return w;
}

// At most one period added below low, and at most one taken above high,
// both ends kept: for values known to lie within a period of [low, high].
// A value further out stays outside.
inline double wrap_once(double v, double period, double low, double high) {
    if (v < low) v += period;
    if (v > high) v -= period;
    return v;
}

// Whole periods added or taken one at a time until the value lies in
// [low, high], both ends kept. The caller keeps far-out and infinite values
// away: the loop runs once per period.
inline double wrap_loop(double v, double period, double low, double high) {
    while (v < low) v += period;
    while (v > high) v -= period;
    return v;
}
