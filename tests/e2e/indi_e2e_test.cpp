// A real planetarium peer: Debian's INDI server with its LX200 drivers,
// connected over TCP to the real program, aligned offline. The drivers are
// commanded with indi_setprop, as a planetarium program would, while a
// small INDI client of our own watches every update of the mount's
// properties.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_steps.h"
#include "support/loopback.h"
#include "support/tmux_driver.h"

namespace {
using namespace std::chrono_literals;

// indiserver with one driver, in a folder of its own with an empty HOME,
// so that no saved setting of the driver comes into play, and a local
// socket of its own, so that two servers can run side by side.
class IndiServer {
public:
    IndiServer(const std::string& dir, const std::string& driver) : dir_(dir), port_(free_port()) {
        run_command("mkdir -p '" + dir_ + "/home'");
        std::string pid = run_command("cd '" + dir_ + "' && HOME='" + dir_ + "/home' nohup indiserver -p " +
                                      std::to_string(port_) + " -u '" + dir_ + "/indiserver.sock' " + driver + " >indi.log 2>&1 & echo $!");
        pid_ = std::atoi(pid.c_str());
    }
    ~IndiServer() {
        if (pid_ > 0) kill(pid_, SIGTERM);  // the driver ends with its server
    }
    int port() const { return port_; }
    std::string getprop(const std::string& what) const {
        return run_command("HOME='" + dir_ + "/home' indi_getprop -p " + std::to_string(port_) + " -t 1 '" + what +
                           "' 2>/dev/null");
    }
    void setprop(const std::string& what) const {
        run_command("HOME='" + dir_ + "/home' indi_setprop -p " + std::to_string(port_) + " '" + what + "'");
    }
    // The driver's device name, once the server answers.
    std::string device() const {
        for (int i = 0; i < 50; ++i) {
            std::smatch m;
            std::string out = getprop("*.DRIVER_INFO.DRIVER_NAME");
            if (std::regex_search(out, m, std::regex("^(.+)\\.DRIVER_INFO\\.DRIVER_NAME="))) return m[1];
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }

private:
    std::string dir_;
    int port_;
    int pid_ = 0;
};

// An INDI client that records everything the server sends.
class Watcher {
public:
    explicit Watcher(int port) {
        for (int i = 0; i < 50 && fd_ < 0; ++i) {
            fd_ = connect_to(port);
            if (fd_ < 0) std::this_thread::sleep_for(100ms);
        }
        const char hello[] = "<getProperties version='1.7'/>\n";
        if (fd_ >= 0) (void)!send(fd_, hello, sizeof hello - 1, MSG_NOSIGNAL);
        reader_ = std::thread([this] {
            char buf[4096];
            ssize_t n;
            while (fd_ >= 0 && (n = recv(fd_, buf, sizeof buf, 0)) > 0) {
                std::lock_guard<std::mutex> lock(m_);
                text_.append(buf, static_cast<size_t>(n));
            }
        });
    }
    ~Watcher() {
        if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
        reader_.join();
        if (fd_ >= 0) close(fd_);
    }
    std::string text() {
        std::lock_guard<std::mutex> lock(m_);
        return text_;
    }
    size_t size() { return text().size(); }
    struct Update {
        std::string state;
        double ra = NAN, dec = NAN;
    };
    // The updates of the mount's coordinates from offset `from` of the text.
    std::vector<Update> coords(size_t from) {
        std::string t = text().substr(from);
        std::vector<Update> out;
        std::regex vec(
            "<(?:set|def)NumberVector[^>]*name=\"EQUATORIAL_EOD_COORD\"[^>]*>([\\s\\S]*?)</(?:set|def)NumberVector>");
        std::regex state("state=\"(\\w+)\"");
        std::regex num("name=\"(RA|DEC)\"[^>]*>\\s*([-0-9.eE+]+)");
        for (auto it = std::sregex_iterator(t.begin(), t.end(), vec); it != std::sregex_iterator(); ++it) {
            std::string whole = (*it)[0], body = (*it)[1];
            Update u;
            std::smatch m;
            std::string head = whole.substr(0, whole.find('>'));
            if (std::regex_search(head, m, state)) u.state = m[1];
            for (auto n = std::sregex_iterator(body.begin(), body.end(), num); n != std::sregex_iterator(); ++n)
                ((*n)[1] == "RA" ? u.ra : u.dec) = std::stod((*n)[2]);
            out.push_back(u);
        }
        return out;
    }

private:
    int fd_ = -1;
    std::thread reader_;
    std::mutex m_;
    std::string text_;
};

template <class F>
bool eventually(F f, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (f()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return f();
}

// The panel's RA ("Ra: 14, 15") and Dec ("Dec: +19, 10"), J2000, as shown:
// whole units and minutes cut off, not rounded.
bool panel_position(const std::string& screen, double& ra, double& dec) {
    std::smatch m;
    if (!std::regex_search(screen, m, std::regex("Ra: +(\\d+), *(\\d+)"))) return false;
    ra = std::stoi(m[1]) + std::stoi(m[2]) / 60.0;
    if (!std::regex_search(screen, m, std::regex("Dec: ([+-]?)(\\d+), *(-?\\d+)"))) return false;
    double d = std::stoi(m[2]) + std::abs(std::stoi(m[3])) / 60.0;
    dec = (m[1] == "-" || std::stoi(m[3]) < 0) ? -d : d;
    return true;
}

// From the date's coordinates back to J2000 by the classical annual rates;
// within an arcminute over a few decades, which is what the panel shows.
void to_j2000(double ra_date, double dec_date, double& ra, double& dec) {
    double years =
        (std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - 946728000.0) /
        (365.25 * 86400);
    double a = ra_date * M_PI / 12, d = dec_date * M_PI / 180;
    ra = ra_date - years * (3.075 + 1.336 * std::sin(a) * std::tan(d)) / 3600;
    dec = dec_date - years * 20.04 * std::cos(a) / 3600;
}

// The link of the program on its own port (the tests may run side by side),
// and on a pseudo-terminal at pty when one is named.
void start_aligned_with_link(TmuxSession& t, int& port, const std::string& pty = "") {
    port = free_port();
    run_command("mkdir -p '" + t.home_dir + "/.config/vantorix'");
    std::ofstream(t.home_dir + "/.config/vantorix/VX54.INI")
        << "[Link]\nADDRESS=127.0.0.1\nLX200_PORT=" << port << "\nSTELLARIUM_PORT=0\n"
        << (pty.empty() ? "" : "LX200_PTY=" + pty + "\n");
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
}

// Connects the driver to the program's link over TCP.
void connect_driver(const IndiServer& indi, const std::string& dev, int link_port) {
    indi.setprop(dev + ".CONNECTION_MODE.CONNECTION_TCP=On");
    ASSERT_TRUE(
        eventually([&] { return indi.getprop(dev + ".DEVICE_ADDRESS.*").find("ADDRESS=") != std::string::npos; }, 5));
    indi.setprop(dev + ".DEVICE_ADDRESS.ADDRESS;PORT=127.0.0.1;" + std::to_string(link_port));
    indi.setprop(dev + ".CONNECTION.CONNECT=On");
    ASSERT_TRUE(
        eventually([&] { return indi.getprop(dev + ".CONNECTION.CONNECT").find("=On") != std::string::npos; }, 10));
}

// A number of the panel: "Alt:  45.84", "Az: 255.61".
double panel_number(const std::string& screen, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(screen, m, std::regex(label + " *(-?[0-9.]+)"))) return NAN;
    return std::stod(m[1]);
}

// The panel's altitude and azimuth, sampled until they hold still for a
// second (the telescope has stopped), within the time given.
bool comes_to_rest(TmuxSession& t, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string last = t.row(20) + t.row(21);
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(100ms);
        std::string now = t.row(20) + t.row(21);
        if (now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since >= 1s) {
            return true;
        }
    }
    return false;
}
}  // namespace

class IndiE2E : public ::testing::TestWithParam<const char*> {};

TEST_P(IndiE2E, PositionGotoAndAbort) {
    TmuxSession t;
    int link_port = 0;
    ASSERT_NO_FATAL_FAILURE(start_aligned_with_link(t, link_port));
    IndiServer indi(t.work_dir + "/../indi", GetParam());
    std::string dev = indi.device();
    ASSERT_FALSE(dev.empty()) << "indiserver did not start " << GetParam();
    Watcher watch(indi.port());

    indi.setprop(dev + ".CONNECTION_MODE.CONNECTION_TCP=On");
    ASSERT_TRUE(
        eventually([&] { return indi.getprop(dev + ".DEVICE_ADDRESS.*").find("ADDRESS=") != std::string::npos; }, 5));
    indi.setprop(dev + ".DEVICE_ADDRESS.ADDRESS;PORT=127.0.0.1;" + std::to_string(link_port));
    indi.setprop(dev + ".CONNECTION.CONNECT=On");
    ASSERT_TRUE(
        eventually([&] { return indi.getprop(dev + ".CONNECTION.CONNECT").find("=On") != std::string::npos; }, 10));
    ASSERT_TRUE(t.wait_for("Link: 1", 5)) << "the panel shows the connected driver";

    // The driver's position, of the date, is where the panel says the
    // telescope points (J2000).
    std::vector<Watcher::Update> u;
    ASSERT_TRUE(
        eventually([&] { return !(u = watch.coords(0)).empty() && !std::isnan(u.back().ra) && u.back().ra != 0; }, 10));
    double ra_date = u.back().ra, dec_date = u.back().dec, ra_j, dec_j, ra_panel, dec_panel;
    to_j2000(ra_date, dec_date, ra_j, dec_j);
    std::string before = t.screen();
    ASSERT_TRUE(panel_position(before, ra_panel, dec_panel)) << before;
    // The panel cuts off to the minute: the true value lies half a minute
    // above what it shows, give or take the half minute and a little drift.
    // In Dec the driver's place of the date, taken back by the classical
    // rates, keeps what they leave out: the aberration and the nutation (up
    // to half an arcminute together) and the proper motion since 2000 of
    // the star tracked (Arcturus, 0.9' south, from a panel place 0.45' above
    // the middle of its minute): up to 1' below, to the step.
    EXPECT_NEAR(ra_j, ra_panel + 0.5 / 60, 0.7 / 60) << "RA: driver " << ra_date << ", panel " << ra_panel;
    EXPECT_NEAR(dec_j, dec_panel + (dec_panel < 0 ? -0.5 : 0.5) / 60, 1.2 / 60)
        << "Dec: driver " << dec_date << ", panel " << dec_panel;

    // A goto a few degrees east: the program slews, and the driver's
    // coordinates go Busy, then Ok at the target.
    double target_ra = std::fmod(ra_date + 0.4, 24), target_dec = dec_date + 0.5;
    size_t mark = watch.size();
    std::string az_before = t.row(21);
    indi.setprop(dev + ".EQUATORIAL_EOD_COORD.RA;DEC=" + std::to_string(target_ra) + ";" + std::to_string(target_dec));
    EXPECT_TRUE(eventually([&] { return t.row(21) != az_before; }, 10)) << "the program did not slew";
    bool busy_then_ok = eventually(
        [&] {
            bool busy = false;
            for (const auto& x : watch.coords(mark)) {
                if (x.state == "Busy") busy = true;
                if (busy && x.state == "Ok" && std::fabs(x.ra - target_ra) < 3.0 / 60 &&
                    std::fabs(x.dec - target_dec) < 3.0 / 60)
                    return true;
            }
            return false;
        },
        15);
    EXPECT_TRUE(busy_then_ok) << watch.text().substr(mark).substr(0, 3000);
    EXPECT_TRUE(t.wait_for("**** MAIN MENU ****"));

    // While the program waits for a line, the driver still gets fresh
    // positions. The prompt is then answered with where the telescope
    // points, so that the slew it asks for goes nowhere.
    std::smatch m;
    std::string s = t.screen();
    ASSERT_TRUE(std::regex_search(s, m, std::regex("Ra: +(\\d+), *(\\d+)")));
    std::string ra_entry = std::string(m[1]) + "," + std::string(m[2]);
    ASSERT_TRUE(std::regex_search(s, m, std::regex("Dec: ([+-]?\\d+), *(-?\\d+)")));
    std::string dec_entry = std::string(m[1]) + "," + std::string(m[2]);
    t.type("3");
    ASSERT_TRUE(t.wait_for("Enter selection..."));
    t.line("2");
    ASSERT_TRUE(t.wait_for("Enter Ra (H,M):"));
    mark = watch.size();
    EXPECT_TRUE(eventually([&] { return watch.coords(mark).size() >= 3; }, 10)) << "no position during the prompt";
    t.line(ra_entry);
    ASSERT_TRUE(t.wait_for("Enter Dec (D,M):"));
    t.line(dec_entry);
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    // The slew menu's target waits for the next key, which its slew takes.
    t.line("");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));

    // Abort: the driver sends :Q# and reports the abort done.
    mark = watch.size();
    indi.setprop(dev + ".TELESCOPE_ABORT_MOTION.ABORT=On");
    EXPECT_TRUE(eventually(
        [&] {
            return std::regex_search(watch.text().substr(mark),
                                     std::regex("name=\"TELESCOPE_ABORT_MOTION\"[^>]*state=\"Ok\"|state=\"Ok\"[^>]*"
                                                "name=\"TELESCOPE_ABORT_MOTION\""));
        },
        10));
    EXPECT_TRUE(t.program_running());
    EXPECT_TRUE(t.wait_for("**** MAIN MENU ****"));

    // A goto below the horizon: refused with the bare "1" the driver reads,
    // so every answer after it still lines up. The driver's next positions
    // are where the panel says the telescope points.
    // Tracking off, so that only a slew could move the azimuth.
    t.type("t");
    ASSERT_TRUE(t.wait_for("Trk: Off"));
    mark = watch.size();
    auto slews = [&] {
        const std::string log = t.terminal_log();
        int n = 0;
        for (size_t at = log.find("SLEWING TELESCOPE"); at != std::string::npos;
             at = log.find("SLEWING TELESCOPE", at + 1))
            ++n;
        return n;
    };
    const int slews_before = slews();
    indi.setprop(dev + ".EQUATORIAL_EOD_COORD.RA;DEC=" + std::to_string(ra_date) + ";-80");
    EXPECT_TRUE(eventually(
        [&] {
            for (const auto& x : watch.coords(mark))
                if (x.state == "Alert") return true;
            return false;
        },
        10))
        << watch.text().substr(mark).substr(0, 3000);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(slews(), slews_before) << "the program slewed for a refused goto";
    mark = watch.size();
    ASSERT_TRUE(eventually(
        [&] {
            u = watch.coords(mark);
            return u.size() >= 2 && !std::isnan(u.back().ra) && !std::isnan(u.back().dec);
        },
        10));
    to_j2000(u.back().ra, u.back().dec, ra_j, dec_j);
    ASSERT_TRUE(panel_position(t.screen(), ra_panel, dec_panel));
    EXPECT_NEAR(ra_j, ra_panel + 0.5 / 60, 0.7 / 60) << "RA after the refusal: " << u.back().ra;
    EXPECT_NEAR(dec_j, dec_panel + (dec_panel < 0 ? -0.5 : 0.5) / 60, 0.7 / 60) << "Dec after the refusal: " << u.back().dec;
}

INSTANTIATE_TEST_SUITE_P(Drivers, IndiE2E, ::testing::Values("indi_lx200basic", "indi_lx200generic"),
                         [](const auto& info) { return std::string(info.param).substr(5); });

// The drivers with a hand pad: their motion controls move the counters
// and stop them, at the rates they choose; their Alignment switch (Land,
// AltAz) turns tracking off and on.
class IndiMotionE2E : public ::testing::TestWithParam<const char*> {};

TEST_P(IndiMotionE2E, HandPadMovesTheTelescopeAndStops) {
    TmuxSession t;
    int link_port = 0;
    ASSERT_NO_FATAL_FAILURE(start_aligned_with_link(t, link_port));
    IndiServer indi(t.work_dir + "/../indi", GetParam());
    std::string dev = indi.device();
    ASSERT_FALSE(dev.empty()) << "indiserver did not start " << GetParam();
    ASSERT_NO_FATAL_FAILURE(connect_driver(indi, dev, link_port));
    ASSERT_TRUE(t.wait_for("Link: 1", 5));

    // Land: tracking off, so that only the hand pad moves the counters.
    indi.setprop(dev + ".Alignment.Land=On");
    ASSERT_TRUE(t.wait_for("Trk: Off", 5)) << t.screen();
    ASSERT_TRUE(comes_to_rest(t, 5));

    struct Case {
        const char* rate;    // 1x guide (:RG#) ... 4x slew (:RS#)
        const char* motion;  // the property and its element
        double step;         // degrees a press (0.08 fine, 2.56 coarse at 0.01 a step)
        const char* field;
        int sign;
    } cases[] = {
        {"1x", "TELESCOPE_MOTION_NS.MOTION_NORTH", 0.08, "Alt:", +1},
        {"1x", "TELESCOPE_MOTION_NS.MOTION_SOUTH", 0.08, "Alt:", -1},
        // West turns the azimuth as the pan's Right key: the azimuth from
        // north through east grows (towards the west as you face south).
        {"4x", "TELESCOPE_MOTION_WE.MOTION_WEST", 2.56, "Az:", +1},
        {"4x", "TELESCOPE_MOTION_WE.MOTION_EAST", 2.56, "Az:", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.motion);
        indi.setprop(dev + ".TELESCOPE_SLEW_RATE." + c.rate + "=On");
        double before = panel_number(t.screen(), c.field);
        indi.setprop(dev + "." + c.motion + "=On");
        EXPECT_TRUE(eventually([&] { return std::fabs(panel_number(t.screen(), c.field) - before) >= 2 * c.step - 1e-6; }, 5))
            << t.screen();
        indi.setprop(dev + "." + c.motion + "=Off");
        ASSERT_TRUE(comes_to_rest(t, 5)) << "the motion did not stop";
        double moved = panel_number(t.screen(), c.field) - before;
        if (std::fabs(moved) > 180) moved -= std::copysign(360, moved);
        EXPECT_GT(moved * c.sign, 0) << moved;
        // Whole presses only.
        EXPECT_NEAR(std::remainder(moved, c.step), 0, 0.011) << moved;
    }

    // AltAz: tracking on again, from where the hand pad left the telescope.
    indi.setprop(dev + ".Alignment.AltAz=On");
    EXPECT_TRUE(t.wait_for("Trk: On", 5)) << t.screen();

    // What the autostar family reads besides: the horizon, the sidereal
    // time and the alignment status, as the panel shows them.
    Lx200Socket q(link_port);
    ASSERT_TRUE(q.ok());
    std::string screen = t.screen();
    std::string gw = q.ask(":GW#");
    EXPECT_EQ(gw, "AT2#");
    std::smatch m;
    std::string ga = q.ask(":GA#"), gz = q.ask(":GZ#"), gs = q.ask(":GS#");
    ASSERT_TRUE(std::regex_match(ga, m, std::regex("([+-])(\\d\\d)\\*(\\d\\d):(\\d\\d)#"))) << ga;
    double alt = (std::stoi(m[2]) + std::stoi(m[3]) / 60.0 + std::stoi(m[4]) / 3600.0) * (m[1] == "-" ? -1 : 1);
    EXPECT_NEAR(alt, panel_number(screen, "Alt:"), 0.02);
    ASSERT_TRUE(std::regex_match(gz, m, std::regex("(\\d\\d\\d)\\*(\\d\\d):(\\d\\d)#"))) << gz;
    double az = std::stoi(m[1]) + std::stoi(m[2]) / 60.0 + std::stoi(m[3]) / 3600.0;
    // From north through east, as the panel's.
    EXPECT_NEAR(std::remainder(az - panel_number(screen, "Az:"), 360), 0, 0.02) << gz;
    ASSERT_TRUE(std::regex_match(gs, m, std::regex("(\\d\\d):(\\d\\d):(\\d\\d)#"))) << gs;
    ASSERT_TRUE(std::regex_search(screen, m, std::regex("LST: (\\d\\d):(\\d\\d):(\\d\\d)")));
    std::smatch g;
    std::regex_match(gs, g, std::regex("(\\d\\d):(\\d\\d):(\\d\\d)#"));
    auto secs = [](const std::smatch& x) { return std::stoi(x[1]) * 3600 + std::stoi(x[2]) * 60 + std::stoi(x[3]); };
    EXPECT_NEAR(std::remainder(secs(g) - secs(m), 86400), 0, 3) << gs;
    EXPECT_TRUE(t.program_running());
}

INSTANTIATE_TEST_SUITE_P(Drivers, IndiMotionE2E,
                         ::testing::Values("indi_lx200generic", "indi_lx200autostar", "indi_lx200gps"),
                         [](const auto& info) { return std::string(info.param).substr(5); });

// A phone that drops off the network in the middle of a motion: the motor
// stops within 2 seconds, whether the connection closes or just falls silent.
TEST(LinkMotionE2E, ADroppedClientStopsTheMotorWithinTwoSeconds) {
    TmuxSession t;
    int link_port = 0;
    ASSERT_NO_FATAL_FAILURE(start_aligned_with_link(t, link_port));
    {
        Lx200Socket c(link_port);
        ASSERT_TRUE(c.ok());
        c.send_text(":AL#");
        ASSERT_TRUE(t.wait_for("Trk: Off", 5));
    }
    for (bool close_it : {true, false}) {
        SCOPED_TRACE(close_it ? "closed" : "silent");
        Lx200Socket c(link_port);
        ASSERT_TRUE(c.ok());
        const double before = panel_number(t.screen(), "Alt:");
        c.send_text(close_it ? ":RG#:Ms#" : ":RG#:Mn#");
        ASSERT_TRUE(eventually([&] { return panel_number(t.screen(), "Alt:") != before; }, 3)) << t.screen();
        auto dropped = std::chrono::steady_clock::now();
        if (close_it) c.close_now();
        // Two seconds after the last byte the motion has ended; what the
        // panel shows then holds.
        std::this_thread::sleep_until(dropped + 2200ms + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                             std::chrono::duration<double>(timing_slack_s())));
        const std::string at_two = t.row(20);
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(t.row(20), at_two) << "still moving after 2 s";
        EXPECT_TRUE(t.program_running());
    }
}

// A planetarium's coarse arrow button held up, aligned: the telescope stops
// at the zenith with a beep and the reason at the main menu, and after the
// button is let go tracking holds it there instead of jumping away.
TEST(LinkMotionE2E, ACoarseArrowButtonStopsAtTheZenith) {
    TmuxSession t;
    int link_port = 0;
    ASSERT_NO_FATAL_FAILURE(start_aligned_with_link(t, link_port));
    Lx200Socket c(link_port);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(t.wait_for("Link: 1", 5));
    c.send_text(":RS#:Mn#");
    // Held: the client keeps talking, as a planetarium does, so that its
    // silence does not end the motion.
    const bool stopped = eventually(
        [&] {
            c.send_text(":Mn#");
            return t.screen().find("Stopped at the zenith: the altitude goes no higher than 90 degrees.") !=
                   std::string::npos;
        },
        15);
    ASSERT_TRUE(stopped) << t.screen();
    EXPECT_NE(t.row(15).find("Stopped at the zenith"), std::string::npos) << t.screen();
    const double top = panel_number(t.screen(), "Alt:");
    EXPECT_LE(top, 90.0);
    EXPECT_GT(top, 90.0 - 2.56);
    c.send_text(":Qn#");
    std::this_thread::sleep_for(3s);
    const std::string after = t.screen();
    EXPECT_NEAR(panel_number(after, "Alt:"), top, 0.5) << after;
    EXPECT_NE(after.find("Trk: On"), std::string::npos) << after;
    EXPECT_EQ(after.find("Tracking stopped"), std::string::npos) << after;
    EXPECT_TRUE(t.program_running());
}

namespace {
// An LX200 client on the program's pseudo-terminal, opened as a serial
// program opens its port.
class SerialLx200 {
public:
    explicit SerialLx200(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~SerialLx200() {
        if (fd_ >= 0) close(fd_);
    }
    SerialLx200(const SerialLx200&) = delete;
    SerialLx200& operator=(const SerialLx200&) = delete;
    bool ok() const { return fd_ >= 0; }
    void send_text(const std::string& s) { (void)!write(fd_, s.data(), s.size()); }
    // The answer up to '#'; what came when 3 s pass without a byte.
    std::string ask(const std::string& cmd) {
        send_text(cmd);
        std::string out;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 3000) <= 0) return out;
            char c;
            ssize_t n = read(fd_, &c, 1);
            if (n < 0 && errno == EAGAIN) continue;
            if (n != 1) return out;
            out.push_back(c);
            if (c == '#') return out;
        }
    }

private:
    int fd_;
};

// The altitude of a :GA# answer, "sDD*MM:SS#", in degrees.
double lx200_altitude(const std::string& reply) {
    std::smatch m;
    if (!std::regex_match(reply, m, std::regex("([+-])(\\d\\d)\\*(\\d\\d):(\\d\\d)#"))) return NAN;
    double v = std::stoi(m[2]) + std::stoi(m[3]) / 60.0 + std::stoi(m[4]) / 3600.0;
    return m[1] == "-" ? -v : v;
}
}  // namespace

// Two planetarium clients on the arrow buttons: A holds the altitude down;
// half a second later B presses E and lets it go after 0.3 s, then only
// asks for the altitude every 0.8 s. However A leaves, closing its socket
// or falling silent with it open, and also when B is the pseudo-terminal,
// the altitude B reads stands still from 2.4 s after A's last byte: the
// motion was A's, not the last presser's.
TEST(LinkMotionE2E, AClientsMotionStopsWhenItGoesThoughAnotherPressedSince) {
    TmuxSession t;
    int link_port = 0;
    const std::string pty = t.work_dir + "/lx200";
    ASSERT_NO_FATAL_FAILURE(start_aligned_with_link(t, link_port, pty));
    {
        Lx200Socket c(link_port);
        ASSERT_TRUE(c.ok());
        c.send_text(":AL#");  // tracking off: only the buttons move the counters
        ASSERT_TRUE(t.wait_for("Trk: Off", 5));
    }
    struct Case {
        const char* what;
        bool a_closes, b_serial;
    } cases[] = {
        {"A closes its socket", true, false},
        {"A falls silent, its socket open", false, false},
        {"A closes its socket, B is the pseudo-terminal", true, true},
        {"A falls silent, B is the pseudo-terminal", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lx200Socket a(link_port);
        ASSERT_TRUE(a.ok());
        std::unique_ptr<Lx200Socket> b_socket;
        std::unique_ptr<SerialLx200> b_serial;
        if (c.b_serial) {
            b_serial = std::make_unique<SerialLx200>(pty);
            ASSERT_TRUE(b_serial->ok()) << pty;
        } else {
            b_socket = std::make_unique<Lx200Socket>(link_port);
            ASSERT_TRUE(b_socket->ok());
        }
        auto b_send = [&](const std::string& s) { c.b_serial ? b_serial->send_text(s) : b_socket->send_text(s); };
        auto b_altitude = [&] { return lx200_altitude(c.b_serial ? b_serial->ask(":GA#") : b_socket->ask(":GA#")); };

        const double before = b_altitude();
        ASSERT_FALSE(std::isnan(before));
        const auto pressed = std::chrono::steady_clock::now();
        a.send_text(":RG#:Ms#");
        std::this_thread::sleep_until(pressed + 500ms);
        b_send(":Me#");
        std::this_thread::sleep_until(pressed + 800ms);
        b_send(":Qe#");
        if (c.a_closes) a.close_now();
        // B's polls, 0.8 s apart from 1.6 s after A's last byte.
        std::vector<double> alt;
        for (int k = 2; k <= 6; ++k) {
            std::this_thread::sleep_until(pressed + k * 800ms);
            alt.push_back(b_altitude());
        }
        EXPECT_LT(alt[0], before - 0.05) << "A's motion ran";
        // The altitude holds from the poll at 2.4 s on; when A closed its
        // socket (at 0.8 s), from the first poll on.
        const size_t held = c.a_closes ? 0 : 1;
        for (size_t i = held + 1; i < alt.size(); ++i)
            EXPECT_EQ(alt[i], alt[held]) << "still moving " << (i + 2) * 0.8 << " s after A's last byte: "
                                         << before << " then " << alt[held] << ", ..., " << alt[i];
        EXPECT_TRUE(t.program_running());
    }
}
