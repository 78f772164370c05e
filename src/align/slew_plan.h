// The plan of a slew, worked out before anything is sent: for each axis the
// steps to move, whether it turns round, and the pulses that make the move.
// A pure function of its inputs, for the goto and for small repeated moves.
#pragma once

// Where the mount stands and what it knows of itself.
struct SlewStart {
    double alt_steps, az_steps;  // the counters
    bool alt_up, az_cw;          // the directions the axes last moved (their flags)
    double DSAL, DSA;            // degrees per step, positive
    int az_steps_per_rev;        // for folding the azimuth counter
    // The cord-wrap guard (off when cord_guard is false): the azimuth
    // counted without folds (az_steps + az_folded_steps) and the range it
    // is kept in, in the same steps.
    bool cord_guard = false;
    double az_unfolded = 0, cord_low = 0, cord_high = 0;
};

struct AxisPlan {
    bool moves;           // false: left alone (no move, or a reversal inside the dead band)
    bool reverses;        // the axis turns round: direction code and backlash take-up first
    int direction_code;   // ALT_UP / ALT_DOWN or AZ_CW / AZ_CCW for the move's sense
    double steps;         // signed steps; the pulses add up to |steps| rounded up
    double counter_after; // the counter at the target: whole, azimuth folded
    long coarse_pulses;   // 256-step pulses
    long fine_pulses;     // single steps after them
};

struct SlewPlan {
    double target_alt_deg;  // at most 90
    double target_az_deg;   // 0..360
    bool refused;           // a move of more than 2^31 - 1 steps: a broken calibration
    bool coarse;            // COARSE first (either axis moves 256 steps or more), FINE after
    AxisPlan alt, az;
};

// Steps in one coarse pulse.
constexpr double COARSE_STEPS = 256;

// The azimuth goes the short way round (exactly 180 degrees clockwise);
// with the cord-wrap guard, a short way that would end beyond its range
// goes the other way round instead (when both would, the one that ends
// nearer the range).
// Dead bands: a reversal of less than 0.01 degree in azimuth or 8 steps in
// altitude is not made. Target altitude above 90 is taken as 90; azimuth
// folded into 0..360. Inputs finite, scales positive.
SlewPlan plan_slew(double target_alt_deg, double target_az_deg, const SlewStart& at);
