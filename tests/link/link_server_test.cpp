// The network link over real loopback sockets: LX200 and Stellarium
// clients, the client limit, malformed input, a busy main program, the
// settings, and the main program's side that takes the requests.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/link_server.h"
#include "protocols/lx200_protocol.h"
#include "state/position_feed.h"
#include "sky/live_position.h"
#include "protocols/stellarium_protocol.h"
#include "screen/screen.h"
#include "sky/time_scales.h"
#include "sky/transform.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace {
constexpr double UNIX_NOW = 1798848000.0 + 21 * 3600;  // 2027-01-02 21:00 UTC

// Either way a test speaks LX200 to the server: a loopback socket or the
// pseudo-terminal.
class Lx200Peer {
public:
    virtual ~Lx200Peer() = default;
    virtual void send_text(const std::string& s) = 0;
    // Bytes up to and with the first '#'; empty when none came.
    virtual std::string read_until_hash() = 0;
    virtual void close_now() = 0;
};

// A blocking loopback client whose reads give up after a few seconds.
class Client : public Lx200Peer {
public:
    explicit Client(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() override { close_now(); }
    bool connected() const { return connected_; }
    void send_text(const std::string& s) override { (void)!::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
    // Bytes up to and with the first '#' (or n bytes); empty when none came.
    std::string read_until_hash() override {
        std::string out;
        char c;
        while (recv(fd_, &c, 1, 0) == 1) {
            out.push_back(c);
            if (c == '#') break;
        }
        return out;
    }
    std::string read_bytes(size_t n) {
        std::string out;
        char c;
        while (out.size() < n && recv(fd_, &c, 1, 0) == 1) out.push_back(c);
        return out;
    }
    // The server closed the connection (rather than a read timing out).
    bool closed_by_server() {
        char c;
        return recv(fd_, &c, 1, 0) == 0;
    }
    void close_now() override {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// The main program, aligned at latitude 40 with the sidereal clock at 8 h,
// points due south 40 degrees up: RA 8 h, Dec -10 (J2000).
struct LinkFixture : ::testing::Test {
    Harness h{false};
    LinkServer server;
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    std::atomic<double> skip{0};  // seconds the server's monotonic clock is put forward
    std::atomic<bool> frozen{false};  // ...or it stands still at skip

    void SetUp() override {
        reset_position_feed();
        h.frame.is_aligned = 1;
        h.frame.latitude_deg = 40;
        h.cal.DSA = h.cal.DSAL = 0.01;
        h.cal.az_steps_per_rev = 36000;
        h.axes.alt_steps = 4000;
        h.axes.az_steps = 18000;
        set_clock_to_lst(8.0);
        publish_position(h.cal, h.axes, h.frame, h.night);
        // The snapshot's boot-clock stamp is the manual clock's; the server
        // sees that clock (and its monotonic one) run on in real time.
        double stamp = h.clock.boot_seconds();
        server.boot_now = [this, stamp] {
            return stamp + std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };
        double mono_stamp = h.clock.monotonic_seconds();
        server.monotonic_now = [this, mono_stamp] {
            if (frozen) return mono_stamp + skip;
            return mono_stamp + skip + std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        };
        server.unix_now = [] { return UNIX_NOW; };
    }
    void TearDown() override { server.stop(); }

    void start(int lx = ANY_PORT, int st = ANY_PORT) {
        LinkConfig cfg;
        cfg.lx200_port = lx;
        cfg.stellarium_port = st;
        ASSERT_EQ(server.start(cfg), "");
    }
    // Waits for the server's thread to see n clients.
    bool clients_become(int n) {
        for (int i = 0; i < 500; ++i) {
            if (link_clients_connected() == n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Waits for the server's thread to hold the arrow buttons' motion so.
    static bool motion_becomes(int alt, int az) {
        for (int i = 0; i < 300; ++i) {
            LinkMotion m = link_motion();
            if (m.alt == alt && m.az == az) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool wait_request(LinkRequest& r) {
        for (int i = 0; i < 500; ++i) {
            if (take_link_request(r)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static double ra_of(const std::string& reply) {
        double v = -100;
        EXPECT_TRUE(parse_lx200_ra(reply.substr(0, reply.size() - 1), v)) << reply;
        return v;
    }
    static double dec_of(const std::string& reply) {
        std::string t = reply.substr(0, reply.size() - 1);
        for (char& c : t)
            if (c == '\'') c = ':';
        double v = -100;
        EXPECT_TRUE(parse_lx200_dec(t, v)) << reply;
        return v;
    }
};
}  // namespace

TEST_F(LinkFixture, Lx200RoundTrip) {
    start();
    Client c(server.lx200_port());
    ASSERT_TRUE(c.connected());
    c.send_text("\x06");
    EXPECT_EQ(c.read_bytes(1), "A");

    // The position of the date: J2000 8 h, -10 precessed to 2027.
    DateFrame f = date_frame(julian_date_from_unix(UNIX_NOW));
    double ra_date, dec_date;
    j2000_to_date(f, 8, -10, ra_date, dec_date);
    c.send_text(":GR#:GD#");
    EXPECT_NEAR(ra_of(c.read_until_hash()), ra_date, 3.0 / 3600);  // the clock runs on a little
    EXPECT_NEAR(dec_of(c.read_until_hash()), dec_date, 1.0 / 3600);
    EXPECT_GT(ra_date - 8, 70.0 / 3600) << "the date's RA is well ahead of J2000's";

    // A goto of the date reaches the program in J2000.
    c.send_text(":Sr 06:01:23#:Sd +20*05:00#:MS#:D#");
    EXPECT_EQ(c.read_bytes(3), "110");
    EXPECT_EQ(c.read_until_hash(), "\x7F#") << "busy while the goto waits";
    LinkRequest r{LinkRequest::STOP};
    ASSERT_TRUE(take_link_request(r));
    EXPECT_EQ(r.kind, LinkRequest::GOTO);
    double ra_j, dec_j;
    date_to_j2000(f, 6 + 1 / 60.0 + 23 / 3600.0, 20 + 5 / 60.0, ra_j, dec_j);
    EXPECT_NEAR(r.ra_hours, ra_j, 1e-9);
    EXPECT_NEAR(r.dec_deg, dec_j, 1e-9);
    EXPECT_LT(r.ra_hours, 6 + 1 / 60.0);

    c.send_text(":Q#:GR#");
    EXPECT_EQ(c.read_until_hash().size(), 9u) << "no reply to :Q#";
    ASSERT_TRUE(take_link_request(r));
    EXPECT_EQ(r.kind, LinkRequest::STOP);
}

TEST_F(LinkFixture, StellariumGotoAndPositions) {
    start();
    Client c(server.stellarium_port());
    ASSERT_TRUE(c.connected());
    // A goto to RA 6 h, Dec +20 (J2000), as Stellarium sends it.
    std::string m;
    auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) m.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(20, 2);
    put(0, 2);
    put(0, 8);
    put(stellarium_ra(6), 4);
    put(static_cast<uint32_t>(stellarium_dec(20)), 4);
    c.send_text(m);
    LinkRequest r{LinkRequest::STOP};
    ASSERT_TRUE(wait_request(r));
    EXPECT_EQ(r.kind, LinkRequest::GOTO);
    EXPECT_NEAR(r.ra_hours, 6, 1e-6);
    EXPECT_NEAR(r.dec_deg, 20, 1e-6);

    // Two positions, about a second apart, where the counters point.
    for (int i = 0; i < 2; ++i) {
        std::string p = c.read_bytes(24);
        ASSERT_EQ(p.size(), 24u);
        auto get = [&](size_t at, int n) {
            uint64_t v = 0;
            for (int k = 0; k < n; ++k) v |= static_cast<uint64_t>(static_cast<unsigned char>(p[at + k])) << (8 * k);
            return v;
        };
        EXPECT_EQ(get(0, 2), 24u);
        EXPECT_EQ(get(2, 2), 0u);
        EXPECT_EQ(get(4, 8), static_cast<uint64_t>(UNIX_NOW * 1e6));
        EXPECT_NEAR(stellarium_ra_hours(static_cast<uint32_t>(get(12, 4))), 8, 5.0 / 3600);
        EXPECT_NEAR(stellarium_dec_deg(static_cast<int32_t>(static_cast<uint32_t>(get(16, 4)))), -10, 1e-4);
        EXPECT_EQ(get(20, 4), 0u);
    }

    // Below the horizon (RA 20 h, Dec -60 is 80 degrees down): not taken.
    m.clear();
    put(20, 2);
    put(0, 2);
    put(0, 8);
    put(stellarium_ra(20), 4);
    put(static_cast<uint32_t>(stellarium_dec(-60)), 4);
    c.send_text(m);
    c.read_bytes(24);  // the next position shows the message was read
    EXPECT_FALSE(take_link_request(r));
}

TEST_F(LinkFixture, AFifthClientIsServedAndTheLongestSilentGoes) {
    start();
    // Three LX200 clients and a Stellarium one (the places count both
    // servers); the first LX200 client then falls silent.
    std::vector<std::unique_ptr<Client>> cs;
    for (int i = 0; i < 3; ++i) cs.push_back(std::make_unique<Client>(server.lx200_port()));
    cs.push_back(std::make_unique<Client>(server.stellarium_port()));
    ASSERT_TRUE(clients_become(4));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int i = 1; i < 3; ++i) {
        cs[i]->send_text(":GVP#");
        EXPECT_EQ(cs[i]->read_until_hash(), "Vantorix#") << i;
    }
    Client fifth(server.lx200_port());
    fifth.send_text("\x06");
    EXPECT_EQ(fifth.read_bytes(1), "A") << "the fifth is served";
    EXPECT_TRUE(cs[0]->closed_by_server()) << "the longest silent LX200 client made room";
    for (int i = 1; i < 3; ++i) {
        cs[i]->send_text(":GVP#");
        EXPECT_EQ(cs[i]->read_until_hash(), "Vantorix#") << i;
    }
    EXPECT_EQ(link_clients_connected(), 4);
}

TEST_F(LinkFixture, FourStellariumClientsMakeRoomOldestFirst) {
    start();
    std::vector<std::unique_ptr<Client>> cs;
    for (int i = 0; i < 4; ++i) {
        cs.push_back(std::make_unique<Client>(server.stellarium_port()));
        ASSERT_TRUE(clients_become(i + 1));
    }
    Client fifth(server.lx200_port());
    fifth.send_text("\x06");
    EXPECT_EQ(fifth.read_bytes(1), "A");
    EXPECT_TRUE(cs[0]->closed_by_server());
    // The others still get their positions.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(cs[i]->read_bytes(24).size(), 24u) << i;
}

TEST_F(LinkFixture, AnLx200ClientSilentForAMinuteIsClosed) {
    start();
    Client quiet(server.lx200_port());
    Client talker(server.lx200_port());
    Client stellarium(server.stellarium_port());
    ASSERT_TRUE(clients_become(3));
    skip = 59;
    talker.send_text(":GVP#");
    EXPECT_EQ(talker.read_until_hash(), "Vantorix#");
    skip = 61;
    EXPECT_TRUE(quiet.closed_by_server());
    ASSERT_TRUE(clients_become(2)) << "the talker spoke 2 s ago; Stellarium's silence means nothing";
    talker.send_text(":GVP#");
    EXPECT_EQ(talker.read_until_hash(), "Vantorix#");
}

TEST_F(LinkFixture, ArrowButtonsHoldAMotionUntilStoppedSilentOrGone) {
    set_link_pan_open(true);
    start();
    {
        Client c(server.lx200_port());
        // n is up, s down; w turns as the pan's Right key, e as Left.
        struct Case {
            const char* send;
            int alt, az;
        } cases[] = {
            {":Mn#", 1, 0},  {":Mw#", 1, 1},  {":Qn#", 0, 1},   {":Me#", 0, -1},
            {":Qw#", 0, -1},  // a stop of the other way leaves the motion
            {":Ms#", -1, -1}, {":Qs#:Qe#", 0, 0}, {":Mn#:Q#", 0, 0},
        };
        for (const auto& k : cases) {
            c.send_text(k.send);
            EXPECT_TRUE(motion_becomes(k.alt, k.az)) << k.send;
        }
        c.send_text(":RG#");
        c.send_text(":GVP#");
        c.read_until_hash();
        EXPECT_FALSE(link_motion().coarse);
        c.send_text(":RS#:GVP#");
        c.read_until_hash();
        EXPECT_TRUE(link_motion().coarse);

        // A goto ends the motion; so does a client that falls silent.
        c.send_text(":Mn#:Sr 06:00:00#:Sd +20*00#:MS#");
        EXPECT_EQ(c.read_bytes(3), "110");
        EXPECT_TRUE(motion_becomes(0, 0));
        c.send_text(":Mw#");
        ASSERT_TRUE(motion_becomes(0, 1));
        skip = 1.5;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(link_motion().az, 1) << "1.5 s of silence is not yet enough";
        skip = 2.5;
        EXPECT_TRUE(motion_becomes(0, 0)) << "silent for 2 s";
        c.send_text(":Me#");
        ASSERT_TRUE(motion_becomes(0, -1));
    }
    EXPECT_TRUE(motion_becomes(0, 0)) << "the client went";

    // While the main program does not take the buttons, nothing is held.
    Client c(server.lx200_port());
    set_link_pan_open(false);
    c.send_text(":Mn#:GVP#");
    c.read_until_hash();
    EXPECT_FALSE(link_motion().moving());
}

TEST_F(LinkFixture, StellariumHearsFourTimesASecondAndAtOnceWhenASlewEnds) {
    // The server's clock stands still but for the steps put in here: every
    // position that comes is one the server meant to send then.
    frozen = true;
    start();
    Client c(server.stellarium_port());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(clients_become(1));
    for (int i = 0; i < 4; ++i) {
        skip = skip + 0.25;
        EXPECT_EQ(c.read_bytes(24).size(), 24u) << "a position each quarter second, " << i;
    }
    // A slew's end is told without waiting for the next quarter second,
    // which never comes on a clock that stands.
    set_slewing(true);
    set_slewing(false);
    std::string p = c.read_bytes(24);
    ASSERT_EQ(p.size(), 24u) << "no position when the slew ended";
}

TEST_F(LinkFixture, OverLongLineOrMalformedMessageClosesThatClient) {
    start();
    Client good(server.lx200_port());
    Client long_line(server.lx200_port());
    Client garbage(server.lx200_port());
    Client bad_stellarium(server.stellarium_port());
    long_line.send_text(":" + std::string(70, 'G') + "#");
    garbage.send_text("hello\n");
    bad_stellarium.send_text(std::string("\x30\x00\x00\x00", 4) + std::string(44, '\0'));  // a goto 48 bytes long
    EXPECT_TRUE(long_line.closed_by_server());
    EXPECT_TRUE(garbage.closed_by_server());
    EXPECT_TRUE(bad_stellarium.closed_by_server());
    good.send_text(":" + std::string(62, 'X') + "#\x06");  // 64 bytes: still a line
    EXPECT_EQ(good.read_bytes(1), "A");
    LinkRequest r{LinkRequest::STOP};
    EXPECT_FALSE(take_link_request(r));
}

TEST_F(LinkFixture, AnswersWhileTheMainProgramIsBusy) {
    start();
    std::atomic<int> answered{0};
    std::atomic<bool> done{false};
    std::thread planetarium([&] {
        Client c(server.lx200_port());
        for (int i = 0; i < 20; ++i) {
            c.send_text(":GR#");
            if (c.read_until_hash().size() == 9) ++answered;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        c.send_text(":Sr 06:00:00#:Sd +20*00#:MS#");
        c.read_bytes(3);
        done = true;
    });
    // The main program is deep in a long slew or a prompt: it neither
    // returns to the menu nor publishes anything.
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    planetarium.join();
    EXPECT_EQ(answered, 20);
    // The goto waits in the queue for the main menu.
    EXPECT_TRUE(link_goto_busy());
    EXPECT_TRUE(take_link_requests(h.cal, h.axes, h.frame, h.night).has_value());
}

namespace {
// Reads from a serial device until '#' or a second without a byte.
std::string read_serial_until_hash(int fd) {
    std::string out;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) return out;
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EAGAIN) continue;
        if (n != 1) return out;
        out.push_back(c);
        if (c == '#') return out;
    }
}
}  // namespace

TEST_F(LinkFixture, ThePseudoTerminalSpeaksLx200LikeThePort) {
    TempWorkDir dir;
    const std::string link = dir.path + "/lx200";
    LinkConfig cfg;
    cfg.lx200_port = ANY_PORT;
    cfg.stellarium_port = 0;
    cfg.lx200_pty = link;
    ASSERT_EQ(server.start(cfg), "");
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(link_clients_connected(), 0) << "nobody has it open yet";
    for (int session = 0; session < 2; ++session) {
        // A serial client opens the link as a serial port, twice in turn.
        SCOPED_TRACE(session);
        int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "raw: nothing echoed, nothing held for a line end";
        ASSERT_EQ(write(fd, ":GVP#:GD#", 9), 9);
        EXPECT_EQ(read_serial_until_hash(fd), "Vantorix#");
        EXPECT_EQ(read_serial_until_hash(fd).size(), 10u) << "sDD*MM:SS#";
        // A refused goto is read up to its '#'.
        ASSERT_EQ(write(fd, ":Sr 20:00:00#:Sd -60*00#:MS#", 28), 28);
        EXPECT_EQ(read_serial_until_hash(fd), "11" "1Below horizon#");
        EXPECT_TRUE(clients_become(1)) << "counted while open";
        if (session == 0) {
            ASSERT_EQ(write(fd, ":GR#", 4), 4);  // left unread by a client that goes
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        close(fd);
        EXPECT_TRUE(clients_become(0)) << "not counted once closed";
    }
    // Garbage resets the terminal's state, and it answers on.
    int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_EQ(write(fd, "garbage:GVP#", 12), 12);
    std::string got = read_serial_until_hash(fd);
    if (got.empty()) {
        ASSERT_EQ(write(fd, ":GVP#", 5), 5);
        got = read_serial_until_hash(fd);
    }
    EXPECT_EQ(got, "Vantorix#");
    close(fd);
    server.stop();
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link is removed at the end";

    // Something at the path that is not a symbolic link is left alone.
    dir.write("plain", "x");
    cfg.lx200_pty = dir.path + "/plain";
    std::string p = server.start(cfg);
    EXPECT_NE(p.find("not a symbolic link"), std::string::npos) << p;
    EXPECT_EQ(dir.read("plain"), "x");
    EXPECT_FALSE(server.running());
}

namespace {
// A serial client on the pseudo-terminal.
class SerialClient : public Lx200Peer {
public:
    explicit SerialClient(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~SerialClient() override { close_now(); }
    bool opened() const { return fd_ >= 0; }
    void send_text(const std::string& s) override { (void)!write(fd_, s.data(), s.size()); }
    std::string read_until_hash() override { return read_serial_until_hash(fd_); }
    void close_now() override {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Sends the commands and a :GVP# after them, and reads up to its answer:
// the server has then taken every one of them. Returns the answers before.
std::string say(Lx200Peer& p, const std::string& commands) {
    p.send_text(commands + ":GVP#");
    std::string before;
    for (;;) {
        std::string r = p.read_until_hash();
        if (r == "Vantorix#") return before;
        if (r.empty()) {
            ADD_FAILURE() << "no answer after " << commands;
            return before;
        }
        before += r;
    }
}
}  // namespace

// Two clients, one of them perhaps on the pseudo-terminal: A holds the
// altitude down; B presses and lets go an azimuth button and then only
// polls. A's going, or its 2 s of silence, stops the altitude, though B
// pressed last and talks on. The server's clock stands but for the steps
// put in here, so "2 s" is the server's own measure.
TEST_F(LinkFixture, AHeldAxisStopsWithTheClientThatSetItTurningWhoeverPressedSince) {
    frozen = true;
    set_link_pan_open(true);
    TempWorkDir dir;
    LinkConfig cfg;
    cfg.lx200_port = ANY_PORT;
    cfg.stellarium_port = 0;
    cfg.lx200_pty = dir.path + "/lx200";
    ASSERT_EQ(server.start(cfg), "");
    struct Case {
        const char* what;
        bool a_serial, b_serial, a_closes;
    } cases[] = {
        {"A closes its socket", false, false, true},
        {"A falls silent, its socket open", false, false, false},
        {"A closes its socket, B is the pseudo-terminal", false, true, true},
        {"A falls silent, B is the pseudo-terminal", false, true, false},
        {"A is the pseudo-terminal and closes it", true, false, true},
        {"A is the pseudo-terminal and falls silent", true, false, false},
    };
    double t = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t += 10;
        skip = t;
        auto peer = [&](bool serial) -> std::unique_ptr<Lx200Peer> {
            if (serial) return std::make_unique<SerialClient>(cfg.lx200_pty);
            return std::make_unique<Client>(server.lx200_port());
        };
        std::unique_ptr<Lx200Peer> a = peer(c.a_serial), b = peer(c.b_serial);
        say(*a, ":RG#:Ms#");
        ASSERT_TRUE(motion_becomes(-1, 0));
        skip = t + 0.5;
        say(*b, ":Me#");
        ASSERT_TRUE(motion_becomes(-1, -1));
        skip = t + 0.8;
        say(*b, ":Qe#");
        ASSERT_TRUE(motion_becomes(-1, 0)) << "B's let-go stops only its own way";
        if (c.a_closes) {
            a->close_now();
            EXPECT_TRUE(motion_becomes(0, 0)) << "A has gone (0.8 s after its last byte)";
        } else {
            for (double at : {1.6, 1.9}) {
                skip = t + at;
                EXPECT_EQ(say(*b, ":GA#").size(), 10u);
                say(*b, "");  // a round of the server's loop at this time has ended
                EXPECT_EQ(link_motion().alt, -1) << "A silent for " << at << " s is not yet gone";
            }
            skip = t + 2.1;
            say(*b, ":GA#");
            EXPECT_TRUE(motion_becomes(0, 0)) << "A silent for 2 s";
        }
        EXPECT_FALSE(link_motion().coarse) << "A's fine steps";
        a->close_now();
        b->close_now();
        ASSERT_TRUE(clients_become(0));
        stop_link_motion();
    }
}

// A press on an axis another client holds takes it over; a client's going
// then stops only the axes it still holds, and leaves the others turning.
TEST_F(LinkFixture, APressTakesAHeldAxisOverAndAGoingClientStopsOnlyItsOwn) {
    frozen = true;
    set_link_pan_open(true);
    start();
    Client a(server.lx200_port()), b(server.lx200_port());
    say(a, ":Mn#:Mw#");
    ASSERT_TRUE(motion_becomes(1, 1));
    skip = 0.5;
    say(b, ":Ms#");
    ASSERT_TRUE(motion_becomes(-1, 1)) << "B turns the altitude round and holds it";
    skip = 1.0;
    say(a, ":Qn#");
    say(a, "");
    EXPECT_EQ(link_motion().alt, -1) << "A's let-go of north leaves B's south";
    skip = 2.0;
    say(b, ":GA#");
    skip = 3.1;  // A silent for 2.1 s, B for 1.1 s
    EXPECT_TRUE(motion_becomes(-1, 0)) << "A's azimuth stops, B's altitude turns on";
    say(b, ":GA#");
    say(a, ":Me#");
    ASSERT_TRUE(motion_becomes(-1, -1));
    b.close_now();
    EXPECT_TRUE(motion_becomes(0, -1)) << "B's going stops the altitude it held, not A's azimuth";
    say(a, ":Q#");
    EXPECT_TRUE(motion_becomes(0, 0));
}

TEST(LinkConfig, SectionLink) {
    struct Case {
        const char* ini;
        bool ok;
        const char* address;
        int lx, st;
        const char* pty = "";
    } cases[] = {
        {"[Link]\nLX200_PTY = /tmp/vx-lx200 \n", true, "127.0.0.1", 4030, 10001, "/tmp/vx-lx200"},
        // A path is read whole, however long.
        {"[Link]\nLX200_PTY=/home/observer/.local/share/vantorix/lx200-serial\n", true, "127.0.0.1", 4030, 10001,
         "/home/observer/.local/share/vantorix/lx200-serial"},
        {"", true, "127.0.0.1", 4030, 10001},
        {"[Settings]\nLST_TRIM=0.0001\n", true, "127.0.0.1", 4030, 10001},
        {"[Link]\nADDRESS=0.0.0.0\nLX200_PORT=4031\nSTELLARIUM_PORT=0\n", true, "0.0.0.0", 4031, 0},
        {"[link]\nlx200_port = 0 \n", true, "127.0.0.1", 0, 10001},
        {"[Link]\nADDRESS=\nLX200_PORT=\n", true, "127.0.0.1", 4030, 10001},
        {"[Link]\nLX200_PORT=abc\n", false, "", 0, 0},
        {"[Link]\nLX200_PORT=70000\n", false, "", 0, 0},
        {"[Link]\nSTELLARIUM_PORT=-1\n", false, "", 0, 0},
        {"[Link]\nLX200_PORT=5000\nSTELLARIUM_PORT=5000\n", false, "", 0, 0},
    };
    for (const auto& c : cases) {
        LinkConfig cfg;
        std::string problem = parse_link_config(c.ini, cfg);
        EXPECT_EQ(problem.empty(), c.ok) << c.ini << problem;
        if (!c.ok) {
            EXPECT_NE(problem.find("[Link]"), std::string::npos) << problem;
            continue;
        }
        EXPECT_EQ(cfg.address, c.address) << c.ini;
        EXPECT_EQ(cfg.lx200_port, c.lx) << c.ini;
        EXPECT_EQ(cfg.stellarium_port, c.st) << c.ini;
        EXPECT_EQ(cfg.lx200_pty, c.pty) << c.ini;
    }
}

TEST_F(LinkFixture, StartProblemsAreToldAndNothingListens) {
    LinkConfig cfg;
    cfg.address = "localhost";
    std::string p = server.start(cfg);
    EXPECT_NE(p.find("not a numeric IP address"), std::string::npos) << p;
    EXPECT_EQ(server.lx200_port(), 0);

    // A port already taken: the message names it, and neither server runs.
    start(ANY_PORT, 0);
    int taken = server.lx200_port();
    LinkServer other;
    cfg.address = "127.0.0.1";
    cfg.lx200_port = ANY_PORT;
    cfg.stellarium_port = taken;
    p = other.start(cfg);
    EXPECT_NE(p.find("port " + std::to_string(taken)), std::string::npos) << p;
    EXPECT_EQ(other.lx200_port(), 0);

    cfg.lx200_port = cfg.stellarium_port = 0;  // both off: no problem, nothing runs
    EXPECT_EQ(other.start(cfg), "");
    EXPECT_EQ(other.lx200_port() + other.stellarium_port(), 0);
}

TEST_F(LinkFixture, MainMenuTakesGotos) {
    start();
    draw_screen(h.cal, h.axes, h.frame, h.night);  // the main menu's screen: the panel shows the link
    // The panel shows a connected client.
    {
        Client c(server.lx200_port());
        ASSERT_TRUE(clients_become(1));
        take_link_requests(h.cal, h.axes, h.frame, h.night);
        EXPECT_EQ(h.con.row(23).substr(37, 7), "Link: 1");
    }
    ASSERT_TRUE(clients_become(0));
    take_link_requests(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.row(23).substr(37, 7), "       ");

    // A later goto replaces an earlier one still waiting.
    post_link_request({LinkRequest::GOTO, 5.5, 10});
    post_link_request({LinkRequest::GOTO, 6, 20});
    int beeps = h.con.beeps;
    const std::optional<Target> t = take_link_requests(h.cal, h.axes, h.frame, h.night);
    ASSERT_TRUE(t.has_value());
    EXPECT_DOUBLE_EQ(t->ra_hours, 6);
    EXPECT_DOUBLE_EQ(t->dec_deg, 20);
    EXPECT_DOUBLE_EQ(h.night.ra_hours, 6);
    EXPECT_DOUBLE_EQ(h.night.dec_deg, 20);
    EXPECT_NE(h.con.transcript.find("SLEWING TELESCOPE"), std::string::npos);
    EXPECT_EQ(h.con.beeps, beeps + 1);
    EXPECT_TRUE(link_goto_busy());
    // the main loop runs the slew...
    take_link_requests(h.cal, h.axes, h.frame, h.night);  // ...and is back at the menu
    EXPECT_FALSE(link_goto_busy());

    // A stop drops a goto not yet started, and does not linger for the next slew.
    post_link_request({LinkRequest::GOTO, 7, 20});
    post_link_request({LinkRequest::STOP});
    EXPECT_FALSE(take_link_requests(h.cal, h.axes, h.frame, h.night).has_value());
    EXPECT_FALSE(take_stop_request());

    // Without an alignment a goto is dropped.
    h.frame.is_aligned = 0;
    post_link_request({LinkRequest::GOTO, 6, 20});
    EXPECT_FALSE(take_link_requests(h.cal, h.axes, h.frame, h.night).has_value());
}

TEST_F(LinkFixture, SyncRebasesTheCounters) {
    int row, col;
    h.con.get_cursor(row, col);
    post_link_request({LinkRequest::SYNC, 6, 20});
    take_link_requests(h.cal, h.axes, h.frame, h.night);
    // RA 6 h, Dec 20 at sidereal time 8 h, latitude 40: altitude 57.4851,
    // azimuth 240.9388.
    EXPECT_NEAR(h.axes.alt_steps, 5748.51, 0.01);
    EXPECT_NEAR(h.axes.az_steps, 24093.88, 0.01);
    EXPECT_NEAR(h.night.ra_hours, 6, 0.001);
    EXPECT_NEAR(h.night.dec_deg, 20, 0.01);
    PositionSnapshot s = position_snapshot();
    EXPECT_DOUBLE_EQ(s.alt_deg, h.cal.DSAL * h.axes.alt_steps);
    EXPECT_DOUBLE_EQ(s.az_deg, h.cal.DSA * h.axes.az_steps);
    int r2, c2;
    h.con.get_cursor(r2, c2);
    EXPECT_EQ(r2 * 100 + c2, row * 100 + col) << "the cursor stays at the menu's prompt";

    // Without an alignment nothing moves.
    h.frame.is_aligned = 0;
    post_link_request({LinkRequest::SYNC, 10, 30});
    double alt = h.axes.alt_steps;
    take_link_requests(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.axes.alt_steps, alt);
}
