// The text-output primitives every procedure prints through, beneath the
// panels: code that only prints needs no panel.
#pragma once

void clear_screen();
// How many times the screen was cleared since start: a screen's frame (the
// panel) stands only until the next clear, so its owner compares counts.
unsigned long screen_clears();
// A screen saved before count clears was put back whole: its frame
// stands again (a question shown over it and taken away).
void screen_put_back(unsigned long count);
// Puts everything printed so far on the terminal now (before a long
// operation that reads no key).
void flush_screen();
void move_cursor(int row, int col);
void cursor_position(int& row, int& col);
// printf-style text at the cursor (C locale numbers).
void cprint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
