// The command link to the Steplink hand controller on the parallel port.
#pragma once

#include <cstdint>

enum DriveCode {
    RELEASE = 0,
    FINE = 1,
    COARSE = 2,
    AZ_CW = 3,
    AZ_CCW = 4,
    ALT_UP = 5,
    ALT_DOWN = 6,
    ALT_PULSE = 8,
    AZ_PULSE = 9,
};

// The five addresses searched at start-up, in order.
constexpr uint16_t PORT_ADDRESSES[5] = {0x378, 0x3BC, 0xFCD8, 0xFCE8, 0xFEF0};

// Seconds a handshake phase waits for the controller before giving up.
constexpr double HANDSHAKE_TIMEOUT_S = 2.0;

// Sends one code with the handshake; a controller that stops answering is
// reported once and the program runs offline from then on.
// Reads: port_base, port_offline.  Writes: last_drive_code (= code, offline
// too); port_offline = 1 when the controller went silent.
void send_code(int code);
// Whether a controller answers at address.
// Reads: pan_size (the probe's pattern).  Writes: port_base = address.
bool probe_port(uint16_t address);
// Tries PORT_ADDRESSES in order.
// Writes: port_base (the last tried); port_offline = 1 when none answered.
void find_hand_controller();
