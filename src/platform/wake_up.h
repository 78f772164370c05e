// A wake-up another thread gives the main thread's wait: a descriptor that
// reads ready from the first notify until it is taken.
#pragma once

class WakeUp {
public:
    WakeUp();
    ~WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    // Any thread; never blocks, and may be called from a signal handler.
    void notify();
    // True when notify was called since the last take (then forgets it).
    bool take();
    // Ready to read while a notify waits to be taken (for poll); -1 when
    // the system gave none, and then take() is never true.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};
