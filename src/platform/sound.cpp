#include "platform/sound.h"

#include "platform/console.h"

void beep_440() { console().beep(); }
