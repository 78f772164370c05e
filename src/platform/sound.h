// The warning beep: 440 Hz for 100 ms. The user is often at the eyepiece,
// not at the screen, so it is a real tone on the sound card where there is
// one, and the terminal bell where there is not.
#pragma once

enum class BeepMode {
    tone,  // the tone through ALSA's default device; the bell if none opens
    bell,  // the terminal bell of the console in use
    off,   // silence
};

// The program sets the mode from its settings at start; until then (and in
// tests that set nothing) the beep is the terminal bell.
void set_beep_mode(BeepMode mode);
BeepMode beep_mode();

// Returns at once: the tone plays on a thread of its own. Beeps called in a
// row play one after another, with a pause between them.
void beep_440();

// Waits until the tones asked for have played, and lets the sound device
// go (tests, and the end of the program).
void finish_beeps();
