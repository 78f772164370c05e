// The hand pad's safety rules, pure: the pairing code and its tokens, the
// limit on wrong codes, which page controls, and the Host and Origin a
// request must carry. The server holds one PadGuard and asks it; times are
// monotonic seconds, handed in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A source of random 32-bit numbers (the system's in the program, a fixed
// sequence in tests).
using RandomSource = std::function<uint32_t()>;

// Six decimal digits, leading zeros kept, uniform over 000000..999999.
std::string make_pairing_code(const RandomSource& random);
// 128 bits as 32 lower-case hexadecimal digits.
std::string make_token(const RandomSource& random);
// Equal texts, in a time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b);

// Wrong codes allowed within PAD_WRONG_WINDOW_S before pairing is shut for
// the rest of that window (for every page: a guesser with many addresses
// gains nothing).
constexpr int PAD_WRONG_CODES = 5;
constexpr double PAD_WRONG_WINDOW_S = 60;
// A controlling page silent this long may be replaced by another.
constexpr double PAD_CONTROL_SILENCE_S = 10;
// Tokens kept at once; pairing one more forgets the oldest.
constexpr size_t PAD_MAX_TOKENS = 16;

class PadGuard {
public:
    PadGuard(std::string code, RandomSource random);

    const std::string& code() const { return code_; }

    enum class Pairing { paired, wrong, locked, malformed };
    // A code typed on a page. paired: token holds the page's new token.
    // locked: wait_s holds how long pairing stays shut.
    Pairing pair(std::string_view typed, double now, std::string& token, double& wait_s);

    // The page a token names (1, 2, ...), or 0 for no known token.
    uint64_t page_of(std::string_view token) const;

    // Whether page may give commands now: it controls, or nobody does, or
    // the controlling page has been silent for PAD_CONTROL_SILENCE_S (the
    // asking page then takes control). Every command heard counts as the
    // page speaking.
    bool take_control(uint64_t page, double now);
    // The controlling page gives control up; another may take it at once.
    void hand_over(uint64_t page);
    // The page spoke without a command (it still shows): a controlling
    // page keeps control by it; any other page takes nothing.
    void heard(uint64_t page, double now);
    uint64_t controller() const { return controller_; }

private:
    std::string code_;
    RandomSource random_;
    std::vector<double> wrong_at_;  // times of the wrong codes in the window
    struct Known {
        std::string token;
        uint64_t page;
    };
    std::vector<Known> tokens_;
    uint64_t next_page_ = 1;
    uint64_t controller_ = 0;
    double controller_heard_ = 0;
};

// The Host header a request must carry: this server's port, and a name
// that is an IP address (the address listened on, or any address when it
// listens on all of them) or "localhost" on the loopback. A name from DNS
// is refused, so a site that rebinds its own name to this address gets
// nowhere.
bool pad_host_allowed(std::string_view host, std::string_view listen_address, int port);
// The Origin header, when a browser sent one: this server itself.
bool pad_origin_allowed(std::string_view origin, std::string_view host);
