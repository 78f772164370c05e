#include "link/link_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "calib/cal_files.h"
#include "link/held_motion.h"
#include "protocols/lx200_protocol.h"
#include "state/position_feed.h"
#include "protocols/stellarium_protocol.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/pty.h"
#include "sky/angles.h"
#include "sky/pointing.h"
#include "sky/time_scales.h"

namespace {
std::atomic<int> g_clients{0};

constexpr size_t MAX_PENDING_OUTPUT = 4096;  // a client that reads nothing is closed
// Seconds between Stellarium positions: Stellarium draws the telescope
// from a buffer of the last 16 positions, 0.5 s late, so they must come
// well within that.
constexpr double POSITION_INTERVAL = 0.25;

double real_unix_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

struct Client {
    int fd = -1;
    bool stellarium = false;
    bool pty = false;          // the pseudo-terminal: never closed, takes no place
    bool present = false;      // ...and a client has it open
    bool hung_up = false;      // ...and that client has just closed it
    uint64_t id = 0;           // never reused (the pseudo-terminal takes a new one for each client)
    double connected_at = 0;   // monotonic seconds
    double last_heard = 0;     // monotonic seconds of the last byte that came
    std::string out;
    Lx200Framer framer;
    Lx200Session session;
    StellariumReader reader;
};

// A listening socket on address:port; port ANY_PORT lets the system pick.
std::string open_listener(const std::string& address, int port, const char* what, int& fd, int& bound) {
    std::string where = std::string("The ") + what + " server on " + address + " port " +
                        (port == ANY_PORT ? std::string("(any)") : std::to_string(port));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* res = nullptr;
    std::string service = std::to_string(port == ANY_PORT ? 0 : port);
    if (getaddrinfo(address.c_str(), service.c_str(), &hints, &res) != 0 || !res)
        return "ADDRESS \"" + address + "\" in section [Link] of VX54.INI is not a numeric IP address " +
               "(for instance 127.0.0.1, or 0.0.0.0 for every network).";
    fd = socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int err = fd < 0 ? errno : 0;
    if (!err) {
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, res->ai_addr, res->ai_addrlen) != 0 || listen(fd, 8) != 0) err = errno;
    }
    freeaddrinfo(res);
    if (err) {
        if (fd >= 0) close(fd);
        fd = -1;
        return where + ": " + error_text(err) + ".";
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    bound = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    return {};
}
}  // namespace

struct LinkServer::Impl {
    int wake[2] = {-1, -1};
    int listen_lx = -1, listen_st = -1;
    int port_lx = 0, port_st = 0;
    PtyLink pty;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> slew_ended{false};
    std::vector<Client> clients;
    uint64_t next_id = 1;
    std::function<double()> mono, boot, unix_now;
    DateFrame frame;
    bool have_frame = false;

    void run();
    Lx200Now now();
    void accept_from(int listener, bool stellarium);
    void make_room();
    void drop(size_t i);
    bool serve(Client& c);  // false: close the client
    void command(Client& c, std::optional<Lx200Now>& moment);
    void flush(Client& c);
    void send_positions(std::vector<bool>& keep);
    void release(uint64_t id);
    bool heard_lately(uint64_t id, double t) const;
    void watch_motion(double t);
    void count_clients();
    void close_all();
};

Lx200Now LinkServer::Impl::now() {
    Lx200Now n;
    PositionSnapshot s = position_snapshot();
    double unix_seconds = unix_now();
    double jd = julian_date_from_unix(unix_seconds);
    if (!have_frame || std::fabs(jd - frame.jd_utc) > 1.0 / 1440) {  // precession moves nothing in a minute
        frame = date_frame(jd);
        have_frame = true;
    }
    n.frame = frame;
    n.aligned = s.aligned;
    n.busy = link_goto_busy();
    n.tracking = s.tracking;
    n.latitude_deg = s.latitude_deg;
    // The sidereal clock runs on from the moment of the snapshot.
    double lst = s.lst_hours + (boot() - s.boot_seconds) * s.lst_rate / 3600.0;
    lst = fold(lst, 24, 0, Upper::OUT);
    if (std::isnan(lst)) lst = 0;
    n.lst_hours = lst;
    if (s.aligned) {
        // The mount's angles back to J2000 through the road, as the panel's.
        const Equatorial e = mount_to_sky(frame.road, s.alt_deg, s.az_deg, lst, s.latitude_deg);
        n.ra_hours = fold(e.ra_hours, 24, 0, Upper::OUT);
        n.dec_deg = e.dec_deg;
        n.east_longitude_deg = longitude_from_lst(lst, jd);
        n.alt_deg = s.alt_deg;
        // The counters' azimuth runs from north through east, as LX200's.
        n.az_deg = fold(s.az_deg, 360, 0, Upper::OUT);
        if (std::isnan(n.az_deg)) n.az_deg = 0;
        // The Sun's guard, in the link's own frame, for the mount's site.
        Site site;
        site.known = true;
        site.latitude_deg = s.latitude_deg;
        site.longitude_deg = n.east_longitude_deg;
        n.sun = sun_on_mount(frame.road, lst, s.latitude_deg, site);
    }
    time_t t = static_cast<time_t>(std::floor(unix_seconds));
    tm local{};
    if (localtime_r(&t, &local)) {
        n.year = local.tm_year + 1900;
        n.month = local.tm_mon + 1;
        n.day = local.tm_mday;
        n.hour = local.tm_hour;
        n.minute = local.tm_min;
        n.second = local.tm_sec;
        n.utc_offset_hours = -local.tm_gmtoff / 3600.0;
    }
    return n;
}

void LinkServer::Impl::drop(size_t i) {
    release(clients[i].id);
    close(clients[i].fd);
    clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
}

// All places taken: the LX200 client silent longest goes (LX200 programs
// poll all the time, so it is the likeliest to be gone); a Stellarium
// client speaks only to send a goto, so among those the oldest goes.
void LinkServer::Impl::make_room() {
    std::ptrdiff_t victim = -1;
    for (size_t i = 0; i < clients.size(); ++i) {
        const Client& c = clients[i];
        if (c.pty) continue;
        if (victim < 0) {
            victim = static_cast<std::ptrdiff_t>(i);
            continue;
        }
        const Client& v = clients[static_cast<size_t>(victim)];
        bool better = v.stellarium ? (!c.stellarium || c.connected_at < v.connected_at)
                                   : (!c.stellarium && c.last_heard < v.last_heard);
        if (better) victim = static_cast<std::ptrdiff_t>(i);
    }
    if (victim >= 0) drop(static_cast<size_t>(victim));
}

void LinkServer::Impl::accept_from(int listener, bool stellarium) {
    for (;;) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        int places = 0;
        for (const Client& c : clients) places += c.pty ? 0 : 1;
        if (places >= LINK_MAX_CLIENTS) make_room();
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A phone that sleeps or leaves the network without closing frees
        // its place after about a minute and a half.
        int idle = 60, interval = 10, count = 3;
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
        Client c;
        c.fd = fd;
        c.stellarium = stellarium;
        c.id = next_id++;
        c.connected_at = c.last_heard = mono();
        clients.push_back(std::move(c));
    }
}

// One LX200 command of client c, answered.
void LinkServer::Impl::command(Client& c, std::optional<Lx200Now>& moment) {
    if (!moment) moment = now();
    std::optional<LinkRequest> request;
    c.out += lx200_reply(c.session, c.framer.command(), *moment, request);
    if (!request) return;
    switch (request->kind) {
        case LinkRequest::MOVE: {
            const uint64_t id = c.id;
            const char d = request->direction;
            const bool on = request->on;
            change_link_motion([id, d, on](LinkMotion& m) { press_arrow(m, id, d, on); });
            break;
        }
        case LinkRequest::RATE: {
            // One step size for the whole motion, whoever holds its axes.
            const bool coarse = request->on;
            change_link_motion([coarse](LinkMotion& m) { m.coarse = coarse; });
            break;
        }
        case LinkRequest::STOP:
            stop_link_motion();
            post_link_request(*request);
            break;
        case LinkRequest::GOTO:
            stop_link_motion();
            post_link_request(*request);
            moment->busy = true;
            break;
        default:
            post_link_request(*request);
            break;
    }
}

bool LinkServer::Impl::serve(Client& c) {
    unsigned char buf[256];
    // A few reads per round, so that one busy client cannot hold up the others.
    for (int round = 0; round < 8; ++round) {
        ssize_t n = c.pty ? read(c.fd, buf, sizeof buf) : recv(c.fd, buf, sizeof buf, 0);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
            if (c.pty) c.hung_up = true;  // EIO: the serial client closed
            return false;
        }
        c.last_heard = mono();
        std::optional<Lx200Now> moment;  // worked out once per read, when a command needs it
        for (ssize_t i = 0; i < n; ++i) {
            if (c.stellarium) {
                StellariumReader::Event e = c.reader.feed(buf[i]);
                if (e == StellariumReader::CLOSE) return false;
                if (e == StellariumReader::GOTO) {
                    if (!moment) moment = now();
                    // Taken like an LX200 goto: only aligned, only above the
                    // horizon; within the Sun's circle refused, and the
                    // refusal told at the telescope.
                    if (moment->aligned && altitude_now(moment->frame, c.reader.ra_hours, c.reader.dec_deg,
                                                        moment->lst_hours, moment->latitude_deg) >= 0) {
                        if (goto_near_sun(*moment, c.reader.ra_hours, c.reader.dec_deg)) {
                            post_link_request(LinkRequest{LinkRequest::REFUSED_NEAR_SUN});
                        } else {
                            LinkRequest r{LinkRequest::GOTO};
                            r.ra_hours = c.reader.ra_hours;
                            r.dec_deg = c.reader.dec_deg;
                            stop_link_motion();
                            post_link_request(r);
                        }
                    }
                }
                continue;
            }
            Lx200Framer::Event e = c.framer.feed(buf[i]);
            if (e == Lx200Framer::CLOSE) return false;
            if (e == Lx200Framer::ACK) c.out += "A";  // an alt-azimuth mount
            if (e == Lx200Framer::COMMAND) command(c, moment);
        }
        flush(c);
        if (c.out.size() > MAX_PENDING_OUTPUT) return false;
    }
    return true;
}

void LinkServer::Impl::flush(Client& c) {
    while (!c.out.empty()) {
        ssize_t n = c.pty ? write(c.fd, c.out.data(), c.out.size())
                          : send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) return;
        c.out.erase(0, static_cast<size_t>(n));
    }
}

void LinkServer::Impl::send_positions(std::vector<bool>& keep) {
    std::optional<Lx200Now> moment;
    for (size_t i = 0; i < clients.size(); ++i) {
        if (!keep[i] || !clients[i].stellarium) continue;
        if (!moment) moment = now();
        if (!moment->aligned) return;  // no sky position to tell yet
        clients[i].out +=
            stellarium_position_message(static_cast<int64_t>(unix_now() * 1e6), moment->ra_hours, moment->dec_deg);
        flush(clients[i]);
        if (clients[i].out.size() > MAX_PENDING_OUTPUT) keep[i] = false;
    }
}

// The axes client id holds stop; the others turn on.
void LinkServer::Impl::release(uint64_t id) {
    change_link_motion([id](LinkMotion& m) { release_client(m, id); });
}

// Client id is still here and has spoken within the motion's silence.
bool LinkServer::Impl::heard_lately(uint64_t id, double t) const {
    for (const Client& c : clients)
        if (c.id == id) return (!c.pty || c.present) && t - c.last_heard < LINK_MOTION_SILENCE_S;
    return false;
}

// Each axis held by an arrow button stops when the client that set it
// turning goes or falls silent (LX200 programs poll every second), even
// while another client talks on: a dropped connection must not leave a
// motor running.
void LinkServer::Impl::watch_motion(double t) {
    const LinkMotion m = link_motion();
    for (uint64_t owner : {m.alt != 0 ? m.alt_owner : 0, m.az != 0 ? m.az_owner : 0})
        if (owner != 0 && !heard_lately(owner, t)) release(owner);
}

// The clients the panel counts: every socket, and the pseudo-terminal
// while a client has it open.
void LinkServer::Impl::count_clients() {
    int n = 0;
    for (const Client& c : clients) n += !c.pty || c.present;
    // The main menu shows the count: it is woken to show a new one.
    if (g_clients.exchange(n) != n) wake_main_thread();
}

void LinkServer::Impl::run() {
    double next_position = mono() + POSITION_INTERVAL;
    std::vector<pollfd> fds;
    while (!stopping) {
        fds.clear();
        fds.push_back({wake[0], POLLIN, 0});
        if (listen_lx >= 0) fds.push_back({listen_lx, POLLIN, 0});
        if (listen_st >= 0) fds.push_back({listen_st, POLLIN, 0});
        size_t first_client = fds.size();
        for (Client& c : clients) {
            if (c.pty && !c.present && pty_client_present(pty)) {
                // A new serial client: a number of its own, so that nothing
                // the last one held is taken for its.
                c.present = true;
                c.id = next_id++;
                c.connected_at = c.last_heard = mono();
            }
            // With nobody on the pseudo-terminal it reports a hang-up at
            // every poll: it is left out (-1) until a client opens it.
            fds.push_back({c.pty && !c.present ? -1 : c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
        }
        double wait = next_position - mono();
        int timeout = wait <= 0 ? 0
                      : wait > POSITION_INTERVAL ? static_cast<int>(POSITION_INTERVAL * 1000)
                                                 : static_cast<int>(wait * 1000) + 1;
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        if (stopping) break;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (read(wake[0], drain, sizeof drain) > 0) {
            }
        }
        // Clients first (their pollfds were taken before any accept below).
        std::vector<bool> keep(clients.size(), true);
        for (size_t i = 0; i < clients.size(); ++i) {
            short ev = fds[first_client + i].revents;
            if (ev & (POLLIN | POLLHUP | POLLERR)) keep[i] = serve(clients[i]);
            if (clients[i].pty && (ev & POLLHUP)) clients[i].hung_up = true;
            if (keep[i] && (ev & POLLOUT)) flush(clients[i]);
        }
        double t = mono();
        // An LX200 client silent for a minute has gone away without closing.
        for (size_t i = 0; i < clients.size(); ++i)
            if (!clients[i].stellarium && !clients[i].pty && t - clients[i].last_heard > LINK_IDLE_S) keep[i] = false;
        // A slew has ended: the new position goes out at once.
        if (slew_ended.exchange(false)) next_position = t;
        if (t >= next_position || t < next_position - 2 * POSITION_INTERVAL) {
            next_position = t + POSITION_INTERVAL;
            send_positions(keep);
        }
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            if (!c.pty || (keep[i] && !c.hung_up)) continue;
            // Bad input or a client gone: the terminal stays, its state is
            // forgotten, and what that client left unread is dropped.
            keep[i] = true;
            c.framer = Lx200Framer();
            c.session = Lx200Session();
            c.session.serial = true;
            c.out.clear();
            if (c.hung_up) {
                c.hung_up = false;
                c.present = false;
                drop_unread_pty_output(pty);
                release(c.id);
            }
        }
        for (size_t i = clients.size(); i-- > 0;)
            if (!keep[i]) drop(i);
        for (size_t i = 1; i < first_client; ++i)
            if (fds[i].revents & POLLIN) accept_from(fds[i].fd, fds[i].fd == listen_st);
        watch_motion(t);
        count_clients();
    }
}

void LinkServer::Impl::close_all() {
    for (Client& c : clients) {
        release(c.id);
        if (!c.pty) close(c.fd);
    }
    clients.clear();
    g_clients = 0;
    close_pty_link(pty);
    for (int* fd : {&listen_lx, &listen_st, &wake[0], &wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    port_lx = port_st = 0;
}

LinkServer::LinkServer() : impl_(std::make_unique<Impl>()) {}
LinkServer::~LinkServer() { stop(); }

std::string LinkServer::start() {
    LinkConfig cfg;
    std::string text;
    // A settings file that is missing or unreadable leaves the defaults.
    if (read_file_head(settings_path(), text, 1 << 20) != 0) text.clear();
    std::string problem = parse_link_config(text, cfg);
    if (!problem.empty()) return problem;
    return start(cfg);
}

std::string LinkServer::start(const LinkConfig& cfg) {
    stop();
    Impl& m = *impl_;
    m.mono = monotonic_now ? monotonic_now : [] { return clock_monotonic_seconds(); };
    m.boot = boot_now ? boot_now : [] { return clock_boot_seconds(); };
    m.unix_now = unix_now ? unix_now : real_unix_now;
    std::string problem;
    if (cfg.lx200_port != 0) problem = open_listener(cfg.address, cfg.lx200_port, "LX200", m.listen_lx, m.port_lx);
    if (problem.empty() && cfg.stellarium_port != 0)
        problem = open_listener(cfg.address, cfg.stellarium_port, "Stellarium", m.listen_st, m.port_st);
    if (problem.empty() && !cfg.lx200_pty.empty()) problem = open_pty_link(cfg.lx200_pty, m.pty);
    if (problem.empty() && m.listen_lx < 0 && m.listen_st < 0 && m.pty.master < 0) return {};  // all turned off
    if (problem.empty() && pipe2(m.wake, O_CLOEXEC | O_NONBLOCK) != 0)
        problem = "The network link could not start: " + error_text(errno) + ".";
    if (!problem.empty()) {
        m.close_all();
        return problem;
    }
    m.next_id = 1;
    if (m.pty.master >= 0) {
        Client c;
        c.fd = m.pty.master;
        c.pty = true;
        c.session.serial = true;
        c.id = m.next_id++;
        c.connected_at = c.last_heard = m.mono();
        m.clients.push_back(std::move(c));
    }
    m.stopping = false;
    m.slew_ended = false;
    int wake_fd = m.wake[1];
    set_slew_end_listener([&m, wake_fd] {
        m.slew_ended = true;
        char c = 1;
        if (write(wake_fd, &c, 1) < 0) {
            // Full: the thread wakes anyway.
        }
    });
    m.thread = std::thread([&m] { m.run(); });
    return {};
}

void LinkServer::stop() {
    Impl& m = *impl_;
    if (m.thread.joinable()) {
        set_slew_end_listener(nullptr);
        m.stopping = true;
        char c = 1;
        if (write(m.wake[1], &c, 1) < 0) {
            // The pipe is ours and non-blocking; the flag alone ends the loop within a second.
        }
        m.thread.join();
    }
    m.close_all();
}

bool LinkServer::running() const { return impl_->thread.joinable(); }
int LinkServer::lx200_port() const { return impl_->port_lx; }
int LinkServer::stellarium_port() const { return impl_->port_st; }

int link_clients_connected() { return g_clients; }
