#include "console/sexagesimal.h"

#include <cmath>

#include "console/keyboard.h"
#include "console/text_out.h"

double enter_sexagesimal(const char* prompt) {
    cprint("%s", prompt);
    int whole = 0;
    double minutes = 0;
    bool minus = false;
    for (;;) {
        int n = read_int_real(whole, minutes, &minus);
        if (n >= 1) {
            if (n == 1) minutes = 0;
            break;
        }
        cprint("%s", prompt);
    }
    double sign = 1;
    double w = whole;
    // A minus sign on the whole part counts even when that part is 0: a
    // declination of -0,30 lies south of the equator.
    if (w < 0 || minus) {
        sign = -1;
        w = std::fabs(w);
    }
    if (minutes < 0) {
        sign = -1;
        minutes = -minutes;
    }
    return sign * (w + minutes * 0.016666666666666666);
}
