// Codes for the controller that are sent a few at a time between key reads
// (tracking), with what each does to the counters and direction flags. They
// come in units: a unit that has begun is always finished (a take-up must
// not stop half way), one not begun may be dropped. A motion the user starts
// first settles the queue: the unit under way is finished, the rest dropped,
// so the counters, the flags and the controller agree before it begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "state/mount_state.h"

struct QueuedCode {
    int code;             // a DriveCode
    int axis = -1;        // 0 altitude, 1 azimuth: the counter the code moves
    double steps = 0;     // counted steps it adds to that counter
    int set_flag = -1;    // 0 or 1: the axis's direction flag after the code
    bool always = false;  // sent even when its unit is dropped (a step size put back)
};

constexpr int ALT_AXIS = 0;
constexpr int AZ_AXIS = 1;

// Sends the codes now, one after the other.
// Writes: alt_steps, az_steps (az folded as a pan folds it), the direction
// flags, last_drive_code (through send_code).
void run_codes(const Calibration& cal, Axes& axes, const MountFrame& frame, const std::vector<QueuedCode>& codes);

// Queues one unit behind those already queued.
void queue_unit(const std::vector<QueuedCode>& unit);
// Sends at most max_codes of the queue; returns how many are still queued.
size_t run_queued(const Calibration& cal, Axes& axes, const MountFrame& frame, size_t max_codes);
size_t queued_codes();
// Finishes the unit under way and drops the others (before any other motion).
void settle_queued_motion(const Calibration& cal, Axes& axes, const MountFrame& frame);
// Counted steps the queue has sent in all, per axis, signed.
void queued_steps_sent(double& alt_steps, double& az_steps);
// Forgets the queue without sending it, and the counts (program start, tests).
void reset_motion_queue();
