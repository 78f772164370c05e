#include "shell/event_loop.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

#include "drive/port_link.h"
#include "platform/console.h"
#include "state/pad_feed.h"
#include "state/position_feed.h"

namespace {
int g_holds = 0;        // HoldTimedWork alive
bool g_running = false;  // the timed work runs now

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The shorter of two waits, below 0 meaning none.
int shorter(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

// The longest single poll: a terminal resize is delivered as a signal that
// curses turns into a key only at its next read, and one that falls
// between that read and the poll would otherwise wait for the next event.
constexpr int MOST_POLL_MS = 250;
}  // namespace

EventLoop::EventLoop(std::function<int()> timed_work) : work_(std::move(timed_work)) {
    WakeUp* wake = &link_wake_;
    set_main_wake_listener([wake] { wake->notify(); });
    WakeUp* pad = &pad_wake_;
    set_pad_key_listener([pad] { pad->notify(); });
}

EventLoop::~EventLoop() {
    set_main_wake_listener(nullptr);
    set_pad_key_listener(nullptr);
}

int EventLoop::run_timed_work() {
    if (!work_ || g_running || g_holds > 0) return -1;
    g_running = true;
    struct Leave {
        ~Leave() { g_running = false; }
    } leave;
    try {
        return work_();
    } catch (const ControllerOffline&) {
        // The user chose to run offline at the question a tick raised: the
        // tick ends here, and the dialogue that reads goes on (the main
        // menu is drawn again, with "Offline").
        return 0;
    }
}

bool EventLoop::pad_key(int& key) {
    pad_wake_.take();
    return pad_take_ && pad_take_(key);
}

int EventLoop::wait_key(int timeout_ms, bool link_wakes) {
    const int wait = shorter(timeout_ms, run_timed_work());
    if (link_wakes && link_wake_.take()) return NO_KEY;
    // A key from the hand pad's page (which is also told what the console
    // shows now).
    int key;
    if (pad_key(key)) return key;
    int fds[2];
    const int n = console_input_fds(fds);
    // A console that only waits by itself (the virtual one of the tests):
    // the link's wake-up is looked at before its wait.
    if (n == 0) return console_next_key(wait);

    struct pollfd p[4];
    for (int i = 0; i < n; ++i) p[i] = {fds[i], POLLIN, 0};
    int np = n;
    const int pad_at = pad_wake_.fd() >= 0 ? np : -1;
    if (pad_at >= 0) p[np++] = {pad_wake_.fd(), POLLIN, 0};
    const int link_at = link_wakes && link_wake_.fd() >= 0 ? np : -1;
    if (link_at >= 0) p[np++] = {link_wake_.fd(), POLLIN, 0};
    const long long end = wait < 0 ? -1 : now_ms() + wait;
    for (;;) {
        // What the terminal holds already, or what made it ready.
        const int k = console_next_key(0);
        if (k != NO_KEY) return k;
        int slice = MOST_POLL_MS;
        if (end >= 0) {
            const long long left = end - now_ms();
            if (left <= 0) return NO_KEY;
            if (left < slice) slice = static_cast<int>(left);
        }
        const int got = poll(p, static_cast<nfds_t>(np), slice);
        if (got < 0 && errno != EINTR) throw InputEnded();
        if (got > 0 && pad_at >= 0 && (p[pad_at].revents & POLLIN) && pad_key(key)) return key;
        if (got > 0 && link_at >= 0 && (p[link_at].revents & POLLIN)) {
            link_wake_.take();
            return NO_KEY;
        }
    }
}

HoldTimedWork::HoldTimedWork() { ++g_holds; }
HoldTimedWork::~HoldTimedWork() { --g_holds; }

bool timed_work_running() { return g_running; }
