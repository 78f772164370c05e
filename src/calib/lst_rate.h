// The rate trim of the sidereal clock, in seconds per hour.
#pragma once

void lst_rate_correction();
