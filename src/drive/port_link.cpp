#include "drive/port_link.h"

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/port_io.h"
#include "platform/sound.h"
#include "shell/keyboard.h"
#include "shell/mount_state.h"
#include "shell/screen.h"

namespace {
// One handshake phase: write value until status bit 7 reads want. False when
// the controller gave no answer within the time-out.
bool handshake_phase(uint8_t value, bool want) {
    PortIo& io = port_io();
    const uint16_t data = ms.port_base, status = static_cast<uint16_t>(ms.port_base + 1);
    double start = -1;
    for (unsigned pass = 0;; ++pass) {
        io.write(data, value);
        bool bit = (io.read(status) & 0x80) != 0;
        if (bit == want) return true;
        // The clock is asked only now and then: most answers come at once.
        if ((pass & 63) == 0) {
            double now = system_clock().monotonic_seconds();
            if (start < 0)
                start = now;
            else if (now - start >= HANDSHAKE_TIMEOUT_S)
                return false;
        }
    }
}

void controller_went_silent() {
    ms.port_offline = 1;
    beep_440();
    cprint("\nThe Steplink stopped answering - Vantorix now runs offline (the step counters keep what was "
           "commanded).\nCheck the cable and the hand control's Pan Mode, then restart Vantorix. Hit Enter.");
    wait_return();
}
}  // namespace

void send_code(int code) {
    ms.last_drive_code = code;
    if (ms.port_offline) return;
    if (!handshake_phase(static_cast<uint8_t>(code), true) || !handshake_phase(RELEASE, false))
        controller_went_silent();
}

bool probe_port(uint16_t address) {
    ms.port_base = address;
    cprint("%X", address);
    PortIo& io = port_io();
    for (int i = 0; i < 20000; ++i) io.write(address, static_cast<uint8_t>(ms.pan_size));
    uint8_t first = io.read(static_cast<uint16_t>(address + 1));
    for (int i = 0; i < 20000; ++i) io.write(address, 0);
    uint8_t second = io.read(static_cast<uint16_t>(address + 1));
    return first != second;
}

void find_hand_controller() {
    clear_screen();
    cprint("Searching for Steplink at the following addresses...\n\n");
    std::vector<std::string> problems;
    for (uint16_t address : PORT_ADDRESSES) {
        std::string why = port_io().problem(address);
        if (!why.empty()) problems.push_back(why);
        if (probe_port(address)) return;
    }
    ms.port_offline = 1;
    for (const std::string& why : problems) cprint("\n%s", why.c_str());
    beep_440();
    beep_440();
    cprint("\nNo comm-link to Steplink found at above parallel port addresses - hit Enter.\nVerify hand control is "
           "in Pan Mode, and your parallel port is enabled.\nSee Readme files for port config "
           "settings/enable/access.");
    wait_return();
}
