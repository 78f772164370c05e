#include "platform/steplink_sim.h"

void SteplinkSim::place(Axis& a, double deg, int last_dir) {
    a.output = (deg - a.zero_deg) / a.deg_per_step;
    a.motor = a.output + (last_dir > 0 ? a.backlash / 2 : -a.backlash / 2);
    a.dir = last_dir;
    a.burst = 0;
}

void SteplinkSim::pulse(Axis& a, double steps) {
    a.motor += a.dir * steps;
    // The output follows the motor only once the slack is taken up.
    double half = a.backlash / 2;
    if (a.motor > a.output + half) a.output = a.motor - half;
    if (a.motor < a.output - half) a.output = a.motor + half;
}

void SteplinkSim::accept(int code) {
    codes.push_back(code);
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
            pulse(alt, coarse ? 256 : 1);
            alt.burst = coarse ? 0 : 7;
            az.burst = 0;
            return;
        case 9:
            pulse(az, coarse ? 256 : 1);
            az.burst = coarse ? 0 : 7;
            alt.burst = 0;
            return;
        default: break;
    }
    if (axis) {
        Axis& other = axis == &alt ? az : alt;
        other.burst = 0;
        if (axis->dir == dir && axis->burst > 0) {
            // In fine size the direction codes that follow a pulse keep the
            // motor stepping: a fine pan press is one pulse and seven repeats.
            --axis->burst;
            pulse(*axis, 1);
        } else {
            axis->burst = 0;
            axis->dir = dir;
        }
        return;
    }
    alt.burst = az.burst = 0;
}

void SteplinkSim::write(uint16_t address, uint8_t value) {
    if (address != base_) return;
    ++writes;
    if (value != data_) reads_since_change_ = 0;
    data_ = value;
}

uint8_t SteplinkSim::read(uint16_t address) {
    if (address != base_ + 1) return 0xFF;
    ++status_reads;
    if (clock) clock->advance(seconds_per_read);
    if (!silent) {
        bool want = data_ != 0;
        if (want != acked_ && reads_since_change_ >= answer_after_reads) {
            acked_ = want;
            if (want) accept(data_);
        }
        ++reads_since_change_;
    }
    return static_cast<uint8_t>((acked_ ? 0x80 : 0x00) | 0x07);
}
