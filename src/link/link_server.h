// The network link for planetarium programs (LX200 and Stellarium's
// telescope protocol). A thread of its own answers every client at once
// from the position the main program publishes, whatever dialogue the
// main program is in; gotos, syncs and stops go to the main program
// through the request queue of position_feed.
#pragma once

#include <optional>

#include <functional>
#include <memory>
#include <string>

#include "link/link_config.h"
#include "state/target.h"
#include "state/mount_state.h"

// At most this many clients at once, over both protocols (the
// pseudo-terminal takes no place). A fifth that connects is served: the
// LX200 client silent longest is closed for it, or, when all are
// Stellarium clients, the oldest.
constexpr int LINK_MAX_CLIENTS = 4;
// An LX200 client silent this long (seconds) is closed: LX200 programs
// poll every second or so.
constexpr double LINK_IDLE_S = 60;
// An axis held by an arrow button stops when the client that set it turning
// has sent nothing for this long (seconds), or has gone, whatever other
// clients send (link/held_motion).
constexpr double LINK_MOTION_SILENCE_S = 2;

class LinkServer {
public:
    LinkServer();
    ~LinkServer();
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    // Starts listening as VX54.INI says; returns a problem to show, or
    // empty. On a problem nothing listens.
    std::string start();
    std::string start(const LinkConfig& cfg);
    void stop();

    // True while the server's thread answers clients.
    bool running() const;
    // The ports bound (0: that server is off).
    int lx200_port() const;
    int stellarium_port() const;

    // Time sources of the server's thread: the monotonic clock of its
    // position interval, the boot clock the published position is stamped
    // with (the sidereal clock runs on from the stamp, across a suspend
    // too), and UTC seconds since 1970 (the date of the coordinates, the
    // times sent to Stellarium). Set them before start; by default the
    // program's clock and the system time.
    std::function<double()> monotonic_now;
    std::function<double()> boot_now;
    std::function<double()> unix_now;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Clients connected now (any thread).
int link_clients_connected();

// The main menu's handler while it waits for a key (main thread): shows
// the number of clients on the panel, and takes the link's requests: a
// goto's target is returned (the caller starts it), a sync rebases the
// step counters on the target, a stop drops a goto not yet started.
std::optional<Target> take_link_requests(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night);
