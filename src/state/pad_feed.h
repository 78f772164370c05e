// The mailbox between the hand pad's server (the phone's web page, on
// threads of its own) and the main thread. The page's buttons come in as
// key values, read by whatever dialogue is up as it reads the keyboard;
// the main thread tells the page what stands on the console. Plain data:
// it knows nothing of the mount or the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
bool take_pad_key(int& key);
bool pad_keys_waiting();
// Called when a key was posted, from the posting thread: wakes the main
// thread's wait. The program sets it where it waits for keys.
void set_pad_key_listener(std::function<void()> listener);

// The page's held directions: each axis with the page that holds it (the
// network link's rule, link/held_motion). The pad's server alone changes it.
void change_pad_motion(const std::function<void(LinkMotion&)>& change);
LinkMotion pad_motion();

// Pages with a live stream (the console's "Pad:" field), and whether the
// pad's server runs at all.
void set_pad_pages(int n);
int pad_pages();
void set_pad_on(bool on);
bool pad_on();

// Forgets everything (tests).
void reset_pad_feed();
