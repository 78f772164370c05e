// The mailbox between the hand pad's server (the phone's web page, on
// threads of its own) and the main thread. The page's buttons come in as
// key values, read by whatever dialogue is up as it reads the keyboard;
// the main thread tells the page what stands on the console. Plain data:
// it knows nothing of the mount or the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "state/position_feed.h"

// What the console shows now, for the page: which buttons mean something
// there, and the line the cursor stands on.
enum class PadScreen {
    other,            // a dialogue: F1, Enter and Stop
    pan,              // a pan (centring, manual pan, flying align): the directions count, F1 ends, F2 sizes
    main_menu,        // the main menu before an alignment: nothing but Stop
    aligned_menu,     // the aligned main menu: nudges, the goto box, tracking
};

struct PadView {
    PadScreen screen = PadScreen::other;
    std::string prompt;       // the console's row the cursor is on, trimmed
    std::string object;       // the catalog object last asked for
    bool coarse = true;       // the pan's step size
    uint64_t serial = 0;      // grows with every change, for the page's stream
};

// The main thread publishes what the console shows (a change only bumps the
// serial when something differs).
void post_pad_view(const PadView& v);
PadView pad_view();

// Keys the page pressed, oldest first (any thread posts; the main thread
// takes). A repeat of a held direction is posted only when the last one was
// read, so a busy main thread never finds a burst of them afterwards.
// False when the queue is full (the key is dropped and the page told).
bool post_pad_key(int key, bool repeat = false);
// Several keys in one go (a goto's entry and its Enter), all or none.
bool post_pad_keys(const std::vector<int>& keys);
bool take_pad_key(int& key);
bool pad_keys_waiting();
// Called when a key or a note was posted, from the posting thread: wakes
// the main thread's wait. The program sets it where it waits for keys.
void set_pad_key_listener(std::function<void()> listener);

// The page's held directions: each axis with the page that holds it (the
// network link's rule, link/held_motion). The pad's server alone changes it.
void change_pad_motion(const std::function<void(LinkMotion&)>& change);
LinkMotion pad_motion();

// What the page did, for the console's line ("Up", "goto m31", "page 2
// paired"): the newest replaces one not shown yet. The post wakes the main
// thread's wait as a key does.
void post_pad_note(const std::string& text);
bool take_pad_note(std::string& text);

// A question the page puts to the main thread, answered while the aligned
// main menu waits: the search's list for a line typed in the goto box, or
// the goto to one of its rows.
struct PadAsk {
    enum class Kind { find, go } kind = Kind::find;
    std::string text;     // find: the line
    size_t object = 0;    // go: the row's object, as the list named it
    uint64_t serial = 0;  // given by post_pad_ask
};
// One row of the search's list, its texts as the console's list has them.
struct PadFound {
    size_t object = 0;
    std::string name, numbers, type, mag, where;
};
struct PadReply {
    int status = 200;  // as HTTP's: 200 done, 404 no match, 400 not taken, 409 not now
    std::string message;
    std::vector<PadFound> rows;
    size_t more = 0;  // matches beyond the rows
};
// The page's side: one ask at a time (false when one waits already); the
// post wakes the main menu. Then the reply, waited for up to seconds: an
// ask the main thread has not taken by then is withdrawn (false), so it
// never acts later, out of its time.
bool post_pad_ask(PadAsk& ask);
bool wait_pad_reply(uint64_t serial, double seconds, PadReply& reply);
// The main thread's side: the waiting ask, taken; then its reply.
bool take_pad_ask(PadAsk& ask);
void reply_pad_ask(uint64_t serial, const PadReply& reply);

// Pages with a live stream (the console's "Pad:" field), and whether the
// pad's server runs at all.
void set_pad_pages(int n);
int pad_pages();
void set_pad_on(bool on);
bool pad_on();

// Forgets everything (tests).
void reset_pad_feed();
