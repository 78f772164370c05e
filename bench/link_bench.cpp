// Figures of the network link:
//  1. time from an LX200 ":GR#" to its answer while the main program is
//     busy, publishing slew positions as fast as it can (goal: every answer
//     within 100 ms),
//  2. the same with the link full: four clients, one of them Stellarium,
//  3. processor time of the link's thread left idle with a Stellarium
//     client connected.
// Usage: link_bench [requests per client, default 2000] [idle seconds, default 5]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "link/link_server.h"
#include "state/position_feed.h"
#include "sky/live_position.h"
#include "state/mount_state.h"
#include "support/mount_values.h"
#include "sky/lst_clock.h"

namespace {
using Steady = std::chrono::steady_clock;

int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return fd;
}

// Round-trip times of n ":GR#" requests, in milliseconds.
std::vector<double> ask_ra(int port, int n) {
    int fd = connect_to(port);
    std::vector<double> ms_taken;
    for (int i = 0; i < n; ++i) {
        auto t = Steady::now();
        if (send(fd, ":GR#", 4, MSG_NOSIGNAL) != 4) break;
        char c = 0;
        while (c != '#' && recv(fd, &c, 1, 0) == 1) {
        }
        ms_taken.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t).count());
    }
    close(fd);
    return ms_taken;
}

void report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return;
    double max = v.back();
    std::printf("%-44s n=%zu  median %.3f ms  p99 %.3f ms  max %.3f ms  (goal: max under 100 ms) %s\n", what,
                v.size(), v[v.size() / 2], v[v.size() * 99 / 100], max, max < 100 ? "MET" : "NOT MET");
}

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
}  // namespace

int main(int argc, char** argv) {
    int requests = argc > 1 ? std::atoi(argv[1]) : 2000;
    double idle_seconds = argc > 2 ? std::atof(argv[2]) : 5;

    MountValues h;
    reset_lst_clock();
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = 40;
    h.cal.DSA = h.cal.DSAL = 0.01;
    h.axes.alt_steps = 4000;
    h.axes.az_steps = 18000;
    set_clock_to_lst(8.0);
    publish_position(h.cal, h.axes, h.frame, h.night);

    LinkServer server;
    LinkConfig cfg;
    cfg.lx200_port = cfg.stellarium_port = ANY_PORT;
    std::string problem = server.start(cfg);
    if (!problem.empty()) {
        std::printf("%s\n", problem.c_str());
        return 1;
    }

    // The main program in a slew: publishing the position between pulses.
    std::atomic<bool> busy{true};
    std::thread main_program([&] {
        double steps = 0;
        while (busy) {
            publish_slew_position(h.cal, h.frame, h.night, 4000 + steps, 18000 - steps);
            steps += 1;
        }
    });

    report("one client, main program busy", ask_ra(server.lx200_port(), requests));

    int st = connect_to(server.stellarium_port());
    std::vector<std::vector<double>> results(3);
    std::vector<std::thread> clients;
    for (int i = 0; i < 3; ++i)
        clients.emplace_back([&, i] { results[static_cast<size_t>(i)] = ask_ra(server.lx200_port(), requests); });
    for (auto& t : clients) t.join();
    std::vector<double> all;
    for (auto& r : results) all.insert(all.end(), r.begin(), r.end());
    report("three LX200 clients and Stellarium, busy", all);

    busy = false;
    main_program.join();

    // Left alone with a Stellarium client, which gets a position a second.
    double cpu0 = process_cpu_seconds();
    auto t0 = Steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
    double wall = std::chrono::duration<double>(Steady::now() - t0).count();
    double cpu = process_cpu_seconds() - cpu0;
    std::printf("idle link thread with a Stellarium client: %.4f%% of one core over %.1f s\n", 100 * cpu / wall,
                wall);
    close(st);
    server.stop();
    return 0;
}
