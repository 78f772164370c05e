// Runs a slew request (three goto passes) and, after a long slew, offers
// the recentring that refines both degrees-per-step factors.
#pragma once

void flying_align();
