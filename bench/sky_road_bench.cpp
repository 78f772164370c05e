// The cost of the pointing road per call: what a tracking tick pays for
// sky_to_mount (the frame of the date as the PC's clock gives it, made
// again once a minute), the live position's mount_to_sky, and
// sky_to_mount with a frame the caller holds. Also the cost of making a
// frame (eraApci13 and the refraction constants).
//
// Usage: sky_road_bench [calls] (default 200000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "sky/pointing.h"

namespace {
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
    // A night of 2027 on a clock that moves a millisecond a call, as a
    // tracking loop's would, so the frame is made again each minute.
    ManualClock clock;
    clock.utc_seconds = 1803859200.0 + 3600 * 22;
    set_clock(&clock);
    set_sky_settings(SkySettings{});
    double sink = 0;

    double t0 = now();
    for (int i = 0; i < n; ++i) {
        clock.advance(0.001);
        sink += sky_to_mount(5.5 + i * 1e-7, 20, 7.5 + i * 1e-7, 40).alt_deg;
    }
    const double to_mount = (now() - t0) / n * 1e9;

    t0 = now();
    for (int i = 0; i < n; ++i) {
        clock.advance(0.001);
        sink += mount_to_sky(40 + i * 1e-7, 120, 7.5, 40).ra_hours;
    }
    const double to_sky = (now() - t0) / n * 1e9;

    const SkyFrame held = current_sky_frame();
    t0 = now();
    for (int i = 0; i < n; ++i) sink += sky_to_mount(held, 5.5 + i * 1e-7, 20, 7.5, 40).alt_deg;
    const double with_frame = (now() - t0) / n * 1e9;

    const int frames = std::max(1, n / 100);
    t0 = now();
    for (int i = 0; i < frames; ++i) sink += sky_frame(2461466.4 + i * 1e-3, SkySettings{}).eo_rad;
    const double frame = (now() - t0) / frames * 1e9;

    std::printf("%-40s %7.0f ns\n", "sky_to_mount (frame of now)", to_mount);
    std::printf("%-40s %7.0f ns\n", "mount_to_sky (frame of now)", to_sky);
    std::printf("%-40s %7.0f ns\n", "sky_to_mount (frame held by the caller)", with_frame);
    std::printf("%-40s %7.0f ns\n", "making a frame of the date", frame);
    std::printf("(checksum %.3f)\n", sink);
    set_clock(nullptr);
    return 0;
}
