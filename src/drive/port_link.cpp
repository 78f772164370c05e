#include "drive/port_link.h"

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/port_io.h"
#include "platform/sound.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "console/text_out.h"

namespace {
double g_timeout = HANDSHAKE_TIMEOUT_DEFAULT_S;
bool g_unanswered = false;  // the last code sent was not answered in both phases

// Gives up a handshake phase once the time limit has passed on the
// program's clock, or on the machine's own steady clock should the program's
// clock stand still (a test clock nobody advances): never a hang.
class PhaseDeadline {
public:
    bool passed() {
        const double now = clock_monotonic_seconds();
        const double real_now = steady_seconds();
        if (!started_) {
            started_ = true;
            start_ = now;
            real_start_ = real_now;
            return false;
        }
        return now - start_ >= g_timeout || real_now - real_start_ >= g_timeout;
    }

private:
    bool started_ = false;
    double start_ = 0;
    double real_start_ = 0;
};

// One handshake phase: write value and read the status until bit 7 reads
// want. False when the controller gave no answer in time.
bool handshake_phase(const Axes& axes, uint8_t value, bool want) {
    const uint16_t data = axes.port_base, status = static_cast<uint16_t>(axes.port_base + 1);
    PhaseDeadline deadline;
    for (unsigned pass = 0;; ++pass) {
        port_write(data, value);
        if (((port_read(status) & 0x80) != 0) == want) return true;
        // The clocks are asked only now and then: most answers come at once.
        if ((pass & 63) == 0 && deadline.passed()) return false;
    }
}

SilenceHandler* g_handler = nullptr;

// The controller stopped acknowledging: the handler chooses between trying
// again and going offline. Going offline releases the data lines and ends
// the procedure.
void after_silence(Axes& axes) {
    if (g_handler && g_handler->try_again()) return;
    port_write(axes.port_base, RELEASE);  // leave no code on the data lines
    axes.port_offline = 1;
    g_unanswered = false;  // offline, the counters keep what was commanded
    throw ControllerOffline{};
}
}  // namespace

void set_silence_handler(SilenceHandler* handler) { g_handler = handler; }

double handshake_timeout() { return g_timeout; }

bool set_handshake_timeout(double seconds) {
    if (!(seconds >= HANDSHAKE_TIMEOUT_MIN_S && seconds <= HANDSHAKE_TIMEOUT_MAX_S)) return false;
    g_timeout = seconds;
    return true;
}

void send_code(Axes& axes, int code) {
    axes.last_drive_code = code;
    g_unanswered = false;
    if (axes.port_offline) return;
    // Until both phases are answered: a procedure that ends while the user
    // is asked (the program told to end) leaves it set.
    g_unanswered = true;
    // A retry repeats only the phase that went unanswered: once the
    // controller has taken the code, only its release is awaited again.
    while (!handshake_phase(axes, static_cast<uint8_t>(code), true)) after_silence(axes);
    while (!handshake_phase(axes, RELEASE, false)) after_silence(axes);
    g_unanswered = false;
}

bool last_code_unanswered() { return g_unanswered; }

bool probe_port(Axes& axes, uint16_t address) {
    axes.port_base = address;
    cprint("%X", address);
    for (int i = 0; i < 20000; ++i) port_write(address, static_cast<uint8_t>(axes.pan_size));
    uint8_t first = port_read(static_cast<uint16_t>(address + 1));
    for (int i = 0; i < 20000; ++i) port_write(address, 0);
    uint8_t second = port_read(static_cast<uint16_t>(address + 1));
    return first != second;
}

void find_hand_controller(Axes& axes) {
    clear_screen();
    cprint("Searching for Steplink at the following addresses...\n\n");
    std::vector<std::string> problems;
    for (uint16_t address : PORT_ADDRESSES) {
        std::string why = port_problem(address);
        if (!why.empty()) problems.push_back(why);
        if (probe_port(axes, address)) return;
    }
    axes.port_offline = 1;
    for (const std::string& why : problems) cprint("\n%s", why.c_str());
    beep_440();
    beep_440();
    cprint("\nNo comm-link to Steplink found at above parallel port addresses - hit Enter.\nVerify hand control is "
           "in Pan Mode, and your parallel port is enabled.\nSee Readme files for port config "
           "settings/enable/access.");
    wait_return();
}
