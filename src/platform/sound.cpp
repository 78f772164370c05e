#include "platform/sound.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/console.h"

namespace {
constexpr unsigned RATE = 48000;
constexpr double FREQUENCY = 440;
constexpr double TONE_S = 0.100;   // between the half-amplitude points
constexpr double FADE_S = 0.005;   // raised-cosine ramp each end: no click
constexpr double GAP_S = 0.100;    // silence after each beep: three are heard as three
constexpr double AMPLITUDE = 0.4;  // of full scale
constexpr unsigned LATENCY_US = 100000;
constexpr auto IDLE_HOLD = std::chrono::seconds(2);  // the device stays open this long after a beep

std::atomic<BeepMode> g_mode{BeepMode::bell};

// One beep and the pause after it. The ramps are centred on the tone's
// start and end, so the half-amplitude points lie TONE_S apart.
const std::vector<int16_t>& beep_samples() {
    static const std::vector<int16_t> samples = [] {
        const double pi = std::acos(-1.0);
        const double sounding = TONE_S + FADE_S;
        const size_t n = static_cast<size_t>(std::lround(sounding * RATE));
        const size_t gap = static_cast<size_t>(std::lround(GAP_S * RATE));
        std::vector<int16_t> s(n + gap, 0);
        for (size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / RATE;
            double env = 1;
            if (t < FADE_S) env = 0.5 - 0.5 * std::cos(pi * t / FADE_S);
            else if (t > sounding - FADE_S) env = 0.5 - 0.5 * std::cos(pi * (sounding - t) / FADE_S);
            s[i] = static_cast<int16_t>(std::lround(AMPLITUDE * 32767 * env * std::sin(2 * pi * FREQUENCY * t)));
        }
        return s;
    }();
    return samples;
}

// ALSA writes its complaints (no card, a bad configuration) to standard
// error, which is the curses screen: they go nowhere instead.
void silent_alsa_error(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* open_default_device() {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(silent_alsa_error); });
    // Plugins may print on their own; standard error is shut for the open.
    const int saved_err = dup(STDERR_FILENO);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_err >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    snd_pcm_t* pcm = nullptr;
    // Not blocking on the open: a device another program holds is no device.
    bool ok = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) >= 0;
    if (ok) {
        ok = snd_pcm_nonblock(pcm, 0) >= 0 &&
             snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, RATE, 1, LATENCY_US) >= 0;
        if (!ok) snd_pcm_close(pcm);
    }
    if (saved_err >= 0 && null_fd >= 0) dup2(saved_err, STDERR_FILENO);
    if (saved_err >= 0) close(saved_err);
    if (null_fd >= 0) close(null_fd);
    return ok ? pcm : nullptr;
}

// False when the device failed: the beeps still waiting are dropped.
bool write_beep(snd_pcm_t* pcm) {
    const std::vector<int16_t>& s = beep_samples();
    size_t done = 0;
    while (done < s.size()) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, s.data() + done, s.size() - done);
        if (n < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) return false;
            continue;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Plays the queued beeps on its own thread. The device is opened by the
// caller of play(), so that a missing device can still ring the bell on
// the main thread, and closed by the player once idle.
class Player {
public:
    ~Player() { finish(); }

    bool play() {
        std::unique_lock<std::mutex> lock(m_);
        if (!pcm_) {
            lock.unlock();
            snd_pcm_t* pcm = open_default_device();
            if (!pcm) return false;
            lock.lock();
            if (pcm_) snd_pcm_close(pcm);  // cannot happen: only this thread opens
            else pcm_ = pcm;
        }
        if (!thread_.joinable()) {
            stop_ = false;
            thread_ = std::thread([this] { run(); });
        }
        ++pending_;
        wake_.notify_one();
        return true;
    }

    void finish() {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!thread_.joinable()) return;
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            if (pending_ > 0) {
                --pending_;
                snd_pcm_t* pcm = pcm_;
                lock.unlock();
                bool ok = write_beep(pcm);
                lock.lock();
                if (!ok) {
                    pending_ = 0;
                    pcm_ = nullptr;
                    lock.unlock();
                    snd_pcm_close(pcm);
                    lock.lock();
                    continue;
                }
                if (pending_ > 0) continue;
                // The queue is empty: let the last beep play out.
                lock.unlock();
                snd_pcm_drain(pcm);
                snd_pcm_prepare(pcm);
                lock.lock();
                continue;
            }
            if (!stop_) wake_.wait_for(lock, IDLE_HOLD, [this] { return pending_ > 0 || stop_; });
            if (pending_ > 0) continue;
            if (pcm_) {
                snd_pcm_t* pcm = pcm_;
                pcm_ = nullptr;
                lock.unlock();
                snd_pcm_close(pcm);
                lock.lock();
            }
            if (stop_) return;
        }
    }

    std::mutex m_;
    std::condition_variable wake_;
    snd_pcm_t* pcm_ = nullptr;
    int pending_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

Player& player() {
    static Player p;
    return p;
}
}  // namespace

void set_beep_mode(BeepMode mode) { g_mode = mode; }
BeepMode beep_mode() { return g_mode; }

void beep_440() {
    switch (g_mode.load()) {
    case BeepMode::off:
        return;
    case BeepMode::tone:
        if (player().play()) return;
        [[fallthrough]];
    case BeepMode::bell:
        console_beep();
        return;
    }
}

void finish_beeps() { player().finish(); }
