// The mailbox between the main program and the network link's thread: the
// position the link reports, and the requests the link passes back. A plain
// mailbox: it knows nothing of the mount; the main thread fills it
// (sky/live_position) and is the only writer of the snapshot.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

struct PositionSnapshot {
    bool aligned = false;
    double latitude_deg = 0;
    double alt_deg = 0;  // where the counters say the telescope points
    double az_deg = 0;
    double lst_hours = 0;      // the sidereal clock when published...
    double boot_seconds = 0;   // ...at this boot time (counts a suspend)
    double lst_rate = 1.0;     // sidereal seconds per boot-clock second
    bool tracking = false;
    bool slewing = false;
};

// Replaces the snapshot (its slewing flag is kept as set_slewing left it).
void post_position(const PositionSnapshot& s);
void set_slewing(bool on);
PositionSnapshot position_snapshot();

// Requests from the link to the main program. GOTO and SYNC carry a
// position; TRACKING turns tracking on or off. MOVE (a direction 'n', 's',
// 'e' or 'w' started or stopped) and RATE (coarse or fine steps) are the
// arrow buttons: the link keeps them as the held motion below rather than
// queueing them.
struct LinkRequest {
    // REFUSED_NEAR_SUN: a goto the link refused within the Sun's circle,
    // told at the telescope.
    enum Kind { GOTO, STOP, SYNC, TRACKING, MOVE, RATE, REFUSED_NEAR_SUN } kind;
    double ra_hours = 0;   // J2000
    double dec_deg = 0;
    char direction = 0;    // MOVE
    bool on = false;       // TRACKING: on; MOVE: started; RATE: coarse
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
// The arrow buttons held now: which way each axis turns (+1, -1 or 0;
// altitude up is +1, azimuth +1 is the way the pan's Right key turns it)
// and the step size. The link sets it; the main program moves the
// telescope while it holds and may stop it (Esc).
struct LinkMotion {
    int alt = 0, az = 0;
    bool coarse = true;
    // The link's client that set each axis turning (0: none, and always
    // 0 while the axis stands): its going or its silence stops that axis.
    // The link's own numbers; the main program does not read them.
    uint64_t alt_owner = 0, az_owner = 0;
    bool moving() const { return alt != 0 || az != 0; }
};
void set_link_motion(const LinkMotion& m);
LinkMotion link_motion();
// Changes the motion in one step under the mailbox's lock, so that a stop
// the main program makes meanwhile (Esc) is never written over by a motion
// read before it. The change must not call back into the mailbox.
void change_link_motion(const std::function<void(LinkMotion&)>& change);
// Ends the motion (both axes, and who held them), keeping the step size.
void stop_link_motion();
// Whether the main program takes the arrow buttons now (the main menu and
// the manual pan); while it does not, a motion asked for is dropped.
void set_link_pan_open(bool open);
bool link_pan_open();

// Called (on the main thread) when a slew has ended, so that the link can
// tell its clients the new position at once. The server sets it.
void set_slew_end_listener(std::function<void()> listener);

// Called (on the posting thread, outside the mailbox's lock) when the link
// has something for the main menu: a request posted, the held motion
// changed, a client come or gone. The main thread's wait sets it, so that
// the menu is woken rather than looking now and then. It must not block.
void set_main_wake_listener(std::function<void()> listener);
// Calls that listener (the link server, when its clients change).
void wake_main_thread();

// Forgets the snapshot, the queue and the flags (tests).
void reset_position_feed();
