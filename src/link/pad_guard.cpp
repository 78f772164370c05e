/*
 * Decides who may use the web hand pad, without doing any network work itself. A typed code goes
 * through pair, which returns a token. page_of turns that token into a page number on later
 * requests, and take_control, heard and hand_over work on that number. These calls share the lists
 * of wrong codes and tokens and the controller's state with no lock of their own, so callers must
 * serialize them. The two functions at the end keep no state and judge a request's Host and Origin
 * headers.
 */
#include "link/pad_guard.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

std::string make_pairing_code(const RandomSource& random) {
    // Rejection keeps the digits uniform: 4294000000 is a multiple of 10^6.
    uint32_t v;
    do v = random();
    while (v >= 4294000000u);
    char text[8];
    std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(v % 1000000u));
    return text;
}

std::string make_token(const RandomSource& random) {
    std::string t;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        t += part;
    }
    return t;
}

bool same_secret(std::string_view a, std::string_view b) {
    // Every byte of the longer text is looked at whatever the outcome.
    const size_t n = std::max(a.size(), b.size());
    // A length difference must count by itself: the padding zeros below would make a text equal to
    // the same text with a NUL added.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned>(x ^ y);
    }
    // Two empty texts don't match, so a missing token never names a page.
    return diff == 0 && n > 0;
}

PadGuard::PadGuard(std::string code, RandomSource random) : code_(std::move(code)), random_(std::move(random)) {}

PadGuard::Pairing PadGuard::pair(std::string_view typed, double now, std::string& token, double& wait_s) {
    // Times ahead of now are dropped too, so a clock that went back can't prolong the lock.
    wrong_at_.erase(std::remove_if(wrong_at_.begin(), wrong_at_.end(),
                                   [now](double t) { return now - t >= PAD_WRONG_WINDOW_S || now < t; }),
                    wrong_at_.end());
    // Checked before the code is looked at, so even the right code is refused while locked. These
    // attempts aren't recorded and don't extend the lock. With wrong codes at 0, 1, 2, 3 and 4 s,
    // a try at 10 s gets wait_s = 50.
    if (static_cast<int>(wrong_at_.size()) >= PAD_WRONG_CODES) {
        wait_s = PAD_WRONG_WINDOW_S - (now - wrong_at_.front());
        return Pairing::locked;
    }
    // Malformed text returns before the comparison and doesn't use up one of the allowed wrong
    // codes.
    if (typed.size() != 6 || !std::all_of(typed.begin(), typed.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Pairing::malformed;
    if (!same_secret(typed, code_)) {
        wrong_at_.push_back(now);
        return Pairing::wrong;
    }
    if (tokens_.size() >= PAD_MAX_TOKENS) {
        // The forgotten page can no longer be named by its token, so its control is released with
        // it.
        if (tokens_.front().page == controller_) controller_ = 0;
        tokens_.erase(tokens_.begin());
    }
    token = make_token(random_);
    // Page numbers start at 1 and aren't reused after a token is dropped; 0 stays free to mean no
    // page.
    tokens_.push_back({token, next_page_++});
    return Pairing::paired;
}

uint64_t PadGuard::page_of(std::string_view token) const {
    uint64_t page = 0;
    // Every known token is compared, so the time tells nothing of which.
    for (const Known& k : tokens_)
        if (same_secret(token, k.token)) page = k.page;
    return page;
}

bool PadGuard::take_control(uint64_t page, double now) {
    if (page == 0) return false;
    // A controller last heard at 100 s holds off other pages until 110 s.
    if (controller_ == page || controller_ == 0 || now - controller_heard_ >= PAD_CONTROL_SILENCE_S ||
        now < controller_heard_) {
        controller_ = page;
        controller_heard_ = now;
        return true;
    }
    return false;
}

void PadGuard::heard(uint64_t page, double now) {
    if (page != 0 && controller_ == page) controller_heard_ = now;
}

void PadGuard::hand_over(uint64_t page) {
    if (page != 0 && controller_ == page) controller_ = 0;
}

namespace {
// The name and the port of a Host header ("name:port", "[v6]:port", or a
// bare name for port 80).
bool split_host(std::string_view host, std::string& name, int& port) {
    std::string_view rest;
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        name = std::string(host.substr(1, close - 1));
        rest = host.substr(close + 1);
    } else {
        const size_t colon = host.find(':');
        name = std::string(host.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
    }
    if (rest.empty()) {
        port = 80;
        return !name.empty();
    }
    // A colon and one to five digits: at most 99999, so the sum below can't overflow an int before
    // the 65535 check.
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
    // As browsers write it: no leading zero, so one port has one spelling.
    if (rest[1] == '0') return false;
    port = 0;
    for (char c : rest.substr(1)) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + (c - '0');
    }
    return !name.empty() && port <= 65535;
}

bool is_ip(const std::string& name, bool& v6) {
    // Only what an address is written with: inet_pton would stop at a NUL.
    if (name.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) return false;
    unsigned char buf[16];
    if (inet_pton(AF_INET, name.c_str(), buf) == 1) return (v6 = false, true);
    if (inet_pton(AF_INET6, name.c_str(), buf) == 1) return (v6 = true, true);
    return false;
}

bool is_loopback(const std::string& address) { return address.rfind("127.", 0) == 0 || address == "::1"; }
}  // namespace

bool pad_host_allowed(std::string_view host, std::string_view listen_address, int port) {
    std::string name;
    int p = 0;
    if (!split_host(host, name, p) || p != port) return false;
    const std::string listen(listen_address);
    if (name == "localhost") return is_loopback(listen) || listen == "0.0.0.0" || listen == "::";
    bool v6 = false;
    if (!is_ip(name, v6)) return false;
    if (listen == "0.0.0.0") return !v6;
    if (listen == "::") return true;
    if (is_loopback(listen) && is_loopback(name)) return true;
    return name == listen;
}

bool pad_origin_allowed(std::string_view origin, std::string_view host) {
    if (origin.empty()) return true;
    return origin.size() == 7 + host.size() && origin.substr(0, 7) == "http://" && origin.substr(7) == host;
}
