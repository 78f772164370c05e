// The warning beep: a 440 Hz tone of 100 ms through ALSA, the terminal bell
// where no sound device opens, and the BEEP setting that chooses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "calib/cal_files.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "support/beep_recorder.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace {
// What the code under test writes to standard error.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& path) : path_(path) {
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    std::string take() {
        fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
        std::ifstream f(path_);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    ~StderrCapture() {
        if (saved_ >= 0) take();
    }

private:
    std::string path_;
    int saved_ = -1;
};

void expect_warning_beep(const Beep& b) {
    EXPECT_NEAR(b.frequency_hz, 440, 2);
    EXPECT_NEAR(b.length_s, 0.100, 0.005);
    // Faded in and out: a cut tone rises within the envelope's own window.
    EXPECT_GT(b.rise_s, 0.0025);
    EXPECT_GT(b.fall_s, 0.0025);
}
}  // namespace

// Calls in a row give as many separate beeps, each 440 Hz for 100 ms with a
// pause between; the calls return without waiting for the tones, and the
// bell stays silent.
TEST(Beep, TonesThroughTheSoundDevice) {
    for (int count : {1, 3}) {
        SCOPED_TRACE(count);
        TempWorkDir dir;
        Harness h(false);
        BeepRecorder rec(dir);
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) beep_440();
        const double call_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(call_s, 0.1 * count);  // less than the tones themselves
        std::vector<Beep> beeps = rec.beeps();
        ASSERT_EQ(beeps.size(), static_cast<size_t>(count)) << rec.recorded_seconds() << " s recorded";
        for (const Beep& b : beeps) expect_warning_beep(b);
        EXPECT_LT(rec.steepest_step(), 1.05);  // no click anywhere
        for (size_t i = 1; i < beeps.size(); ++i) {
            const double gap = beeps[i].start_s - (beeps[i - 1].start_s + beeps[i - 1].length_s);
            EXPECT_GE(gap, 0.05) << "beep " << i;
        }
        EXPECT_EQ(h.con.beeps, 0);
    }
}

// A device that cannot open leaves the terminal bell, and ALSA's own
// complaints never reach standard error (the curses screen).
TEST(Beep, NoSoundDeviceRingsTheBellSilently) {
    struct Case {
        const char* what;
        const char* default_pcm;
    } cases[] = {
        {"no such card", "  type hw\n  card 99\n"},
        {"an unknown plugin", "  type no_such_plugin_here\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        Harness h(false);
        BeepRecorder rec(dir, c.default_pcm);
        StderrCapture err(dir.path + "/stderr.txt");
        beep_440();
        beep_440();
        finish_beeps();
        EXPECT_EQ(err.take(), "");
        EXPECT_EQ(h.con.beeps, 2);
    }
}

TEST(Beep, SettingChoosesToneBellOrSilence) {
    struct Case {
        const char* ini;
        BeepMode mode;
        int bells;  // from two beeps with no sound device
    } cases[] = {
        {"", BeepMode::tone, 2},
        {"[Settings]\nBEEP=tone\n", BeepMode::tone, 2},
        {"[Settings]\nBEEP=bell\n", BeepMode::bell, 2},
        {"[settings]\nbeep = Off ; at a star party\n", BeepMode::off, 0},
        {"[Settings]\nBEEP=loud\n", BeepMode::tone, 2},
        {"[Link]\nBEEP=off\n", BeepMode::tone, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        TempWorkDir dir;
        Harness h(false);
        BeepRecorder no_device(dir, "  type hw\n  card 99\n");
        make_dirs(dir.path + "/config/vantorix");
        std::ofstream(dir.ini_path()) << c.ini;
        load_beep_setting();
        EXPECT_EQ(beep_mode(), c.mode);
        beep_440();
        beep_440();
        finish_beeps();
        EXPECT_EQ(h.con.beeps, c.bells);
    }
}

// In bell mode the tone device is never touched.
TEST(Beep, BellModeWritesNoSound) {
    TempWorkDir dir;
    Harness h(false);
    BeepRecorder rec(dir);
    set_beep_mode(BeepMode::bell);
    beep_440();
    EXPECT_TRUE(rec.beeps().empty());
    EXPECT_EQ(h.con.beeps, 1);
}
