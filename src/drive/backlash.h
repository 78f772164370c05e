// Direction changes: a reversal of an axis takes up its backlash with
// uncounted pulses in the new direction.
#pragma once

void take_up_backlash();
void send_code_repeat(int code, int count);
