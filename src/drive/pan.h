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
void local_nudge();
