#include "align/slew_menu.h"

// Not built yet: returns to the main menu.
void slew_menu() {}
void direct_goto(int) {}
