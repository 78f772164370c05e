// Manual panning with the cursor keys, and the local nudge of the aligned
// main screen.
#pragma once

// Longest wait for a key in one pass of the pan loop: the display stays live
// while the program sleeps between keys.
constexpr int PAN_POLL_MS = 50;

void pan_loop();
void toggle_pan_size();
void start_pan();
void cursor_key_pan();
void manual_pan();
// The aligned main screen's nudge: for a cursor key's scan code, 20
// uncounted fine pulses on that axis ("Local " on the panel), with the
// take-up on a reversal; any other scan code does nothing.
// Writes: ms.pan_size (1), the direction flags through the take-up.
void local_nudge(int scan);
