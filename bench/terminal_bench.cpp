// The real program in a pseudo-terminal: time from start to the first
// prompt and from the typed name to the main menu (catalogs loaded), and,
// while idle at the main menu and in the pan loop, and at the main menu
// while tracking a star on a mount of 0.00107 and 0.00131 degree a step
// (offline: the counters follow as the motors would), the processor time
// used and the bytes written to the terminal per second.
//
// Usage: terminal_bench [seconds-idle] (default 10)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::string seen;
    long bytes = 0;

    // Reads what the program wrote for up to secs seconds; stops early once
    // want appears (when given).
    bool pump(double secs, const std::string& want = "") {
        double end = now() + secs;
        while (now() < end) {
            struct pollfd p = {fd, POLLIN, 0};
            int left = static_cast<int>((end - now()) * 1000) + 1;
            if (poll(&p, 1, left) <= 0) continue;
            char buf[8192];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return false;
            bytes += n;
            seen.append(buf, static_cast<size_t>(n));
            if (seen.size() > 65536) seen.erase(0, seen.size() - 32768);
            if (!want.empty() && seen.find(want) != std::string::npos) return true;
        }
        return want.empty();
    }
    void send(const std::string& s) {
        ssize_t ignored = write(fd, s.data(), s.size());
        (void)ignored;
    }
    // User plus system processor seconds of the child so far.
    double cpu_seconds() const {
        std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::istringstream in(all.substr(all.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; in >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) {
                stime = std::stol(field);
                break;
            }
        }
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
};

void idle_figures(Child& c, const char* where, double secs) {
    double cpu0 = c.cpu_seconds();
    long bytes0 = c.bytes;
    double t0 = now();
    c.pump(secs);
    double t = now() - t0;
    std::printf("%-28s processor %5.2f %% of one core, terminal output %7.1f bytes/s\n", where,
                100.0 * (c.cpu_seconds() - cpu0) / t, static_cast<double>(c.bytes - bytes0) / t);
}
}  // namespace

int main(int argc, char** argv) {
    double idle = argc > 1 ? std::atof(argv[1]) : 10.0;
    char dir[] = "/tmp/vantorix-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    // The network link stays off: another vantorix may hold its ports.
    std::string conf = std::string(dir) + "/.config/vantorix";
    if (std::system(("mkdir -p " + conf).c_str()) != 0) return 1;
    std::ofstream(conf + "/VX54.INI") << "[Link]\nLX200_PORT=0\nSTELLARIUM_PORT=0\n[Settings]\nBEEP=off\n";
    std::ofstream(std::string(dir) + "/BENCH.CAL") << "0.001070,0.001310,37,52\n";
    Child c;
    struct winsize ws = {24, 80, 0, 0};
    double t_start = now();
    c.pid = forkpty(&c.fd, nullptr, nullptr, &ws);
    if (c.pid < 0) return 1;
    if (c.pid == 0) {
        if (chdir(dir) != 0) _exit(127);
        setenv("HOME", dir, 1);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("XDG_CONFIG_HOME");
        execl(VANTORIX_BINARY, "vantorix", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (!c.pump(10, "required using the main menu")) {
        std::fprintf(stderr, "no start-up prompt\n");
        return 1;
    }
    double t_prompt = now() - t_start;
    double t_name = now();
    c.send("bench\r");
    c.pump(5, "hit Enter");
    c.send("\r");
    if (!c.pump(5, "Enter Selection")) {
        std::fprintf(stderr, "no main menu\n");
        return 1;
    }
    double t_menu = now() - t_name;
    c.pump(0.5);  // the rest of the menu screen
    std::printf("start to first prompt        %6.1f ms (catalogs loaded before it)\n", t_prompt * 1000);
    std::printf("name and two Returns to menu %6.1f ms\n", t_menu * 1000);
    idle_figures(c, "idle at the main menu:", idle);
    c.send("4");
    c.pump(2, "Hit F1 when done.");
    c.pump(0.5);
    idle_figures(c, "idle in the pan loop:", idle);
    c.send("\x1b");
    c.pump(1, "Enter Selection");
    c.pump(0.5);

    // Align on Vega and Arcturus (the pan a latitude of 40 at a sidereal
    // time of 17.3 hours gives between them), then leave it tracking. The
    // screen is redrawn in pieces, so each step just gives the program a
    // moment (offline, nothing takes longer).
    const char* steps[] = {"2", "\r", "5\r", "\x1b", "4\r"};
    for (const char* step : steps) {
        c.send(step);
        c.pump(0.5);
    }
    std::string keys;
    for (int i = 0; i < 499; ++i) keys += "\x1bOC";
    for (int i = 0; i < 105; ++i) keys += "\x1bOB";
    keys += "\t\x1bOC";
    for (int i = 0; i < 14; ++i) keys += "\x1bOB";
    c.send(keys);
    c.pump(3);
    c.seen.clear();
    c.send("\x1b");
    if (!c.pump(5, "commence tracking.")) {
        std::fprintf(stderr, "the alignment did not finish\n");
        return 1;
    }
    c.send("\r");
    c.pump(1);
    idle_figures(c, "tracking at the main menu:", idle);

    c.send("5y");
    c.pump(2);
    kill(c.pid, SIGTERM);
    waitpid(c.pid, nullptr, 0);
    std::string rm = std::string("rm -rf ") + dir;
    return std::system(rm.c_str()) == 0 ? 0 : 0;
}
