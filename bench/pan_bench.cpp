// Figures of the pan loop and the command link:
//  1. processor time of the pan loop left idle (goal: under 2% of one core),
//  2. time from a key event to its first code at the controller (goal:
//     under 20 ms),
//  3. codes per second through send_code with a controller that answers at
//     once,
//  4. with tracking running (near the zenith, across the meridian, so its
//     ticks keep sending and one takes up the altitude's slack) and a
//     controller that takes 2 ms over each code: time from a key event to
//     the pan loop's read of it (goal: under 20 ms).
// Usage: pan_bench [idle seconds, default 10] [key presses, default 200]
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "align/tracking.h"
#include "drive/pan.h"
#include "drive/port_link.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/port_io.h"
#include "platform/steplink_sim.h"
#include "platform/virtual_console.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "support/mount_values.h"
#include "shell/event_loop.h"
#include "sky/lst_clock.h"

namespace {
using Steady = std::chrono::steady_clock;

double seconds_since(Steady::time_point t) { return std::chrono::duration<double>(Steady::now() - t).count(); }

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void fresh_state(MountValues& h) {
    h = MountValues{};
    reset_keyboard();
    reset_lst_clock();
    h.cal.DSA = h.cal.DSAL = 0.001;
    h.cal.az_steps_per_rev = 360000;
    h.axes.az_steps = 90000;
    h.axes.pan_size = 2;
}

// The virtual console in real-wait mode, left alone until the time is up;
// then it hands the pan loop F1.
class IdleConsole : public VirtualConsole {
public:
    explicit IdleConsole(double seconds)
        : end_(Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds))) {
        real_wait = true;
        max_empty_polls = 1L << 40;
    }
    int next_key(int timeout_ms) override {
        ++polls;
        if (Steady::now() >= end_) return F1_KEY;
        return VirtualConsole::next_key(timeout_ms);
    }
    long polls = 0;

private:
    Steady::time_point end_;
};

// A console whose keys come from another thread at known times; a timed
// wait returns as soon as a key arrives, as the terminal's does.
class FedConsole : public VirtualConsole {
public:
    void push(int key) {
        {
            std::lock_guard<std::mutex> l(m_);
            keys_.push_back(key);
        }
        cv_.notify_one();
    }
    int next_key(int timeout_ms) override {
        std::unique_lock<std::mutex> l(m_);
        auto ready = [&] { return !keys_.empty(); };
        if (timeout_ms < 0)
            cv_.wait(l, ready);
        else if (!cv_.wait_for(l, std::chrono::milliseconds(timeout_ms), ready))
            return NO_KEY;
        int k = keys_.front();
        keys_.pop_front();
        return k;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<int> keys_;
};

// The simulated controller, noting when the first code after a reset of
// the mark is accepted.
class TimedPort : public PortIo {
public:
    SteplinkSim sim;
    std::atomic<long long> first_code_ns{-1};
    uint8_t read(uint16_t address) override {
        const long before = sim.accepted;
        uint8_t v = sim.read(address);
        if (sim.accepted != before) {
            long long expected = -1;
            first_code_ns.compare_exchange_strong(expected, now_ns());
        }
        return v;
    }
    void write(uint16_t address, uint8_t value) override { sim.write(address, value); }
    static long long now_ns() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
    }
};

void idle_figure(MountValues& h, double seconds, RealClock& clock) {
    fresh_state(h);
    IdleConsole con(seconds);
    SteplinkSim sim;
    set_console(&con);
    set_clock(&clock);
    set_port_io(&sim);
    const double cpu0 = process_cpu_seconds();
    const Steady::time_point t0 = Steady::now();
    pan_loop(h.cal, h.axes, h.frame, h.night, PanLimits::mount);
    const double wall = seconds_since(t0), cpu = process_cpu_seconds() - cpu0;
    std::printf("idle pan loop: %.2f s wall, %.4f s processor, %.3f%% of one core, %ld passes (goal: under 2%%)\n",
                wall, cpu, 100.0 * cpu / wall, con.polls);
    set_console(nullptr);
    set_port_io(nullptr);
}

void latency_figure(MountValues& h, int presses, RealClock& clock) {
    fresh_state(h);
    FedConsole con;
    TimedPort port;
    set_console(&con);
    set_clock(&clock);
    set_port_io(&port);
    std::vector<double> ms_latency;
    std::thread feeder([&] {
        const int keys[4] = {UP_KEY, RIGHT_KEY, DOWN_KEY, LEFT_KEY};
        unsigned seed = 12345;
        for (int i = 0; i < presses; ++i) {
            // Keys at irregular moments within and across the loop's waits.
            seed = seed * 1103515245u + 12345u;
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + (seed >> 8) % 78000));
            port.first_code_ns = -1;
            const long long t_key = TimedPort::now_ns();
            con.push(keys[i % 4]);
            while (port.first_code_ns.load() < 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
            ms_latency.push_back(static_cast<double>(port.first_code_ns.load() - t_key) * 1e-6);
        }
        con.push(F1_KEY);
    });
    pan_loop(h.cal, h.axes, h.frame, h.night, PanLimits::mount);
    feeder.join();
    std::sort(ms_latency.begin(), ms_latency.end());
    if (!ms_latency.empty()) {
        const size_t n = ms_latency.size();
        std::printf("key to first code: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms over %zu presses "
                    "(goal: under 20 ms)\n",
                    ms_latency[n / 2], ms_latency[std::min(n - 1, n * 99 / 100)], ms_latency[n - 1], n);
    }
    set_console(nullptr);
    set_port_io(nullptr);
}

// The simulated controller taking 1 ms over each handshake phase.
class SlowPort : public PortIo {
public:
    SteplinkSim sim;
    uint8_t read(uint16_t address) override {
        if (data_ != answered_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            answered_ = data_;
        }
        return sim.read(address);
    }
    void write(uint16_t address, uint8_t value) override {
        if (address == sim.base()) data_ = value;
        sim.write(address, value);
    }

private:
    int data_ = 0, answered_ = 0;
};

// A console that notes when each key is handed to the program.
class StampedConsole : public FedConsole {
public:
    std::atomic<long long> handed_ns{-1};
    int next_key(int timeout_ms) override {
        const int k = FedConsole::next_key(timeout_ms);
        if (k != NO_KEY) handed_ns = TimedPort::now_ns();
        return k;
    }
};

void tracking_latency_figure(MountValues& h, int presses, RealClock& clock) {
    fresh_state(h);
    StampedConsole con;
    SlowPort port;
    set_console(&con);
    set_clock(&clock);
    set_port_io(&port);
    h.axes.port_offline = 0;
    h.axes.port_base = port.sim.base();
    h.cal.DSAL = 0.00107;
    h.cal.DSA = 0.00131;
    h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
    h.cal.alt_backlash = port.sim.alt.backlash = 37;
    h.cal.az_backlash = port.sim.az.backlash = 52;
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = 40;
    set_clock_to_lst(6);
    // A star two degrees from the zenith, culminating a few seconds from
    // now; the telescope a little above it, so that tracking's first moves
    // turn the altitude round and take up its slack while the keys come.
    h.axes.alt_steps = 88.2 / h.cal.DSAL;
    h.axes.az_steps = 180 / h.cal.DSA;
    reset_tracking(h.night);
    tracking_follow(h.cal, h.axes, h.frame, h.night, 6 + 4 / 3600.0, 38);
    EventLoop loop([&] { return tracking_work(h.cal, h.axes, h.frame, h.night); });
    set_input_wait(&loop);
    std::vector<double> ms_latency;
    std::thread feeder([&] {
        // F2 presses: each a key the pan loop takes and answers with one
        // code, leaving the counters (and so tracking's target) alone.
        unsigned seed = 777;
        for (int i = 0; i < presses; ++i) {
            seed = seed * 1103515245u + 12345u;
            std::this_thread::sleep_for(std::chrono::microseconds(20000 + (seed >> 8) % 60000));
            con.handed_ns = -1;
            const long long t_key = TimedPort::now_ns();
            con.push(F2_KEY);
            while (con.handed_ns.load() < 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
            ms_latency.push_back(static_cast<double>(con.handed_ns.load() - t_key) * 1e-6);
        }
        con.push(F1_KEY);
    });
    h.axes.pan_size = 1;
    pan_loop(h.cal, h.axes, h.frame, h.night, PanLimits::mount);
    feeder.join();
    set_input_wait(nullptr);
    const bool reversed = h.axes.alt_dir_flag == 0;
    std::sort(ms_latency.begin(), ms_latency.end());
    if (!ms_latency.empty()) {
        const size_t n = ms_latency.size();
        std::printf("tracking, 2 ms a code: key to the pan loop's read: median %.3f ms, 99th percentile %.3f ms, "
                    "worst %.3f ms over %zu presses; %ld codes sent, altitude %s (goal: under 20 ms)\n",
                    ms_latency[n / 2], ms_latency[std::min(n - 1, n * 99 / 100)], ms_latency[n - 1], n,
                    port.sim.accepted, reversed ? "turned round (its slack taken up)" : "did not reverse (no take-up measured)");
    }
    reset_tracking(h.night);
    set_console(nullptr);
    set_port_io(nullptr);
}

void code_rate_figure(MountValues& h, RealClock& clock) {
    fresh_state(h);
    SteplinkSim sim;
    set_clock(&clock);
    set_port_io(&sim);
    const int n = 2000000;
    sim.codes.reserve(n);
    const Steady::time_point t0 = Steady::now();
    for (int i = 0; i < n; ++i) send_code(h.axes, i & 1 ? ALT_PULSE : AZ_PULSE);
    const double s = seconds_since(t0);
    std::printf("send_code, controller answering at once: %.1f million codes per second (%.0f ns per code)\n",
                n / s * 1e-6, s / n * 1e9);
    set_port_io(nullptr);
}
}  // namespace

int main(int argc, char** argv) {
    const double idle_seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int presses = argc > 2 ? std::atoi(argv[2]) : 200;
    RealClock clock;
    MountValues h;
    code_rate_figure(h, clock);
    latency_figure(h, presses, clock);
    idle_figure(h, idle_seconds, clock);
    tracking_latency_figure(h, presses, clock);
    set_clock(nullptr);
    return 0;
}
