// Coordinates typed as whole units and minutes, "H,M" or "D,M".
#pragma once

// Prints the prompt, reads "%d,%f" and returns the decimal value. A line
// holding only a whole number gives that number and 0 minutes; a line that
// does not start with a number shows the prompt again on a new line.
double enter_sexagesimal(const char* prompt);
