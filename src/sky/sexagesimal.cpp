/*
 * Asks for a whole part and minutes until at least one number is read, and returns them as one
 * decimal value.
 */
#include "sky/sexagesimal.h"

#include "shell/keyboard.h"
#include "shell/text_out.h"

double enter_sexagesimal(const char* prompt) {
    cprint("%s", prompt);
    int whole = 0;
    double minutes = 0;
    for (;;) {
        int n = read_int_real(whole, minutes);
        if (n >= 1) {
            if (n == 1) minutes = 0;
            break;
        }
        cprint("%s", prompt);
    }
    double sign = 1;
    double w = whole;
    if (w < 0) {
        sign = -1;
        w = -w;
    }
    // A minus on either part makes the whole value negative: 0 and -30 give -0.5.
    if (minutes < 0) {
        sign = -1;
        minutes = -minutes;
    }
    return sign * (w + minutes * 0.016666666666666666);
}
