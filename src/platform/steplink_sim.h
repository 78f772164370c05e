// A simulated Steplink hand controller behind the port interface, for tests
// and simulations. It answers the two-phase handshake on status bit 7
// (optionally only after a number of status reads, or never), records every
// code it accepts, and models each axis: direction, fine or coarse size,
// motor position in steps, gear backlash and the true angle per step.
//
// Motion model:
// - A pulse moves its axis's motor one step in fine size, 256 in coarse size,
//   in the direction last selected for that axis.
// - In fine size, a lone pulse (one that does not directly follow another
//   pulse) starts a fine pan step: up to seven repeats of the same axis's
//   present direction code that follow it directly move one step each, so a
//   fine pan press (pulse, then the direction seven more times) moves 8.
//   Any other code ends the step. Runs of pulses (take-up, nudge, the single
//   steps of a slew) therefore move exactly one step per pulse, and a
//   direction code sent later never moves the motor by itself.
// - The gear output follows the motor only once the slack is taken up: the
//   output lies between motor (slack taken up driving up or clockwise) and
//   motor + backlash (taken up driving down or counter-clockwise). A fresh
//   axis has its slack taken up driving up/clockwise, as the program assumes
//   at start.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/port_io.h"

class SteplinkSim : public PortIo {
public:
    struct Axis {
        int dir = +1;              // +1 up / clockwise, -1 down / counter-clockwise
        double motor = 0;          // motor position in steps
        double output = 0;         // gear output position in motor steps
        double backlash = 0;       // true slack of the gear, in steps
        double deg_per_step = 0.001;
        double zero_deg = 0;       // true angle when output is 0
        int burst = 0;             // fine pan step: direction repeats still to move
        // The true angle the telescope points at on this axis.
        double angle() const { return zero_deg + output * deg_per_step; }
    };

    explicit SteplinkSim(uint16_t base = 0x378) : base_(base) {}

    uint16_t base() const { return base_; }
    int answer_after_reads = 0;  // status reads before each phase answers
    bool silent = false;         // never answers the handshake
    // Stops answering once this many codes have been accepted (-1: never):
    // the acknowledgement of the last one is then never released.
    long silent_after_codes = -1;
    // When set, each status read advances this clock (time-out tests).
    ManualClock* clock = nullptr;
    double seconds_per_read = 0;

    std::vector<int> codes;      // every code accepted, in order
    long accepted = 0;           // codes accepted in all
    long writes = 0, status_reads = 0;
    bool coarse = true;          // present step size (the probe leaves it coarse)
    Axis alt, az;

    // What the program last put on the data lines (0: no code held).
    uint8_t data_lines() const { return data_; }

    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;

    // Puts an axis's telescope at a true angle, its gear slack taken up in
    // the direction the program believes it last moved (+1 or -1).
    static void place(Axis& a, double deg, int last_dir = +1);

private:
    void accept(int code);
    static void pulse(Axis& a, double steps);
    uint16_t base_;
    uint8_t data_ = 0;
    bool acked_ = false;      // status bit 7
    int reads_since_change_ = 0;
    int prev_code_ = 0;       // the code accepted before this one
};
