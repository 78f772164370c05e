// Who holds the planetarium's arrow buttons. Several clients may press
// them at once; each axis's motion belongs to the client that last set it
// turning, so that a client that goes or falls silent stops exactly the
// axes it set moving, whoever pressed anything since. Pure: the server
// applies these to the mailbox's motion under its lock.
#pragma once

#include <cstdint>

#include "state/position_feed.h"

// Client `client` pressed (pressed) or let go the arrow button of a
// direction: 'n' up, 's' down, 'w' the azimuth as the pan's Right key
// turns it, 'e' as Left.
// A press turns the axis that way and makes it the client's, also when
// another client held it (in either direction): the last to press holds.
// A let-go stops the axis when it turns that way, whoever holds it (any
// client may stop any motion, as with ':Q#'); a let-go of the other way
// leaves it turning, and its holder with it.
void press_arrow(LinkMotion& m, uint64_t client, char direction, bool pressed);
// The client has gone or fallen silent: the axes it holds stop; an axis
// another client holds turns on.
void release_client(LinkMotion& m, uint64_t client);
