/*
 * Passes state between threads behind one mutex: one side posts positions and takes requests
 * oldest first, the other reads copies and queues requests. The slewing and goto flags are kept
 * outside the snapshot, so a newly posted position cannot wipe them.
 */
#include "link/position_feed.h"

#include <atomic>

namespace {
std::mutex g_mutex;
PositionSnapshot g_snap;
std::deque<LinkRequest> g_requests;
std::atomic<bool> g_stop{false};
bool g_slewing = false;
bool g_goto_running = false;
}  // namespace

void post_position(const PositionSnapshot& snapshot) {
    PositionSnapshot s = snapshot;
    std::lock_guard<std::mutex> lock(g_mutex);
    s.slewing = g_slewing;
    g_snap = s;
}

void set_slewing(bool on) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_slewing = on;
    g_snap.slewing = on;
}

PositionSnapshot position_snapshot() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_snap;
}

void post_link_request(const LinkRequest& r) {
    // A stop raises its flag before the queue is looked at, so it gets through even when 16
    // requests wait and the queue drops the newcomer.
    if (r.kind == LinkRequest::STOP) g_stop = true;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_requests.size() < 16) g_requests.push_back(r);
}

bool take_link_request(LinkRequest& r) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_requests.empty()) return false;
    r = g_requests.front();
    g_requests.pop_front();
    return true;
}

bool take_stop_request() { return g_stop.exchange(false); }

void set_link_goto_running(bool on) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_goto_running = on;
}

bool link_goto_busy() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_goto_running || g_slewing) return true;
    // A goto still waiting in the queue already counts, before either flag is set.
    for (const LinkRequest& r : g_requests)
        if (r.kind == LinkRequest::GOTO) return true;
    return false;
}

void reset_position_feed() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_snap = PositionSnapshot{};
    g_requests.clear();
    g_slewing = false;
    g_goto_running = false;
    g_stop = false;
}
