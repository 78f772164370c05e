// The question put to the user when the Steplink stops answering: try again
// or run offline. The drive reports the silence; this answers it.
#pragma once

#include "drive/port_link.h"

class ControllerQuestion : public SilenceHandler {
public:
    // Asks, with the screen put back as it was after R. After O the main
    // menu is drawn again; a question that tracking's tick raised inside
    // another dialogue puts that dialogue's screen back too, and it goes on.
    bool try_again() override;
};
// True once after the user chose to run offline (the main menu then draws
// itself whole); the main menu forgets it each time it is drawn.
bool take_offline_choice();
