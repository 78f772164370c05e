// The main thread's one wait. Every key read of every dialogue waits here,
// in one poll() on the terminal, the network link's wake-up, the hand pad's
// and the timer of the program's timed work (tracking, then what it changed
// shown on the panel), and each event goes where it belongs: a key to the
// dialogue that reads (the hand pad's buttons are keys too, whatever the
// dialogue), a timer tick to the timed work, a link wake-up to the main
// menu (only its read hears it; elsewhere the link's requests wait for it).
#pragma once

#include <functional>

#include "console/keyboard.h"
#include "platform/wake_up.h"

class EventLoop : public InputWait {
public:
    // timed_work: called when its timer is due; returns the milliseconds
    // until it wants to run again (0: at once, below 0: not until a key).
    // The loop listens to the link's mailbox while it lives.
    explicit EventLoop(std::function<int()> timed_work);
    ~EventLoop() override;
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    int wait_key(int timeout_ms, bool link_wakes) override;

    // The hand pad's keys: asked at every wait, and again when the pad's
    // mailbox wakes the loop; it gives the page's next key, if any.
    using PadTake = std::function<bool(int& key)>;
    void hear_pad(PadTake take) { pad_take_ = std::move(take); }

private:
    // Runs the timed work unless it is running or held; its wait (below 0:
    // none).
    int run_timed_work();
    std::function<int()> work_;
    WakeUp link_wake_;
    WakeUp pad_wake_;
    PadTake pad_take_;
    bool pad_key(int& key);
};

// While one of these is alive the loop runs no timed work (a question about
// the controller must not send it codes while it asks).
struct HoldTimedWork {
    HoldTimedWork();
    ~HoldTimedWork();
    HoldTimedWork(const HoldTimedWork&) = delete;
    HoldTimedWork& operator=(const HoldTimedWork&) = delete;
};
// True while the timed work runs (a question it raised is answered inside
// whatever dialogue is up).
bool timed_work_running();
