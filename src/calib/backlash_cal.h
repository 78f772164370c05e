// Backlash of each drive tuned by eye while the axis swings back and forth.
#pragma once

void calibrate_az_backlash();
void calibrate_alt_backlash();
void print_backlash_help();
// Reads a key without waiting: lower-case i raises the value by one, d
// lowers it unless it is 0; draws the value. True when the key was Return.
bool backlash_key_step(int& value);
