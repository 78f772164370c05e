// The warning beep (440 Hz for 100 ms on the PC speaker; here the terminal
// bell of the console in use).
#pragma once

void beep_440();
