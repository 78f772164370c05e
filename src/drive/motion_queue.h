// Codes for the controller that are sent a few at a time between key reads
// (tracking), with what each does to the counters and direction flags. A
// motion the user starts first sends whatever is still queued, so the
// counters, the flags and the controller agree before it begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct QueuedCode {
    int code;             // a DriveCode
    int axis = -1;        // 0 altitude, 1 azimuth: the counter the code moves
    double steps = 0;     // counted steps it adds to that counter
    int set_flag = -1;    // 0 or 1: the axis's direction flag after the code
};

constexpr int ALT_AXIS = 0;
constexpr int AZ_AXIS = 1;

// Sends the codes now, one after the other.
// Writes: alt_steps, az_steps (az folded as a pan folds it), the direction
// flags, last_drive_code (through send_code).
void run_codes(const std::vector<QueuedCode>& codes);

// Queues codes behind any already queued.
void queue_codes(const std::vector<QueuedCode>& codes);
// Sends at most max_codes of the queue; returns how many are still queued.
size_t run_queued(size_t max_codes);
size_t queued_codes();
// Sends everything still queued (before any other motion).
void settle_queued_motion();
// Forgets the queue without sending it (program start, tests).
void reset_motion_queue();
