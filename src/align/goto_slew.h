// The goto slew: from the counted position to the target in ra_hours and
// dec_deg, with backlash take-up, coarse and fine pulses.
#pragma once

void goto_target();
