/*
 * Turns a step size into a whole step count per turn and fills the fixed text fields.
 */
#include "state/mount_state.h"

#include <cmath>
#include <climits>
#include <cstring>

int steps_per_rev_for(double dsa) {
    if (!(dsa > 0) || !std::isfinite(dsa)) return 0;
    double n = 360.0 / dsa;
    // Converting a double beyond int's range is undefined.
    if (!(n < static_cast<double>(INT_MAX))) return INT_MAX;
    return static_cast<int>(n);
}

void set_text(char (&field)[TEXT_LEN], const char* text) {
    std::strncpy(field, text ? text : "", TEXT_LEN - 1);
    field[TEXT_LEN - 1] = '\0';
}
