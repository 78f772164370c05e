// Test support: the beeps as a sound card would have played them. ALSA is
// pointed (ALSA_CONFIG_PATH) at a configuration of our own whose "default"
// device writes every sample to a WAV file, and the file is taken apart
// into beeps: pitch, and length between the half-amplitude points of each
// beep's envelope.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "support/temp_dir.h"

struct Beep {
    double start_s, length_s, frequency_hz;
    double rise_s, fall_s;  // envelope from 10 % to 90 % of the peak, and back
};

class BeepRecorder {
public:
    // default_pcm: the body of pcm.default; empty for the WAV file.
    explicit BeepRecorder(const TempWorkDir& dir, const std::string& default_pcm = "") {
        wav_ = dir.path + "/beeps.wav";
        const std::string conf = dir.path + "/asound.conf";
        std::ofstream(conf) << "pcm.!default {\n"
                            << (default_pcm.empty() ? "  type file\n  slave.pcm { type null }\n  file \"" + wav_ +
                                                          "\"\n  format \"wav\"\n"
                                                    : default_pcm)
                            << "}\n";
        const char* old = getenv("ALSA_CONFIG_PATH");
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        set_beep_mode(BeepMode::tone);
    }
    ~BeepRecorder() {
        finish_beeps();
        set_beep_mode(BeepMode::bell);
        if (had_) setenv("ALSA_CONFIG_PATH", old_.c_str(), 1);
        else unsetenv("ALSA_CONFIG_PATH");
    }

    // Waits for the player, then reads the file. Empty when nothing was
    // written or the file is no 16-bit mono WAV.
    std::vector<Beep> beeps() {
        finish_beeps();
        std::ifstream f(wav_, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string b = ss.str();
        if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return {};
        unsigned channels = 0, bits = 0;
        size_t at = 12;
        std::vector<int16_t> s;
        while (at + 8 <= b.size()) {
            const std::string id = b.substr(at, 4);
            uint32_t size;
            std::memcpy(&size, b.data() + at + 4, 4);
            at += 8;
            if (id == "fmt " && at + 16 <= b.size()) {
                uint16_t ch, bps;
                std::memcpy(&ch, b.data() + at + 2, 2);
                std::memcpy(&rate_, b.data() + at + 4, 4);
                std::memcpy(&bps, b.data() + at + 14, 2);
                channels = ch;
                bits = bps;
            } else if (id == "data") {
                // The length field may not be final: take the file's end.
                s.resize((b.size() - at) / 2);
                std::memcpy(s.data(), b.data() + at, s.size() * 2);
                break;
            }
            at += size + (size & 1);
        }
        if (channels != 1 || bits != 16 || rate_ == 0) return {};
        samples_ = s.size();
        max_step_ = 0;
        peak_sample_ = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            peak_sample_ = std::max(peak_sample_, std::abs(static_cast<int>(s[i])));
            if (i > 0) max_step_ = std::max(max_step_, std::abs(s[i] - s[i - 1]));
        }
        return split(s);
    }
    double recorded_seconds() const { return rate_ ? static_cast<double>(samples_) / rate_ : 0; }
    // The largest change between two samples, as a share of the steepest
    // step of a 440 Hz sine at the recording's peak: above 1 is a click.
    double steepest_step() const {
        const double sine_step = peak_sample_ * 2 * std::acos(-1.0) * 440 / rate_;
        return sine_step > 0 ? max_step_ / sine_step : 0;
    }

private:
    std::vector<Beep> split(const std::vector<int16_t>& s) const {
        // Envelope: the RMS over one period, centred, scaled to amplitude.
        const double rate = rate_;
        const size_t w = static_cast<size_t>(std::lround(rate / 440));
        std::vector<double> env(s.size(), 0);
        double sum = 0;
        std::vector<double> sq(s.size());
        for (size_t i = 0; i < s.size(); ++i) sq[i] = static_cast<double>(s[i]) * s[i];
        for (size_t i = 0; i < s.size() + w / 2; ++i) {
            if (i < s.size()) sum += sq[i];
            if (i >= w) sum -= sq[i - w];
            if (i >= w / 2) env[i - w / 2] = std::sqrt(2 * std::max(sum, 0.0) / static_cast<double>(w));
        }
        double peak = 0;
        for (double e : env) peak = std::max(peak, e);
        std::vector<Beep> out;
        if (peak < 100) return out;
        size_t i = 0;
        while (i < s.size()) {
            if (env[i] < peak / 2) {
                ++i;
                continue;
            }
            size_t a = i;
            while (i < s.size() && env[i] >= peak / 2) ++i;
            const size_t e = i;  // one past the end
            // Pitch: upward zero crossings inside the beep, interpolated.
            double first = -1, last = -1;
            int crossings = 0;
            for (size_t k = a + 1; k < e; ++k) {
                if (s[k - 1] < 0 && s[k] >= 0) {
                    double t = static_cast<double>(k - 1) + static_cast<double>(-s[k - 1]) / (s[k] - s[k - 1]);
                    if (first < 0) first = t;
                    last = t;
                    ++crossings;
                }
            }
            double f = crossings > 1 ? (crossings - 1) * rate / (last - first) : 0;
            size_t lo = a, hi = a;
            while (lo > 0 && env[lo] >= peak * 0.1) --lo;
            while (hi < e && env[hi] < peak * 0.9) ++hi;
            size_t lo2 = e, hi2 = e;
            while (lo2 < s.size() && env[lo2] >= peak * 0.1) ++lo2;
            while (hi2 > a && env[hi2 - 1] < peak * 0.9) --hi2;
            out.push_back({static_cast<double>(a) / rate, static_cast<double>(e - a) / rate, f,
                           static_cast<double>(hi - lo) / rate, static_cast<double>(lo2 - hi2) / rate});
        }
        return out;
    }

    std::string wav_, old_;
    bool had_ = false;
    uint32_t rate_ = 0;
    size_t samples_ = 0;
    int max_step_ = 0, peak_sample_ = 0;
};
