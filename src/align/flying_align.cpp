#include "align/flying_align.h"

// Not built yet: returns to the main menu.
void flying_align() {}
