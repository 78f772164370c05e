// Fuzzes the hand pad's rules with what a request may carry: a Host, an
// Origin and a typed code. A Host let in names this server's port; an
// Origin let in is this server; only the code itself pairs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/pad_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t cut = text.find('\n');
    const std::string host = text.substr(0, cut);
    const std::string rest = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    for (const char* listen : {"127.0.0.1", "0.0.0.0", "::", "192.168.1.20"}) {
        if (pad_host_allowed(host, listen, 8080)) {
            if (host.size() < 6 || host.substr(host.size() - 5) != ":8080") __builtin_trap();
            if (host.find_first_of(" \r\n\t/") != std::string::npos) __builtin_trap();
        }
    }
    if (pad_origin_allowed(rest, host) && !rest.empty() && rest != "http://" + host) __builtin_trap();
    PadGuard g("314159", [] { return 7u; });
    std::string token;
    double wait = 0;
    const PadGuard::Pairing p = g.pair(rest, 0, token, wait);
    if ((p == PadGuard::Pairing::paired) != (rest == "314159")) __builtin_trap();
    if (p == PadGuard::Pairing::paired && g.page_of(token) == 0) __builtin_trap();
    if (!token.empty() && g.page_of(rest) != 0 && rest != token) __builtin_trap();
    return 0;
}
