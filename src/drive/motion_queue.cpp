/*
 * Sends controller codes and books their effect on the counters and flags, either at once or from
 * a queue of units. Both ways go through run_one, so the bookkeeping is the same. take_next walks
 * the front unit and removes it after its last code; g_units, g_next and g_count must change
 * together.
 */
#include "drive/motion_queue.h"

#include <deque>

#include "drive/counters.h"
#include "drive/port_link.h"
#include "state/mount_state.h"
#include "sky/transform.h"

namespace {
std::deque<std::vector<QueuedCode>> g_units;
// Above 0 only while the front unit is partly sent, which is how settle_queued_motion knows it
// must be finished.
size_t g_next = 0;     // the next code of the front unit
size_t g_count = 0;    // codes still queued
// Raised in run_one, so codes run directly count too. Folding the azimuth leaves these sums alone.
double g_sent_alt = 0, g_sent_az = 0;

void run_one(const Calibration& cal, Axes& axes, const MountFrame& frame, const QueuedCode& c) {
    send_code(axes, c.code);
    if (c.axis == ALT_AXIS && c.steps != 0) {
        axes.alt_steps += c.steps;
        g_sent_alt += c.steps;
    }
    if (c.axis == AZ_AXIS && c.steps != 0) {
        axes.az_steps += c.steps;
        g_sent_az += c.steps;
        if (frame.is_aligned && (axes.az_steps < 0 || axes.az_steps > cal.az_steps_per_rev)) wrap_az_steps(cal, axes);
    }
    // The flag turns only after the code is sent; -1 leaves it as it was.
    if (c.set_flag >= 0) (c.axis == AZ_AXIS ? axes.az_dir_flag : axes.alt_dir_flag) = static_cast<uint8_t>(c.set_flag);
}

// Takes the next code off the queue: a code that ends the procedure (the
// user going offline) is not sent again.
QueuedCode take_next() {
    // Copied, because pop_front below destroys the unit that holds it.
    const QueuedCode c = g_units.front()[g_next++];
    --g_count;
    if (g_next >= g_units.front().size()) {
        g_units.pop_front();
        g_next = 0;
    }
    return c;
}
}  // namespace

void run_codes(const Calibration& cal, Axes& axes, const MountFrame& frame, const std::vector<QueuedCode>& codes) {
    for (const QueuedCode& c : codes) run_one(cal, axes, frame, c);
}

void queue_unit(const std::vector<QueuedCode>& unit) {
    // An empty unit at the front would leave take_next no code to read.
    if (unit.empty()) return;
    g_units.push_back(unit);
    g_count += unit.size();
}

size_t run_queued(const Calibration& cal, Axes& axes, const MountFrame& frame, size_t max_codes) {
    for (size_t i = 0; i < max_codes && g_count > 0; ++i) run_one(cal, axes, frame, take_next());
    return g_count;
}

size_t queued_codes() { return g_count; }

// With A of a unit A, B, C already sent, B and C go out first; g_next then returns to 0 and ends
// the loop. From the units not begun, only the codes marked always are sent, in queue order.
void settle_queued_motion(const Calibration& cal, Axes& axes, const MountFrame& frame) {
    while (g_next > 0) run_one(cal, axes, frame, take_next());
    std::vector<QueuedCode> kept;
    for (const std::vector<QueuedCode>& unit : g_units)
        for (const QueuedCode& c : unit)
            if (c.always) kept.push_back(c);
    g_units.clear();
    run_codes(cal, axes, frame, kept);
    g_next = 0;
    g_count = 0;
}

void queued_steps_sent(double& alt_steps, double& az_steps) {
    alt_steps = g_sent_alt;
    az_steps = g_sent_az;
}

void reset_motion_queue() {
    g_units.clear();
    g_next = 0;
    g_count = 0;
    g_sent_alt = g_sent_az = 0;
}
