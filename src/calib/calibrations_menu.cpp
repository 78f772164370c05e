#include "calib/calibrations_menu.h"

// Not built yet: returns to the main menu.
void calibrations_menu() {}
