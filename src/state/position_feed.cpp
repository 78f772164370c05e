/*
 * Keeps the published position, a short queue of requests and the held motion under one mutex,
 * with the stop and pan flags as atomics. What the link posts is stored first, and the main thread
 * is woken only after the lock is released. A held direction lasts only while the pan is open, and
 * the end of a slew calls a listener of its own.
 */
#include "state/position_feed.h"

#include <atomic>

namespace {
std::mutex g_mutex;
PositionSnapshot g_snap;
std::deque<LinkRequest> g_requests;
std::atomic<bool> g_stop{false};
bool g_slewing = false;
bool g_goto_running = false;
LinkMotion g_motion;
std::atomic<bool> g_pan_open{false};
std::function<void()> g_slew_end;
std::function<void()> g_main_wake;  // under g_mutex

// Both axes stand, and nobody holds them (under g_mutex).
void stand_still() {
    g_motion.alt = g_motion.az = 0;
    g_motion.alt_owner = g_motion.az_owner = 0;
}
}  // namespace

void post_position(const PositionSnapshot& snapshot) {
    PositionSnapshot s = snapshot;
    std::lock_guard<std::mutex> lock(g_mutex);
    s.slewing = g_slewing;
    g_snap = s;
}

void set_slewing(bool on) {
    std::function<void()> tell;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Only the change from on to off tells the listener; switching off twice calls it once.
        if (g_slewing && !on) tell = g_slew_end;
        g_slewing = on;
        g_snap.slewing = on;
    }
    if (tell) tell();
}

void set_link_motion(const LinkMotion& m) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_motion = m;
        // Checked after the store, so the step size is kept even when the directions are dropped.
        if (!g_pan_open) stand_still();
    }
    wake_main_thread();
}

void change_link_motion(const std::function<void(LinkMotion&)>& change) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        change(g_motion);
        if (!g_pan_open) stand_still();
    }
    wake_main_thread();
}

LinkMotion link_motion() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_motion;
}

void stop_link_motion() {
    std::lock_guard<std::mutex> lock(g_mutex);
    stand_still();
}

void set_link_pan_open(bool open) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pan_open = open;
    // Under the same lock as the flag, so no motion can slip in between closing the pan and
    // standing still.
    if (!open) stand_still();
}

bool link_pan_open() { return g_pan_open; }

void set_slew_end_listener(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_slew_end = std::move(listener);
}

PositionSnapshot position_snapshot() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_snap;
}

void post_link_request(const LinkRequest& r) {
    // Set apart from the queue, so a stop gets through even when 16 requests wait and the next is
    // dropped. Taking the flag leaves the queued STOP in place, and the other way round.
    if (r.kind == LinkRequest::STOP) g_stop = true;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_requests.size() < 16) g_requests.push_back(r);
    }
    wake_main_thread();
}

void set_main_wake_listener(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_main_wake = std::move(listener);
}

void wake_main_thread() {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Callers must not hold g_mutex here: it is not recursive, and this locks it again.
        wake = g_main_wake;
    }
    if (wake) wake();
}

bool take_link_request(LinkRequest& r) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_requests.empty()) return false;
    r = g_requests.front();
    g_requests.pop_front();
    return true;
}

// Reads and clears in one step, so a stop posted meanwhile is not lost.
bool take_stop_request() { return g_stop.exchange(false); }

void set_link_goto_running(bool on) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_goto_running = on;
}

bool link_goto_busy() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_goto_running || g_slewing) return true;
    for (const LinkRequest& r : g_requests)
        if (r.kind == LinkRequest::GOTO) return true;
    return false;
}

void reset_position_feed() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The two listeners stay set.
    g_snap = PositionSnapshot{};
    g_requests.clear();
    g_slewing = false;
    g_goto_running = false;
    g_stop = false;
    g_motion = LinkMotion{};
    g_pan_open = false;
}
