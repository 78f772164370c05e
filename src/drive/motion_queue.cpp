#include "drive/motion_queue.h"

#include <deque>

#include "drive/port_link.h"
#include "shell/mount_state.h"
#include "sky/transform.h"

namespace {
std::deque<QueuedCode> g_queue;

void run_one(const QueuedCode& c) {
    send_code(c.code);
    if (c.axis == ALT_AXIS) ms.alt_steps += c.steps;
    if (c.axis == AZ_AXIS && c.steps != 0) {
        ms.az_steps += c.steps;
        if (ms.is_aligned && (ms.az_steps < 0 || ms.az_steps > ms.az_steps_per_rev)) wrap_az_steps();
    }
    if (c.set_flag >= 0) (c.axis == AZ_AXIS ? ms.az_dir_flag : ms.alt_dir_flag) = static_cast<uint8_t>(c.set_flag);
}
}  // namespace

void run_codes(const std::vector<QueuedCode>& codes) {
    for (const QueuedCode& c : codes) run_one(c);
}

void queue_codes(const std::vector<QueuedCode>& codes) { g_queue.insert(g_queue.end(), codes.begin(), codes.end()); }

size_t run_queued(size_t max_codes) {
    for (size_t i = 0; i < max_codes && !g_queue.empty(); ++i) {
        // Taken off first: a code that ends the procedure (the user going
        // offline) is not sent again.
        const QueuedCode c = g_queue.front();
        g_queue.pop_front();
        run_one(c);
    }
    return g_queue.size();
}

size_t queued_codes() { return g_queue.size(); }

void settle_queued_motion() {
    while (!g_queue.empty()) run_queued(g_queue.size());
}

void reset_motion_queue() { g_queue.clear(); }
