/*
 * Simulates a two-axis stepper device behind a parallel port. write() only stores the data byte;
 * the work happens in read(), where a status poll may change the acknowledge bit and, as it rises,
 * pass the byte to accept(). That decodes it into a speed, a direction or a pulse, and pulse()
 * moves the motor and drags the output along through the backlash.
 */
#include "platform/steplink_sim.h"

#include <algorithm>

void SteplinkSim::place(Axis& a, double deg, int last_dir) {
    a.output = (deg - a.zero_deg) / a.deg_per_step;
    // Keeps output between motor and motor + backlash. With backlash 10 and output 100 after a
    // negative move, motor is 90, so ten positive steps only take up the slack and the eleventh
    // moves output to 101.
    a.motor = last_dir > 0 ? a.output : a.output - std::max(0.0, a.backlash);
    a.dir = last_dir > 0 ? +1 : -1;
    a.burst = 0;
}

void SteplinkSim::pulse(Axis& a, double steps) {
    a.motor += a.dir * steps;
    // The output moves only where the motor pushes it.
    double slack = std::max(0.0, a.backlash);
    if (a.output < a.motor) a.output = a.motor;
    if (a.output > a.motor + slack) a.output = a.motor + slack;
}

void SteplinkSim::accept(int code) {
    codes.push_back(code);
    ++accepted;
    const int prev = prev_code_;
    prev_code_ = code;
    Axis* axis = nullptr;
    int dir = 0;
    switch (code) {
        case 1: coarse = false; break;
        case 2: coarse = true; break;
        case 3: axis = &az; dir = +1; break;
        case 4: axis = &az; dir = -1; break;
        case 5: axis = &alt; dir = +1; break;
        case 6: axis = &alt; dir = -1; break;
        case 8:
        case 9: {
            Axis& a = code == 8 ? alt : az;
            Axis& other = code == 8 ? az : alt;
            pulse(a, coarse ? 256 : 1);
            // A fine pulse that does not directly follow another 8 or 9 opens a burst: up to seven
            // repeats of the axis's current direction code then count as one step each, making
            // eight in all.
            a.burst = !coarse && prev != 8 && prev != 9 ? 7 : 0;
            other.burst = 0;
            return;
        }
        default: break;
    }
    if (!axis) {
        alt.burst = az.burst = 0;
        return;
    }
    Axis& other = axis == &alt ? az : alt;
    other.burst = 0;
    // Outside a burst, or when the direction differs, the code only sets the direction and moves
    // nothing.
    if (axis->dir == dir && axis->burst > 0) {
        --axis->burst;
        pulse(*axis, 1);
    } else {
        axis->burst = 0;
        axis->dir = dir;
    }
}

void SteplinkSim::write(uint16_t address, uint8_t value) {
    if (address != base_) return;
    ++writes;
    // Writing the same value again does not restart the answer delay.
    if (value != data_) reads_since_change_ = 0;
    data_ = value;
}

uint8_t SteplinkSim::read(uint16_t address) {
    if (address != base_ + 1) return 0xFF;
    ++status_reads;
    if (clock) clock->advance(seconds_per_read);
    const bool answering = !silent && (silent_after_codes < 0 || accepted < silent_after_codes);
    if (answering) {
        bool want = data_ != 0;
        // A code is accepted once, as the acknowledge rises; the data must return to 0, and a read
        // must see that, before another is taken. With answer_after_reads at 2, the third read
        // after a change is the first to show it.
        if (want != acked_ && reads_since_change_ >= answer_after_reads) {
            acked_ = want;
            if (want) accept(data_);
        }
        ++reads_since_change_;
    }
    return static_cast<uint8_t>((acked_ ? 0x80 : 0x00) | 0x07);
}
