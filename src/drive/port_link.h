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

void send_code(int code);
bool probe_port(uint16_t address);
void find_hand_controller();
