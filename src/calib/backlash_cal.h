// Backlash of each drive tuned by eye while the axis swings back and forth.
#pragma once

void calibrate_az_backlash();
void calibrate_alt_backlash();
void print_backlash_help();
// Reads a key without waiting: i raises the value, d lowers it (not below
// 0); draws the value. True when the key was Return.
bool backlash_key_step(int& value);
