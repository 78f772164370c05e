// The hand pad's safety rules without a server: the code, the tokens, the
// limit on wrong codes, who controls, Host and Origin; and section [Web].
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "link/link_config.h"
#include "link/pad_guard.h"

namespace {
// Random numbers from a list, then counting up from its last.
RandomSource numbers(std::vector<uint32_t> v) {
    auto i = std::make_shared<size_t>(0);
    return [v, i]() -> uint32_t {
        if (*i < v.size()) return v[(*i)++];
        return v.back() + static_cast<uint32_t>((*i)++);
    };
}
}  // namespace

TEST(PadGuard, PairingCodeIsSixDigitsAndRejectsTheUnevenTop) {
    struct Case {
        std::vector<uint32_t> draws;
        const char* code;
    } cases[] = {
        {{0}, "000000"},
        {{42}, "000042"},
        {{999999}, "999999"},
        {{1000000}, "000000"},
        {{4293999999u}, "999999"},
        // The top of the range would favour low codes: it is drawn again.
        {{4294000000u, 7}, "000007"},
        {{4294967295u, 4294967295u, 123456}, "123456"},
    };
    for (const auto& c : cases) EXPECT_EQ(make_pairing_code(numbers(c.draws)), c.code);
}

TEST(PadGuard, SameSecretComparesWholeTexts) {
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"123456", "123456", true},  {"123456", "123457", false}, {"123456", "12345", false},
        {"12345", "123456", false},  {"", "", false},             {"", "123456", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_secret(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_FALSE(same_secret(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
}

TEST(PadGuard, TokensAreLongRandomAndNameTheirPage) {
    PadGuard g("123456", numbers({1, 2, 3, 4, 5, 6, 7, 8}));
    std::string t1, t2;
    double wait = 0;
    ASSERT_EQ(g.pair("123456", 0, t1, wait), PadGuard::Pairing::paired);
    ASSERT_EQ(g.pair("123456", 1, t2, wait), PadGuard::Pairing::paired);
    EXPECT_EQ(t1, "00000001000000020000000300000004");
    EXPECT_NE(t1, t2);
    EXPECT_NE(g.page_of(t1), 0u);
    EXPECT_NE(g.page_of(t1), g.page_of(t2));
    EXPECT_EQ(g.page_of(""), 0u);
    EXPECT_EQ(g.page_of(t1.substr(0, 31)), 0u);
    EXPECT_EQ(g.page_of("123456"), 0u);  // the code itself is no token
}

TEST(PadGuard, WrongCodesShutPairingForTheRestOfTheWindow) {
    PadGuard g("654321", numbers({9}));
    std::string token;
    double wait = 0;
    for (int i = 0; i < PAD_WRONG_CODES; ++i)
        EXPECT_EQ(g.pair("000000", 10.0 + i, token, wait), PadGuard::Pairing::wrong) << i;
    // Now even the right code waits: a guesser learns nothing from it.
    EXPECT_EQ(g.pair("654321", 20, token, wait), PadGuard::Pairing::locked);
    EXPECT_NEAR(wait, PAD_WRONG_WINDOW_S - 10, 1e-9);
    EXPECT_EQ(g.pair("654321", 10 + PAD_WRONG_WINDOW_S - 0.01, token, wait), PadGuard::Pairing::locked);
    // The first wrong code has left the window: one more try.
    EXPECT_EQ(g.pair("654321", 10 + PAD_WRONG_WINDOW_S, token, wait), PadGuard::Pairing::paired);
    // Malformed texts are no guesses.
    PadGuard h("654321", numbers({9}));
    for (const char* bad : {"", "12345", "1234567", "12345a", " 23456"})
        EXPECT_EQ(h.pair(bad, 0, token, wait), PadGuard::Pairing::malformed) << bad;
    EXPECT_EQ(h.pair("654321", 0, token, wait), PadGuard::Pairing::paired);
}

TEST(PadGuard, OnePageControlsUntilItHandsOverOrFallsSilent) {
    PadGuard g("111111", numbers({1}));
    std::string ta, tb, tc;
    double w = 0;
    g.pair("111111", 0, ta, w);
    g.pair("111111", 0, tb, w);
    const uint64_t a = g.page_of(ta), b = g.page_of(tb);
    EXPECT_FALSE(g.take_control(0, 0));
    EXPECT_TRUE(g.take_control(a, 0));
    EXPECT_FALSE(g.take_control(b, 1));
    g.heard(b, 2);  // a watching page's word keeps nothing for it
    g.heard(a, 5);  // the controller's does
    EXPECT_FALSE(g.take_control(b, 5 + PAD_CONTROL_SILENCE_S - 0.1));
    EXPECT_TRUE(g.take_control(b, 5 + PAD_CONTROL_SILENCE_S));
    EXPECT_FALSE(g.take_control(a, 16));
    g.hand_over(a);  // not a's to give
    EXPECT_EQ(g.controller(), b);
    g.hand_over(b);
    EXPECT_TRUE(g.take_control(a, 16.5));
    // A clock that went back does not keep control for ever.
    EXPECT_TRUE(g.take_control(b, 1));
    // Pairing past the kept tokens forgets the oldest page, control with it.
    for (size_t i = 0; i < PAD_MAX_TOKENS; ++i) g.pair("111111", 20, tc, w);
    EXPECT_EQ(g.page_of(ta), 0u);
    EXPECT_EQ(g.page_of(tb), 0u);
    EXPECT_EQ(g.controller(), 0u);
}

TEST(PadGuard, HostMustNameThisServerByAddress) {
    struct Case {
        const char* host;
        const char* listen;
        bool ok;
    } cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", true},
        {"localhost:8080", "127.0.0.1", true},
        {"127.0.0.1:8081", "127.0.0.1", false},
        {"127.0.0.1", "127.0.0.1", false},  // port 80
        {"evil.example:8080", "127.0.0.1", false},
        {"evil.example:8080", "0.0.0.0", false},  // DNS rebinding
        {"192.168.1.20:8080", "0.0.0.0", true},
        {"192.168.1.20:8080", "192.168.1.20", true},
        {"192.168.1.21:8080", "192.168.1.20", false},
        {"localhost:8080", "192.168.1.20", false},
        {"[::1]:8080", "::1", true},
        {"[::1]:8080", "::", true},
        {"[fe80::1]:8080", "0.0.0.0", false},
        {"[::1:8080", "::1", false},
        {"", "127.0.0.1", false},
        {":8080", "127.0.0.1", false},
        {"127.0.0.1:", "127.0.0.1", false},
        {"127.0.0.1:80a0", "127.0.0.1", false},
        {"127.0.0.1:8080 ", "127.0.0.1", false},
        {"127.0.0.1:0008080", "127.0.0.1", false},
        {"[::1]:08080", "::1", false},
        {"[::1%lo]:8080", "::1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pad_host_allowed(c.host, c.listen, 8080), c.ok) << c.host << " on " << c.listen;
    // A NUL inside the name does not end it.
    EXPECT_FALSE(pad_host_allowed(std::string("[::1\0/x]:8080", 13), "::1", 8080));
    EXPECT_FALSE(pad_host_allowed(std::string("127.0.0.1\0.evil:8080", 20), "127.0.0.1", 8080));
}

TEST(PadGuard, OriginIsThisServerOrNone) {
    struct Case {
        const char *origin, *host;
        bool ok;
    } cases[] = {
        {"", "127.0.0.1:8080", true},
        {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
        {"https://127.0.0.1:8080", "127.0.0.1:8080", false},
        {"http://127.0.0.1:8080.evil.example", "127.0.0.1:8080", false},
        {"http://evil.example", "127.0.0.1:8080", false},
        {"null", "127.0.0.1:8080", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pad_origin_allowed(c.origin, c.host), c.ok) << c.origin;
}

TEST(PadConfig, SectionWeb) {
    struct Case {
        const char* ini;
        bool ok;
        const char* address;
        int port;
    } cases[] = {
        {"", true, "127.0.0.1", 0},
        {"[Web]\nPORT=8080\n", true, "127.0.0.1", 8080},
        {"[Web]\nPORT = 8080 \nADDRESS=0.0.0.0\n", true, "0.0.0.0", 8080},
        {"[Web]\nPORT=\n", true, "127.0.0.1", 0},
        {"[Web]\nPORT=eighty\n", false, "", 0},
        {"[Web]\nPORT=65536\n", false, "", 0},
        // The link's ports, its defaults too, are taken.
        {"[Web]\nPORT=4030\n", false, "", 0},
        {"[Link]\nSTELLARIUM_PORT=9000\n[Web]\nPORT=9000\n", false, "", 0},
        {"[Link]\nLX200_PORT=0\n[Web]\nPORT=4030\n", true, "127.0.0.1", 4030},
    };
    for (const auto& c : cases) {
        LinkConfig link;
        parse_link_config(c.ini, link);
        PadConfig cfg;
        const std::string problem = parse_pad_config(c.ini, link, cfg);
        EXPECT_EQ(problem.empty(), c.ok) << c.ini << problem;
        if (!c.ok) {
            EXPECT_NE(problem.find("[Web]"), std::string::npos) << problem;
            continue;
        }
        EXPECT_EQ(cfg.address, c.address) << c.ini;
        EXPECT_EQ(cfg.port, c.port) << c.ini;
    }
}
