// The mailbox between the main program and the network link's thread: the
// position the link reports, and the requests the link passes back. A plain
// mailbox: it knows nothing of the mount; the main thread fills it
// (sky/live_position) and is the only writer of the snapshot.
#pragma once

#include <deque>
#include <mutex>

struct PositionSnapshot {
    bool aligned = false;
    double latitude_deg = 0;
    double alt_deg = 0;  // where the counters say the telescope points
    double az_deg = 0;
    double lst_hours = 0;      // the sidereal clock when published...
    double boot_seconds = 0;   // ...at this boot time (counts a suspend)
    double lst_rate = 1.0;     // sidereal seconds per boot-clock second
    bool slewing = false;
};

// Replaces the snapshot (its slewing flag is kept as set_slewing left it).
void post_position(const PositionSnapshot& s);
void set_slewing(bool on);
PositionSnapshot position_snapshot();

// Requests from the link to the main program.
struct LinkRequest {
    enum Kind { GOTO, STOP, SYNC } kind;
    double ra_hours = 0;   // J2000
    double dec_deg = 0;
};
void post_link_request(const LinkRequest& r);
// Takes the oldest request, if any.
bool take_link_request(LinkRequest& r);
// A stop was asked for since the last call (cleared by the call).
bool take_stop_request();

// A goto taken from the link is running (set by the main program from the
// moment it takes the goto until the main menu shows again).
void set_link_goto_running(bool on);
// A goto from the link is queued or running, or a slew is under way.
bool link_goto_busy();
// Forgets the snapshot, the queue and the flags (tests).
void reset_position_feed();
