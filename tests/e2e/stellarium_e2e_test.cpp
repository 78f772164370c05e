// The real Stellarium as a client: Debian's Stellarium under Xvfb, its
// Telescope Control plugin with one slot on the Stellarium protocol and one
// "Meade LX200 (compatible)" slot on the program's pseudo-terminal. A star
// is selected and the telescope sent to it through Stellarium's own
// RemoteControl plugin (the "move telescope to selection" action, as the
// user's Ctrl+1 and Ctrl+2); the program slews there, and Stellarium's
// telescope stands on the star.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_align.h"
#include "support/e2e_steps.h"
#include "support/loopback.h"
#include "support/tmux_driver.h"
#include "sky/bodies.h"
#include "sky/time_scales.h"

namespace {
using namespace std::chrono_literals;

const char* DEFAULT_CFG = "/usr/share/stellarium/data/default_cfg.ini";

std::string quote(const std::string& s) { return "'" + s + "'"; }

bool have(const std::string& program) {
    return run_command("command -v " + program + " >/dev/null 2>&1 && echo yes").find("yes") != std::string::npos;
}

// Sets key = value in [section] of an ini text, adding what is missing.
std::string set_ini(const std::string& text, const std::string& section, const std::string& key,
                    const std::string& value) {
    std::istringstream in(text);
    std::string line, out;
    bool inside = false, done = false, seen_section = false;
    while (std::getline(in, line)) {
        const bool header = !line.empty() && line[0] == '[';
        if (header) {
            if (inside && !done) {
                out += key + " = " + value + "\n";
                done = true;
            }
            inside = line == "[" + section + "]";
            seen_section = seen_section || inside;
        } else if (inside && !done) {
            std::smatch m;
            if (std::regex_match(line, m, std::regex("\\s*([A-Za-z0-9_/]+)\\s*=.*")) && m[1] == key) {
                out += key + " = " + value + "\n";
                done = true;
                continue;
            }
        }
        out += line + "\n";
    }
    if (!done) {
        if (!seen_section) out += "\n[" + section + "]\n";
        out += key + " = " + value + "\n";
    }
    return out;
}

std::string read_all(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

template <class F>
bool eventually(F f, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (f()) return true;
        std::this_thread::sleep_for(200ms);
    }
    return f();
}

// Xvfb on a display it picks free, and Stellarium on it with a HOME of its
// own; both ended with the test.
class Stellarium {
public:
    Stellarium(const std::string& dir, int remote_port) : dir_(dir), port_(remote_port) {}
    ~Stellarium() {
        for (int pid : {stellarium_pid_, xvfb_pid_})
            if (pid > 0) kill(pid, SIGKILL);
    }
    std::string home() const { return dir_ + "/home"; }
    std::string user_dir() const { return home() + "/.stellarium"; }

    bool start() {
        std::string pid = run_command("cd " + quote(dir_) + " && (Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp "
                                      "3>display >xvfb.log 2>&1 & echo $!)");
        xvfb_pid_ = std::atoi(pid.c_str());
        if (!eventually([&] { return !read_all(dir_ + "/display").empty(); }, 10)) return false;
        display_ = ":" + std::to_string(std::atoi(read_all(dir_ + "/display").c_str()));
        pid = run_command("cd " + quote(dir_) + " && (HOME=" + quote(home()) + " DISPLAY=" + display_ +
                          " LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb stellarium >stellarium.out 2>&1 & echo $!)");
        stellarium_pid_ = std::atoi(pid.c_str());
        return stellarium_pid_ > 0;
    }
    bool running() const { return stellarium_pid_ > 0 && kill(stellarium_pid_, 0) == 0; }
    std::string log() const { return read_all(user_dir() + "/log.txt"); }

    // RemoteControl: a script line, an action, an object's J2000 position.
    std::string post(const std::string& path, const std::string& data) const {
        return run_command("curl -s -m 5 --data-urlencode " + quote(data) + " http://127.0.0.1:" +
                           std::to_string(port_) + path);
    }
    std::string get(const std::string& path) const {
        return run_command("curl -s -m 5 'http://127.0.0.1:" + std::to_string(port_) + path + "'");
    }
    bool position(const std::string& name, double& ra_hours, double& dec_deg) const {
        std::string j = get("/api/objects/info?format=json&name=" + name);
        std::smatch m;
        if (!std::regex_search(j, m, std::regex("\"raJ2000\":\\s*(-?[0-9.eE+-]+)"))) return false;
        ra_hours = std::fmod(std::stod(m[1]) / 15 + 48, 24);
        if (!std::regex_search(j, m, std::regex("\"decJ2000\":\\s*(-?[0-9.eE+-]+)"))) return false;
        dec_deg = std::stod(m[1]);
        return true;
    }

private:
    std::string dir_, display_;
    int port_;
    int xvfb_pid_ = 0, stellarium_pid_ = 0;
};

// Degrees between two J2000 positions.
double apart_deg(double ra1, double dec1, double ra2, double dec2) {
    const double k = M_PI / 180;
    double c = std::sin(dec1 * k) * std::sin(dec2 * k) +
               std::cos(dec1 * k) * std::cos(dec2 * k) * std::cos((ra1 - ra2) * 15 * k);
    return std::acos(std::fmax(-1.0, std::fmin(1.0, c))) / k;
}

// The panel's "Ra:  18, 36" and "Dec: +38, 47" as hours and degrees.
bool panel_radec(const std::string& screen, double& ra, double& dec) {
    std::smatch m;
    if (!std::regex_search(screen, m, std::regex("Ra: +(\\d+), *(\\d+)"))) return false;
    ra = std::stoi(m[1]) + std::stoi(m[2]) / 60.0;
    if (!std::regex_search(screen, m, std::regex("Dec: ([+-]?)(\\d+), *(-?\\d+)"))) return false;
    double d = std::stoi(m[2]) + std::abs(std::stoi(m[3])) / 60.0;
    dec = m[1] == "-" ? -d : d;
    return true;
}

// How many slews the program has announced so far.
int slews(const TmuxSession& t) {
    const std::string log = t.terminal_log();
    int n = 0;
    for (size_t at = log.find("SLEWING TELESCOPE"); at != std::string::npos; at = log.find("SLEWING TELESCOPE", at + 1))
        ++n;
    return n;
}

// A "sDDD*MM#" of :Gg# or :Gt# in degrees.
double lx200_degrees(const std::string& reply) {
    std::smatch m;
    if (!std::regex_match(reply, m, std::regex("([+-])(\\d+)\\*(\\d\\d)#"))) return NAN;
    double v = std::stoi(m[2]) + std::stoi(m[3]) / 60.0;
    return m[1] == "-" ? -v : v;
}

// Stellarium's own defaults (a config.ini of a few keys crashes it at
// start-up), with the two plugins loaded and those that reach the internet
// left out; the site; a telescope slot on the Stellarium protocol and, with
// a pseudo-terminal, a "Meade LX200 (compatible)" slot on it.
bool configure(const Stellarium& s, int remote, int st, const std::string& pty, double east, double lat) {
    run_command("mkdir -p " + quote(s.user_dir() + "/modules/TelescopeControl") + " " + quote(s.user_dir() + "/scripts"));
    std::string cfg = read_all(DEFAULT_CFG);
    if (cfg.empty()) return false;
    for (auto [plugin, on] : {std::pair{"TelescopeControl", "true"}, {"RemoteControl", "true"}, {"Satellites", "false"},
                              {"Exoplanets", "false"}, {"Novae", "false"}, {"MeteorShowers", "false"}})
        cfg = set_ini(cfg, "plugins_load_at_startup", plugin, on);
    cfg = set_ini(cfg, "video", "fullscreen", "false");
    cfg = set_ini(cfg, "video", "screen_w", "640");
    cfg = set_ini(cfg, "video", "screen_h", "480");
    cfg = set_ini(cfg, "main", "check_requirements", "false");
    cfg = set_ini(cfg, "RemoteControl", "enabled", "true");
    cfg = set_ini(cfg, "RemoteControl", "autostart", "true");
    cfg = set_ini(cfg, "RemoteControl", "use_password", "false");
    cfg = set_ini(cfg, "RemoteControl", "port", std::to_string(remote));
    cfg = set_ini(cfg, "scripts", "startup_script", "vantorix_site.ssc");
    std::ofstream(s.user_dir() + "/config.ini") << cfg;
    std::ofstream(s.user_dir() + "/scripts/vantorix_site.ssc")
        << "core.setObserverLocation(" << east << ", " << lat << ", 0, 0, \"vantorix\", \"Earth\");\n";
    // Version 0.4.1 is the plugin's own: with any other Stellarium sets the
    // file aside and loads nothing.
    std::ofstream json(s.user_dir() + "/modules/TelescopeControl/telescopes.json");
    json << "{\n  \"version\": \"0.4.1\",\n"
         << "  \"1\": {\"name\": \"VxStellarium\", \"connection\": \"remote\", \"equinox\": \"J2000\", "
            "\"host_name\": \"localhost\", \"tcp_port\": "
         << st << ", \"delay\": 500000, \"connect_at_startup\": true}";
    if (!pty.empty())
        json << ",\n  \"2\": {\"name\": \"VxLX200\", \"connection\": \"internal\", \"equinox\": \"JNow\", "
                "\"device_model\": \"Meade LX200 (compatible)\", \"serial_port\": \""
             << pty << "\", \"tcp_port\": " << free_port() << ", \"delay\": 500000, \"connect_at_startup\": true}";
    json << "\n}\n";
    return true;
}
}  // namespace

TEST(StellariumE2E, BothSlotsSendTheTelescopeToAStarAndSeeItThere) {
    if (!have("stellarium") || !have("Xvfb") || !have("curl"))
        GTEST_SKIP() << "Stellarium, Xvfb or curl is not installed (tools/deps.sh test installs them)";

    TmuxSession t;
    const int lx = free_port(), st = free_port(), remote = free_port();
    const std::string pty = t.work_dir + "/lx200";
    t.set_settings("[Link]\nADDRESS=127.0.0.1\nLX200_PORT=" + std::to_string(lx) + "\nSTELLARIUM_PORT=" +
                   std::to_string(st) + "\nLX200_PTY=" + pty + "\n");
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    struct stat sb {};
    ASSERT_EQ(lstat(pty.c_str(), &sb), 0) << "no pseudo-terminal at " << pty;

    // The site Stellarium is given: the latitude the program found, and the
    // longitude its sidereal time stands for.
    double lat, east;
    {
        Lx200Socket q(lx);
        ASSERT_TRUE(q.ok());
        lat = lx200_degrees(q.ask(":Gt#"));
        east = -lx200_degrees(q.ask(":Gg#"));  // LX200 longitudes count west
    }
    ASSERT_FALSE(std::isnan(lat) || std::isnan(east));

    const std::string dir = t.work_dir + "/../stellarium";
    Stellarium s(dir, remote);
    run_command("mkdir -p " + quote(s.user_dir() + "/modules/TelescopeControl") + " " + quote(s.user_dir() + "/scripts"));
    ASSERT_TRUE(configure(s, remote, st, pty, east, lat));
    ASSERT_TRUE(s.start()) << read_all(dir + "/xvfb.log");

    ASSERT_TRUE(eventually([&] { return s.log().find("Connection established") != std::string::npos; }, 60))
        << "Stellarium did not connect; its log ends:\n"
        << s.log().substr(s.log().size() > 3000 ? s.log().size() - 3000 : 0);
    ASSERT_TRUE(t.wait_for("Link: 2", 20)) << "both slots on the panel";
    // Asked about a telescope that has no position yet, Stellarium 0.22
    // can crash: let both hear a few.
    std::this_thread::sleep_for(4s);
    ASSERT_TRUE(eventually([&] { return s.get("/api/main/status").find("location") != std::string::npos; }, 20))
        << "RemoteControl does not answer";

    // With tracking off the sky drifts past the telescope: in the first
    // seconds after the connection Stellarium's telescope moves steadily with
    // it, never back to an older position (which it returns when the newest
    // it has is older than its delay of 0.5 s).
    {
        Lx200Socket q(lx);
        q.send_text(":AL#");
        ASSERT_TRUE(t.wait_for("Trk: Off", 5));
        std::vector<double> ras;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 16; ++i) {
            double ra, dec;
            if (s.position("VxStellarium", ra, dec)) ras.push_back(ra);
            std::this_thread::sleep_until(start + (i + 1) * 250ms);
        }
        ASSERT_GE(ras.size(), 12u);
        // A frame of Stellarium's that comes late may show one old position
        // now and then; with one position a second it is every second.
        int back = 0;
        for (size_t i = 1; i < ras.size(); ++i) back += std::remainder(ras[i] - ras[i - 1], 24) < -1.0 / 3600;
        EXPECT_LE(back, 1) << "samples that went back";
        // Some 4 s of sidereal drift (4 s of RA) from the first to the last,
        // less what Stellarium still shows from before tracking stopped.
        const double drift = std::remainder(ras.back() - ras.front(), 24) * 3600;
        std::string seen;
        for (double r : ras) seen += std::to_string((r - ras.front()) * 3600) + " ";
        EXPECT_GT(drift, 1.0) << "seconds of RA from the first: " << seen;
        EXPECT_LT(drift, 6.0) << seen;
        q.send_text(":AA#");
        ASSERT_TRUE(t.wait_for("Trk: On", 5));
    }

    // A goto the program refuses over the pseudo-terminal: Canopus never
    // rises at latitude 40. Stellarium reads the refusal up to its '#' and
    // its link goes on (the goto after it is the test).
    EXPECT_EQ(s.post("/api/scripts/direct", "code=core.selectObjectByName(\"Canopus\", false);"), "ok");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(s.post("/api/stelaction/do", "id=actionMove_Telescope_To_Selection_2"), "ok");
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(slews(t), 0) << "a target below the horizon was taken";

    struct Case {
        int slot;
        const char* telescope;
        const char* star;
        double ra, dec;  // J2000
    } cases[] = {
        {1, "VxStellarium", "Vega", 18.6156, 38.7837},
        {2, "VxLX200", "Arcturus", 14.2610, 19.1824},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.telescope);
        EXPECT_EQ(s.post("/api/scripts/direct", std::string("code=core.selectObjectByName(\"") + c.star + "\", false);"),
                  "ok");
        std::this_thread::sleep_for(500ms);
        const int before = slews(t);
        EXPECT_EQ(s.post("/api/stelaction/do", "id=actionMove_Telescope_To_Selection_" + std::to_string(c.slot)), "ok");
        // The program slews: a long slew ends on the flying align's offer,
        // which F1 declines.
        ASSERT_TRUE(eventually([&] { return slews(t) > before; }, 10)) << t.screen();
        auto on_star = [&] {
            double ra, dec;
            // The panel cuts to the minute.
            return panel_radec(t.screen(), ra, dec) && apart_deg(ra + 0.5 / 60, dec + 0.5 / 60, c.ra, c.dec) < 0.2;
        };
        ASSERT_TRUE(eventually([&] { return t.screen().find("Hit F1 when done.") != std::string::npos || on_star(); }, 20))
            << t.screen();
        if (t.screen().find("Hit F1 when done.") != std::string::npos) t.key("F1");
        ASSERT_TRUE(t.wait_for("**** MAIN MENU ****", 10)) << t.screen();
        EXPECT_TRUE(eventually(on_star, 5)) << t.screen();
        // Stellarium's telescope stands on the star.
        double ra = NAN, dec = NAN;
        EXPECT_TRUE(eventually(
            [&] { return s.position(c.telescope, ra, dec) && apart_deg(ra, dec, c.ra, c.dec) < 2.0 / 60; }, 10))
            << c.telescope << " at RA " << ra << " Dec " << dec;
        ASSERT_TRUE(s.running()) << "Stellarium ended";
    }
    // The LX200 slot kept its link the whole time (a parser that fails
    // resets it every 10 s, and the panel would drop to one client).
    EXPECT_TRUE(t.wait_for("Link: 2", 1)) << t.screen();
    EXPECT_TRUE(t.program_running());
}

// The program's places of the Sun, the Moon and the planets against the
// real Stellarium's, for a few dates and sites: its topocentric apparent
// places of the date (RemoteControl's "ra" and "dec"), the atmosphere off,
// with its Delta T set to the program's TT - UT1 (69.184 s; the lunar n-dot
// at ELP2000's own -23.8946, so that Stellarium adds no correction to it).
TEST(StellariumE2E, BodiesStandWhereStellariumComputesThem) {
    if (!have("stellarium") || !have("Xvfb") || !have("curl"))
        GTEST_SKIP() << "Stellarium, Xvfb or curl is not installed (tools/deps.sh test installs them)";
    char scratch[] = "/tmp/vantorix-bodies-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    struct Remove {
        std::string dir;
        ~Remove() { run_command("rm -rf " + quote(dir)); }
    } remove{scratch};
    const int remote = free_port();
    const std::string dir = std::string(scratch) + "/stellarium";
    Stellarium s(dir, remote);
    run_command("mkdir -p " + quote(s.user_dir()));
    std::string cfg = read_all(DEFAULT_CFG);
    ASSERT_FALSE(cfg.empty()) << DEFAULT_CFG;
    for (auto [plugin, on] : {std::pair{"TelescopeControl", "false"}, {"RemoteControl", "true"}, {"Satellites", "false"},
                              {"Exoplanets", "false"}, {"Novae", "false"}, {"MeteorShowers", "false"}})
        cfg = set_ini(cfg, "plugins_load_at_startup", plugin, on);
    cfg = set_ini(cfg, "video", "fullscreen", "false");
    cfg = set_ini(cfg, "video", "screen_w", "640");
    cfg = set_ini(cfg, "video", "screen_h", "480");
    cfg = set_ini(cfg, "main", "check_requirements", "false");
    cfg = set_ini(cfg, "RemoteControl", "enabled", "true");
    cfg = set_ini(cfg, "RemoteControl", "autostart", "true");
    cfg = set_ini(cfg, "RemoteControl", "use_password", "false");
    cfg = set_ini(cfg, "RemoteControl", "port", std::to_string(remote));
    cfg = set_ini(cfg, "navigation", "time_correction_algorithm", "Custom");
    cfg = set_ini(cfg, "custom_time_correction", "year", "2000");
    cfg = set_ini(cfg, "custom_time_correction", "ndot", "-23.8946");
    cfg = set_ini(cfg, "custom_time_correction", "coefficients", "69.184,0,0");
    cfg = set_ini(cfg, "landscape", "flag_atmosphere", "false");
    std::ofstream(s.user_dir() + "/config.ini") << cfg;
    ASSERT_TRUE(s.start()) << read_all(dir + "/xvfb.log");
    ASSERT_TRUE(eventually([&] { return s.get("/api/main/status").find("location") != std::string::npos; }, 60))
        << "RemoteControl does not answer";
    ASSERT_EQ(s.post("/api/scripts/direct", "code=core.setTimeRate(0); LandscapeMgr.setFlagAtmosphere(false);"), "ok");

    struct Case {
        const char* date;  // UTC
        double lat, lon;
    } cases[] = {
        {"2027-03-14T21:30:00", 48.8534, 2.3488},
        {"2034-09-02T03:00:00", -29.2567, -70.7377},
        {"2045-01-20T12:00:00", 35.6895, 139.6917},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        ASSERT_EQ(s.post("/api/scripts/direct", "code=core.setObserverLocation(" + std::to_string(c.lon) + ", " +
                                                    std::to_string(c.lat) + ", 0, 0, \"t\", \"Earth\"); core.setDate(\"" +
                                                    c.date + "\", \"utc\");"),
                  "ok");
        std::this_thread::sleep_for(500ms);
        const std::string status = s.get("/api/main/status");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(status, m, std::regex("\"jday\":\\s*([0-9.]+)"))) << status;
        const double jd = std::stod(m[1]);
        ASSERT_TRUE(std::regex_search(status, m, std::regex("\"deltaT\":\\s*([0-9.eE+-]+)"))) << status;
        ASSERT_NEAR(std::stod(m[1]) * 86400, 69.184, 0.01) << "Stellarium's Delta T";
        Site site;
        site.known = true;
        site.latitude_deg = c.lat;
        site.longitude_deg = c.lon;
        for (Body b : ALL_BODIES) {
            const std::string j = s.get(std::string("/api/objects/info?format=json&name=") + body_name(b));
            ASSERT_TRUE(std::regex_search(j, m, std::regex("\"ra\":\\s*(-?[0-9.eE+-]+)"))) << j;
            const double ra = std::stod(m[1]) / 15;
            ASSERT_TRUE(std::regex_search(j, m, std::regex("\"dec\":\\s*(-?[0-9.eE+-]+)"))) << j;
            const double dec = std::stod(m[1]);
            const BodyPlace p = body_place(b, jd, site);
            EXPECT_LT(apart_deg(p.ra_hours, p.dec_deg, ra, dec) * 60, b == Body::moon ? 0.5 : 0.25) << body_name(b);
        }
    }
}

// Stellarium sends Jupiter: the program takes the goto as the planet,
// slews there, names it on the catalog panel and tracks it at its own rate,
// and Stellarium's telescope stands on Jupiter. The mount is aligned so
// that Jupiter is on the meridian (in a season when it stands near the Sun,
// the first of Saturn, Uranus and Neptune that stands far from it).
TEST(StellariumE2E, StellariumSendsJupiterAndTheProgramTracksIt) {
    if (!have("stellarium") || !have("Xvfb") || !have("curl"))
        GTEST_SKIP() << "Stellarium, Xvfb or curl is not installed (tools/deps.sh test installs them)";
    const double jd = clock_julian_date();
    ASSERT_TRUE(sky_date_usable(jd));
    const BodyPlace sun = body_place(Body::sun, jd, Site{});
    Body planet = Body::jupiter;
    BodyPlace p{};
    for (Body b : {Body::jupiter, Body::saturn, Body::uranus, Body::neptune}) {
        planet = b;
        p = body_place(b, jd, Site{});
        if (apart_deg(p.ra_hours, p.dec_deg, sun.ra_hours, sun.dec_deg) > 40) break;
    }
    const std::string name = body_name(planet);

    TmuxSession t;
    const int lx = free_port(), st = free_port(), remote = free_port();
    t.set_settings("[Link]\nADDRESS=127.0.0.1\nLX200_PORT=" + std::to_string(lx) + "\nSTELLARIUM_PORT=" +
                   std::to_string(st) + "\n");
    ASSERT_NO_FATAL_FAILURE(start_at_main_menu(t));
    ASSERT_NO_FATAL_FAILURE(align_at_lst(t, p.ra_hours));
    double lat, east;
    {
        Lx200Socket q(lx);
        ASSERT_TRUE(q.ok());
        lat = lx200_degrees(q.ask(":Gt#"));
        east = -lx200_degrees(q.ask(":Gg#"));
    }
    ASSERT_FALSE(std::isnan(lat) || std::isnan(east));

    const std::string dir = t.work_dir + "/../stellarium";
    Stellarium s(dir, remote);
    ASSERT_TRUE(configure(s, remote, st, "", east, lat));
    ASSERT_TRUE(s.start()) << read_all(dir + "/xvfb.log");
    ASSERT_TRUE(eventually([&] { return s.log().find("Connection established") != std::string::npos; }, 60))
        << s.log().substr(s.log().size() > 3000 ? s.log().size() - 3000 : 0);
    ASSERT_TRUE(t.wait_for("Link: 1", 20));
    std::this_thread::sleep_for(4s);
    ASSERT_TRUE(eventually([&] { return s.get("/api/main/status").find("location") != std::string::npos; }, 20));

    EXPECT_EQ(s.post("/api/scripts/direct", "code=core.selectObjectByName(\"" + name + "\", false);"), "ok");
    std::this_thread::sleep_for(500ms);
    const int before = slews(t);
    EXPECT_EQ(s.post("/api/stelaction/do", "id=actionMove_Telescope_To_Selection_1"), "ok");
    ASSERT_TRUE(eventually([&] { return slews(t) > before; }, 10)) << t.screen();
    ASSERT_TRUE(eventually([&] {
        const std::string sc = t.screen();
        return sc.find("Hit F1 when done.") != std::string::npos || sc.find("Nam: " + name) != std::string::npos;
    }, 30)) << t.screen();
    if (t.screen().find("Hit F1 when done.") != std::string::npos) t.key("F1");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****", 10)) << t.screen();
    EXPECT_TRUE(t.wait_for("Nam: " + name, 5)) << t.screen();
    EXPECT_TRUE(t.wait_for("Cat: Planet", 5));
    EXPECT_TRUE(t.wait_for("Trk: On", 5));
    // Stellarium's telescope on the planet, and still on it half a minute on.
    for (int look = 0; look < 2; ++look) {
        if (look) std::this_thread::sleep_for(30s);
        double tra = NAN, tdec = NAN, pra = NAN, pdec = NAN;
        EXPECT_TRUE(eventually(
            [&] {
                return s.position("VxStellarium", tra, tdec) && s.position(name, pra, pdec) &&
                       apart_deg(tra, tdec, pra, pdec) < 2.0 / 60;
            },
            10))
            << name << " at " << pra << " " << pdec << ", the telescope at " << tra << " " << tdec;
    }
    ASSERT_TRUE(s.running());
    EXPECT_TRUE(t.program_running());
}
