// The hand pad: a red web page for a phone at the eyepiece, served by the
// program itself (cpp-httplib, on threads of its own). The page watches the
// position and the console's prompt as they change; once paired with the
// code the console shows, its buttons come to the main thread as keys
// (state/pad_feed), read by whatever dialogue is up.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "link/link_config.h"
#include "link/pad_guard.h"
#include "state/mount_state.h"

// A held direction stops when its page has said nothing for this long
// (seconds): the page repeats its hold four times a second.
constexpr double PAD_HOLD_SILENCE_S = 1.0;
// One key a held direction makes, this often (milliseconds): the pace of the
// link's arrow buttons. The press itself is the first key; the repeats
// begin after PAD_FIRST_REPEAT_MS, as a keyboard's do, so that a tap is one
// press even when its let-go comes late over a busy Wi-Fi.
constexpr int PAD_REPEAT_MS = 100;
constexpr int PAD_FIRST_REPEAT_MS = 250;
// Live streams at once (watching pages); more are answered 503.
constexpr int PAD_MAX_STREAMS = 6;
// The stream sends the state at least this often (milliseconds), and as
// soon as it changes, looked at every PAD_STREAM_LOOK_MS while a page gives
// commands (for PAD_BUSY_S after the last) and every PAD_STREAM_IDLE_LOOK_MS
// otherwise (tracking's steps), so that a page left watching costs little.
constexpr int PAD_STREAM_EVERY_MS = 250;
constexpr int PAD_STREAM_LOOK_MS = 40;
constexpr int PAD_STREAM_IDLE_LOOK_MS = 125;
constexpr double PAD_BUSY_S = 3;
// The page's search and its goto wait this long (seconds) for the main menu
// to take them.
constexpr double PAD_ASK_WAIT_S = 2;

class PadServer {
public:
    PadServer();
    ~PadServer();
    PadServer(const PadServer&) = delete;
    PadServer& operator=(const PadServer&) = delete;

    // Starts as VX54.INI says (off unless [Web] PORT is set); returns a
    // problem to show, or empty. On a problem nothing listens.
    std::string start();
    // port ANY_PORT lets the system pick (tests).
    std::string start(const PadConfig& cfg);
    void stop();

    bool running() const;
    int port() const;
    // What the user types into the phone's browser.
    std::string url() const;
    // The pairing code of this run.
    std::string code() const;

    // Set before start, or the program's clocks and the system's random
    // numbers are used.
    std::function<double()> monotonic_now;
    std::function<double()> boot_now;
    std::function<double()> unix_now;
    RandomSource random;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
