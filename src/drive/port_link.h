// The command link to the Steplink hand controller on the parallel port.
#pragma once

#include <cstdint>

#include "state/mount_state.h"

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

// Seconds a handshake phase waits for the controller before asking the
// user what to do: a slow drive may acknowledge a coarse pulse only after
// its motor has turned. Settable (VX54.INI, section "Steplink", key
// HANDSHAKE_TIMEOUT_S) within the limits below.
constexpr double HANDSHAKE_TIMEOUT_DEFAULT_S = 5.0;
constexpr double HANDSHAKE_TIMEOUT_MIN_S = 0.5;
constexpr double HANDSHAKE_TIMEOUT_MAX_S = 60.0;
double handshake_timeout();
// A value outside the limits, or not a number, is not taken: false then.
bool set_handshake_timeout(double seconds);

// Thrown by send_code when the controller stopped answering and the user
// chose to run offline: it ends the procedure that was running, and the
// main loop draws the main menu again. The counters keep what was
// commanded, as they do offline. It is thrown after the answer was read,
// never from inside a key read.
struct ControllerOffline {};

// Who is asked what to do when a handshake phase gets no answer within
// handshake_timeout(): the shell gives one (its question to the user). The
// drive opens no dialogue of its own.
class SilenceHandler {
public:
    virtual ~SilenceHandler() = default;
    // True: try the unanswered phase again. False: run offline.
    virtual bool try_again() = 0;
};
// nullptr: a silent controller puts the program offline at once.
void set_silence_handler(SilenceHandler* handler);

// Records code in last_drive_code and, online, hands it to the controller
// (both handshake phases). When a phase gets no answer in time the silence
// handler is asked: try again repeats that phase (a code the controller
// already took is not sent twice); offline releases the data lines, sets
// port_offline = 1 and throws ControllerOffline.
// Reads: axes.port_offline, port_base. Writes: axes.last_drive_code, port_offline.
void send_code(Axes& axes, int code);
// True when the last code sent never had both phases answered: the
// procedure ended while the user was asked what to do about a silent
// controller, so whether it took the code is not known.
bool last_code_unanswered();
// Whether a controller answers at address.
// Reads: pan_size (the probe's pattern).  Writes: port_base = address.
bool probe_port(Axes& axes, uint16_t address);
// Tries PORT_ADDRESSES in order.
// Writes: port_base (the last tried); port_offline = 1 when none answered.
void find_hand_controller(Axes& axes);
