// Runs a slew request (three goto passes) and, after a long slew, offers
// the recentring that refines both degrees-per-step factors. Each factor
// compares the steps from the start to where the target stands when the
// user presses F1 (the sky moves on during the seconds of the pan) with the
// steps the slew and the user moved.
#pragma once

void flying_align();
