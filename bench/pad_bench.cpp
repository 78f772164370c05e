// Figures of the hand pad, over loopback with a real HTTP client, the pan
// loop running on the main thread as it does during a centring:
//  1. from the bench client sending a press to the first code at the
//     simulated controller (goal: 99th percentile under 50 ms),
//  2. from the code that changed the counters (the pulse, stamped at the
//     controller) to the page's stream bringing the new altitude to the
//     client (goal: under 300 ms),
//  3. processor time of the program left idle in the pan with a page
//     watching: the process's, less the bench client's own threads (goal:
//     under 1% of one core),
//  4. then, at the aligned main menu (the main loop, the shipped catalogs
//     and stars), from the client sending a name from the goto box to the
//     search's list in its hands (goal: 99th percentile under 100 ms; the
//     console's own search has 20 ms for its list).
// Every stamp is the bench's own: the client's before it sends, the
// controller's as it accepts a code, the stream reader's as a value comes.
// Usage: pad_bench [presses, default 200] [idle seconds, default 10]
//        [searches, default 200]
#include <httplib.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "align/catalog.h"
#include "console/keyboard.h"
#include "drive/pan.h"
#include "drive/port_link.h"
#include "link/pad_events.h"
#include "link/pad_server.h"
#include "shell/event_loop.h"
#include "shell/main_loop.h"
#include "platform/clock.h"
#include "platform/install_paths.h"
#include "platform/port_io.h"
#include "platform/steplink_sim.h"
#include "platform/virtual_console.h"
#include "sky/lst_clock.h"
#include "state/mount_state.h"
#include "state/pad_feed.h"
#include "support/mount_values.h"

namespace {
using Steady = std::chrono::steady_clock;

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
}

double cpu_seconds(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
double process_cpu_seconds() { return cpu_seconds(CLOCK_PROCESS_CPUTIME_ID); }
double thread_cpu_seconds() { return cpu_seconds(CLOCK_THREAD_CPUTIME_ID); }

// A terminal with nothing typed on it, waited on in the program's own event
// loop: its descriptor becomes ready only when the bench ends the pan (F1),
// and when it ends the input at the main menu.
class QuietConsole : public VirtualConsole {
public:
    QuietConsole() {
        if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~QuietConsole() override {
        close(fds_[0]);
        close(fds_[1]);
    }
    void finish() { say(1); }
    void end_input() { say(2); }
    int input_fds(int fds[2]) const override {
        fds[0] = fds_[0];
        return 1;
    }
    int next_key(int timeout_ms) override {
        pollfd p{fds_[0], POLLIN, 0};
        if (poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms) <= 0) return NO_KEY;
        char c = 0;
        if (::read(fds_[0], &c, 1) != 1) return NO_KEY;
        if (c == 2) throw InputEnded();
        return F1_KEY;
    }

private:
    void say(char c) {
        if (::write(fds_[1], &c, 1) != 1) std::perror("pipe");
    }
    int fds_[2];
};

// The simulated controller, stamping the first code and the first pulse
// after the marks are reset.
class StampingPort : public PortIo {
public:
    SteplinkSim sim;
    std::atomic<long long> first_code_ns{-1}, first_pulse_ns{-1};
    uint8_t read(uint16_t address) override {
        const long before = sim.accepted;
        uint8_t v = sim.read(address);
        if (sim.accepted != before) {
            long long expected = -1;
            const long long t = now_ns();
            first_code_ns.compare_exchange_strong(expected, t);
            if (!sim.codes.empty() && sim.codes.back() == ALT_PULSE) {
                expected = -1;
                first_pulse_ns.compare_exchange_strong(expected, t);
            }
        }
        return v;
    }
    void write(uint16_t address, uint8_t value) override { sim.write(address, value); }
};

void report(const char* what, std::vector<double> v, double goal_ms, bool p99) {
    if (v.empty()) {
        std::printf("%s: no samples\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double judged = p99 ? v[std::min(n - 1, n * 99 / 100)] : v[n - 1];
    std::printf("%-44s n=%zu  median %.3f ms  p99 %.3f ms  worst %.3f ms  (goal: %s under %.0f ms) %s\n", what, n,
                v[n / 2], v[std::min(n - 1, n * 99 / 100)], v[n - 1], p99 ? "p99" : "every one", goal_ms,
                judged < goal_ms ? "MET" : "NOT MET");
}
}  // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::atoi(argv[1]) : 200;
    const double idle_s = argc > 2 ? std::atof(argv[2]) : 10;
    const int searches = argc > 3 ? std::atoi(argv[3]) : 200;
    // The main loop reads the working folder (HORIZON.TXT) and may write the
    // settings: a scratch folder of the bench's own for both.
    char scratch[] = "/tmp/pad-bench-XXXXXX";
    if (!mkdtemp(scratch) || chdir(scratch) != 0) {
        std::perror("scratch folder");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", scratch, 1);
    setenv("XDG_STATE_HOME", scratch, 1);

    MountValues h;
    reset_keyboard();
    reset_lst_clock();
    reset_pad_feed();
    h.cal.DSA = h.cal.DSAL = 0.001;
    h.cal.az_steps_per_rev = 360000;
    RealClock clock;
    QuietConsole con;
    StampingPort port;
    set_console(&con);
    set_clock(&clock);
    set_port_io(&port);

    PadServer server;
    PadConfig cfg;
    cfg.port = ANY_PORT;
    if (std::string p = server.start(cfg); !p.empty()) {
        std::fprintf(stderr, "%s\n", p.c_str());
        return 1;
    }
    EventLoop loop(nullptr);  // the program's one wait: the terminal and the pad's wake-up
    loop.hear_pad([&h](int& key) { return take_pad_event_key(h.axes, h.frame, h.night, key); });
    set_input_wait(&loop);

    std::vector<double> press_ms, shown_ms, found_ms;
    double idle_cpu = 0, idle_wall = 0;
    std::thread bench([&] {
        pthread_setname_np(pthread_self(), "bench-client");
        httplib::Client c("127.0.0.1", server.port());
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);  // as browsers have it
        auto paired = c.Post("/pair", httplib::Params{{"code", server.code()}});
        if (!paired || paired->status != 200) {
            std::fprintf(stderr, "pairing failed\n");
            con.finish();
            return;
        }
        const httplib::Headers token{{"X-Pad-Token", paired->body}};
        // The page's stream: each altitude that comes, stamped as it comes.
        std::mutex m;
        std::condition_variable cv;
        std::string last_alt;
        long long alt_at = -1;
        std::atomic<bool> stop_stream{false};
        std::atomic<double> stream_cpu{0};  // the client's own share, left out of the program's
        std::thread stream([&] {
            pthread_setname_np(pthread_self(), "bench-stream");
            httplib::Client s("127.0.0.1", server.port());
            s.set_read_timeout(5, 0);
            std::string buf;
            s.Get("/events", [&](const char* d, size_t n) {
                const long long t = now_ns();
                buf.append(d, n);
                for (size_t end; (end = buf.find("\n\n")) != std::string::npos; buf.erase(0, end + 2)) {
                    const size_t a = buf.find("\"alt\":\"");
                    if (a == std::string::npos || a > end) continue;
                    const std::string alt = buf.substr(a + 7, buf.find('"', a + 7) - a - 7);
                    std::lock_guard<std::mutex> l(m);
                    if (alt != last_alt) {
                        last_alt = alt;
                        alt_at = t;
                        cv.notify_all();
                    }
                }
                stream_cpu = thread_cpu_seconds();
                return !stop_stream.load();
            });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the stream and the pan are up
        for (int i = 0; i < presses; ++i) {
            const char* dir = i % 2 ? "down" : "up";
            std::string before;
            {
                std::lock_guard<std::mutex> l(m);
                before = last_alt;
            }
            port.first_code_ns = -1;
            port.first_pulse_ns = -1;
            const long long t0 = now_ns();
            c.Post("/key", token, httplib::Params{{"button", dir}, {"action", "down"}});
            c.Post("/key", token, httplib::Params{{"button", dir}, {"action", "up"}});
            for (int w = 0; w < 2000 && port.first_code_ns < 0; ++w) std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (port.first_code_ns >= 0) press_ms.push_back(static_cast<double>(port.first_code_ns - t0) * 1e-6);
            std::unique_lock<std::mutex> l(m);
            cv.wait_for(l, std::chrono::seconds(2), [&] { return last_alt != before && alt_at > t0; });
            if (port.first_pulse_ns >= 0 && last_alt != before)
                shown_ms.push_back(static_cast<double>(alt_at - port.first_pulse_ns) * 1e-6);
            l.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + (i * 37) % 60));
        }
        // Idle with the page watching (its stream open, the alive call a
        // page makes every 2 s).
        const double cpu0 = process_cpu_seconds(), own0 = thread_cpu_seconds(), stream0 = stream_cpu;
        const auto w0 = Steady::now();
        while (std::chrono::duration<double>(Steady::now() - w0).count() < idle_s) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            c.Post("/key", token, httplib::Params{{"button", "alive"}});
        }
        idle_wall = std::chrono::duration<double>(Steady::now() - w0).count();
        idle_cpu = process_cpu_seconds() - cpu0 - (thread_cpu_seconds() - own0) - (stream_cpu - stream0);
        stop_stream = true;
        stream.join();
        con.finish();

        // The goto box's search, once the aligned main menu is up.
        for (int w = 0; w < 300 && pad_view().screen != PadScreen::aligned_menu; ++w)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const char* names[] = {"ring", "andromeda", "north america", "albiero", "double cluster", "planetary"};
        int wrong = 0;
        for (int i = 0; i < searches; ++i) {
            const long long t0 = now_ns();
            auto r = c.Post("/key", token, httplib::Params{{"button", "goto"}, {"text", names[i % 6]}});
            const long long t1 = now_ns();
            if (r && r->status == 200 && r->body.rfind("{\"found\"", 0) == 0)
                found_ms.push_back(static_cast<double>(t1 - t0) * 1e-6);
            else
                ++wrong;
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + (i * 37) % 60));
        }
        if (wrong) std::fprintf(stderr, "%d searches got no list\n", wrong);
        con.end_input();
    });
    start_pan(h.cal, h.axes, h.frame, h.night, PanLimits::none);
    // Aligned at latitude 40 with the sidereal clock at 17.3 hours, the
    // shipped catalogs and stars: the main menu the goto box asks.
    std::vector<std::string> problems;
    load_catalogs(catalog_dir(), problems);
    h.cal.DSA = h.cal.DSAL = 0.01;
    h.cal.az_steps_per_rev = 36000;
    h.frame.latitude_deg = 40;
    set_clock_to_lst(17.3);
    h.frame.is_aligned = 1;
    try {
        main_loop(h.cal, h.axes, h.frame, h.night);
    } catch (const InputEnded&) {
    }
    bench.join();
    server.stop();
    set_input_wait(nullptr);

    report("press to first code at the controller", press_ms, 50, true);
    report("counters' code to the value on the page", shown_ms, 300, false);
    report("goto box's name to the search's list", found_ms, 100, true);
    std::printf("idle in the pan with a page watching: %.2f s wall, %.4f s processor, %.3f%% of one core "
                "(goal: under 1%%) %s\n",
                idle_wall, idle_cpu, 100.0 * idle_cpu / idle_wall, 100.0 * idle_cpu / idle_wall < 1 ? "MET" : "NOT MET");
    set_console(nullptr);
    set_port_io(nullptr);
    if (chdir("/") == 0) std::filesystem::remove_all(scratch);
    return 0;
}
