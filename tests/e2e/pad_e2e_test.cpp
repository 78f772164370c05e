// The hand pad in a real browser: the real program in tmux, and Debian's
// headless Chromium as the phone (tests/e2e/pad_phone.py, Selenium through
// chromedriver), on a port of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "support/e2e_steps.h"
#include "support/loopback.h"
#include "support/tmux_driver.h"

namespace {
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// The phone: one command a line to pad_phone.py, one answer a line back.
class Phone {
public:
    explicit Phone(const std::string& profile_dir) {
        int to[2], from[2];
        if (pipe(to) != 0 || pipe(from) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to[0], 0);
            dup2(from[1], 1);
            close(to[1]);
            close(from[0]);
            setenv("PHONE_PROFILE", profile_dir.c_str(), 1);
            const std::string script = std::string(VANTORIX_SOURCE_DIR) + "/tests/e2e/pad_phone.py";
            execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to[0]);
        close(from[1]);
        in_ = fdopen(to[1], "w");
        out_ = fdopen(from[0], "r");
    }
    ~Phone() {
        if (in_) {
            std::fputs("quit\n", in_);
            std::fclose(in_);
        }
        if (out_) std::fclose(out_);
        if (pid_ > 0) {
            for (int i = 0; i < 50; ++i) {
                if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
                std::this_thread::sleep_for(100ms);
            }
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The answer's text after "ok " (ok says whether it was ok).
    std::string say(const std::string& command, bool* ok = nullptr, bool expect_ok = true) {
        if (!in_ || !out_) return "fail no phone";
        std::fprintf(in_, "%s\n", command.c_str());
        std::fflush(in_);
        char buf[4096];
        std::string answer = std::fgets(buf, sizeof buf, out_) ? buf : "fail no answer";
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        const bool good = answer.rfind("ok", 0) == 0;
        if (ok) *ok = good;
        EXPECT_EQ(good, expect_ok) << command << ": " << answer;
        return good ? answer.substr(answer.size() > 2 ? 3 : 2) : answer;
    }

private:
    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

// The panel's altitude, or NaN when the panel is not up.
double shown_alt(const TmuxSession& t) {
    std::smatch m;
    const std::string s = t.screen();
    if (!std::regex_search(s, m, std::regex("Alt: +(-?[0-9]+\\.[0-9]+)"))) return NAN;
    return std::stod(m[1]);
}

struct PadE2E : ::testing::Test {
    TmuxSession t;
    int port = free_port();
    std::string code;

    // Started with the pad on; the card at start gives the code.
    void start() {
        t.set_settings("[Link]\nLX200_PORT=0\nSTELLARIUM_PORT=0\n[Web]\nPORT=" + std::to_string(port) + "\n");
        t.write_file("E2E.CAL", E2E_CAL);
        t.start(VANTORIX_BINARY);
        ASSERT_TRUE(t.wait_for("Type name of scope"));
        t.line("e2e");
        ASSERT_TRUE(t.wait_for("No comm-link to Steplink found"));
        t.key("Enter");
        ASSERT_TRUE(t.wait_for("type this pairing code there:"));
        std::smatch m;
        const std::string s = t.screen();
        ASSERT_TRUE(std::regex_search(s, m, std::regex("pairing code there: ([0-9]{6})")));
        code = m[1];
        ASSERT_NE(s.find("http://127.0.0.1:" + std::to_string(port) + "/"), std::string::npos);
        t.key("Enter");
        ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    // Waits until what the phone answers to command holds text.
    bool page_shows(Phone& p, const std::string& command, const std::string& text, double timeout = 5) {
        const auto end = Steady::now() + std::chrono::duration<double>(timeout);
        while (Steady::now() < end) {
            if (p.say(command).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // Waits until the page's prompt line reads text.
    bool page_prompt(Phone& p, const std::string& text, double timeout = 5) {
        return page_shows(p, "text prompt", text, timeout);
    }
};
}  // namespace

TEST_F(PadE2E, APageWithoutTheCodeIsRefusedAndMovesNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    Phone p(t.home_dir + "/phone");
    p.say("open " + url());
    t.type("4");
    ASSERT_TRUE(t.wait_for("Hit F1 when done."));
    // It watches: the console's prompt stands on the page, its buttons are grey.
    EXPECT_TRUE(page_prompt(p, "Hit F1 when done."));
    EXPECT_EQ(p.say("enabled up"), "0");
    EXPECT_EQ(p.say("post up"), "401");
    std::this_thread::sleep_for(300ms);
    EXPECT_DOUBLE_EQ(shown_alt(t), 0.0);
    // A wrong code pairs nothing.
    const std::string wrong = code == "000000" ? "000001" : "000000";
    EXPECT_EQ(p.say("pair " + wrong, nullptr, false), "fail Wrong code.");
    EXPECT_EQ(p.say("enabled up"), "0");
    t.key("F1");
    ASSERT_NO_FATAL_FAILURE(quit(t));
}

TEST_F(PadE2E, APairedPageHoldingUpMovesTheCountersAndStopsOnRelease) {
    ASSERT_NO_FATAL_FAILURE(start());
    Phone p(t.home_dir + "/phone");
    p.say("open " + url());
    p.say("pair " + code);
    t.type("4");
    ASSERT_TRUE(t.wait_for("Hit F1 when done."));
    ASSERT_TRUE(page_prompt(p, "Hit F1 when done."));
    EXPECT_EQ(p.say("enabled up"), "1");
    p.say("hold up");
    std::this_thread::sleep_for(1000ms);
    p.say("release");
    std::this_thread::sleep_for(400ms);
    const double after = shown_alt(t);
    // About ten coarse presses of 2.56 degrees in the second held.
    EXPECT_GE(after, 5 * 2.56);
    EXPECT_LE(after, 16 * 2.56);
    std::this_thread::sleep_for(800ms);
    EXPECT_DOUBLE_EQ(shown_alt(t), after);  // stopped with the finger
    // The page's F1 ends the pan, as the key does.
    p.say("click f1");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    EXPECT_TRUE(t.wait_for("Pad: 1"));
    ASSERT_NO_FATAL_FAILURE(quit(t));
}

TEST_F(PadE2E, ABrowserKilledMidHoldStopsTheMotorWithinASecondAndAHalf) {
    ASSERT_NO_FATAL_FAILURE(start());
    auto phone = std::make_unique<Phone>(t.home_dir + "/phone");
    Phone& p = *phone;
    p.say("open " + url());
    p.say("pair " + code);
    t.type("4");
    ASSERT_TRUE(t.wait_for("Hit F1 when done."));
    ASSERT_TRUE(page_prompt(p, "Hit F1 when done."));
    const std::string pids = p.say("pids");
    p.say("hold up");
    std::this_thread::sleep_for(500ms);
    ASSERT_GT(shown_alt(t), 0.0);
    // The browser's own processes, by their ids: no goodbye reaches vantorix.
    std::istringstream in(pids);
    for (int pid; in >> pid;) kill(pid, SIGKILL);
    const auto killed = Steady::now();
    double last = shown_alt(t);
    auto last_change = killed;
    while (Steady::now() - killed < 3s + std::chrono::duration<double>(2 * timing_slack_s())) {
        const double a = shown_alt(t);
        if (a != last) {
            last = a;
            last_change = Steady::now();
        }
        std::this_thread::sleep_for(50ms);
    }
    const double stopped_after = std::chrono::duration<double>(last_change - killed).count();
    EXPECT_LE(stopped_after, 1.5 + timing_slack_s()) << "the last move came " << stopped_after << " s after the kill";
    phone.reset();
    t.key("F1");
    ASSERT_NO_FATAL_FAILURE(quit(t));
}

TEST_F(PadE2E, TheAlignmentsCentringIsDoneFromThePage) {
    ASSERT_NO_FATAL_FAILURE(start());
    Phone p(t.home_dir + "/phone");
    p.say("open " + url());
    p.say("pair " + code);
    t.type("2");
    ASSERT_TRUE(t.wait_for("Hit any key..."));
    ASSERT_TRUE(page_prompt(p, "Hit any key..."));
    p.say("click enter");  // any key, from the page
    ASSERT_TRUE(t.wait_for("Select reference star, no selection=main menu:"));
    t.line("5");
    ASSERT_TRUE(t.wait_for("Using cursor keys, move to reference star then center it."));
    ASSERT_TRUE(page_prompt(p, "Hit F1 when done."));
    // Taps: one press each, counted as the keys are.
    p.say("click right");
    p.say("click right");
    p.say("click size");
    p.say("click down");
    ASSERT_TRUE(t.wait_for("Alt:  -0.08"));
    ASSERT_TRUE(t.wait_for("Az:   5.12")) << t.screen();
    // The console says what the page did, beside the panel's Pad field.
    EXPECT_TRUE(t.wait_for("Pad: 1  Down")) << t.screen();
    p.say("click f1");
    ASSERT_TRUE(t.wait_for("Select reference star, no selection=main menu:"));
    // The second star from the keyboard, then the alignment ends as always.
    t.line("4");
    ASSERT_TRUE(t.wait_for("Using cursor keys, move to reference star then center it."));
    // The counters start again from the first star.
    t.key("Right", 65);
    t.key("Down", 11);
    t.key("Tab");
    t.key("Right", 12);
    t.key("Down", 9);
    ASSERT_TRUE(t.wait_for("Alt:  -28.88", 10)) << t.screen();
    t.key("F1");
    ASSERT_TRUE(t.wait_for("Hit Ret to commence tracking.", 10));
    ASSERT_TRUE(page_prompt(p, "Hit Ret to commence tracking."));
    p.say("click enter");
    ASSERT_TRUE(t.wait_for("**** MAIN MENU ****"));
    EXPECT_TRUE(t.wait_for("Pad: 1  Enter")) << t.screen();
    // Aligned: the page now shows the sky place, and its goto box is open.
    ASSERT_TRUE(page_prompt(p, "Enter Selection"));
    EXPECT_EQ(p.say("enabled goto"), "1");
    EXPECT_NE(p.say("text ra"), "--");
    if (const char* shot = std::getenv("VANTORIX_PAD_SCREENSHOT")) p.say(std::string("shot ") + shot);
    ASSERT_NO_FATAL_FAILURE(quit(t));
}

// Aligned from the keyboard, the goto box finds "ring" by the search: the
// page lists it, a tap goes to M57 as the console's search does, and the
// console's line says what the page did. A text that names nothing, and
// what the search cannot take, are told on the page and move nothing.
TEST_F(PadE2E, TheGotoBoxFindsRingAndATapGoesToM57) {
    ASSERT_NO_FATAL_FAILURE(start());
    Phone p(t.home_dir + "/phone");
    p.say("open " + url());
    p.say("pair " + code);
    ASSERT_TRUE(t.wait_for("Pad: 1  page 1 paired")) << t.screen();
    ASSERT_NO_FATAL_FAILURE(align_on_vega_and_arcturus(t));
    ASSERT_TRUE(page_prompt(p, "Enter Selection"));
    p.say("type target ring");
    p.say("click goto");
    ASSERT_TRUE(page_shows(p, "texts button.hit", "Ring Nebula")) << p.say("text found");
    const std::string hits = p.say("texts button.hit");
    EXPECT_NE(hits.find("Ring Nebula M57 NGC6720 \u00b7 Planetary nebula \u00b7 mag 8.8 \u00b7 alt 70 E"), std::string::npos) << hits;
    if (const char* shot = std::getenv("VANTORIX_PAD_SEARCH_SCREENSHOT")) p.say(std::string("shot ") + shot);
    EXPECT_TRUE(t.wait_for("Pad: 1  find 'ring': 1 found")) << t.screen();
    EXPECT_NE(t.screen().find("**** MAIN MENU ****"), std::string::npos);  // the console stays at its menu
    p.say("tap button.hit");
    ASSERT_TRUE(t.wait_for("Nam: Ring Nebula", 10)) << t.screen();
    EXPECT_TRUE(t.wait_for("Pad: 1  goto M57 Ring Nebula")) << t.screen();
    ASSERT_TRUE(t.wait_for("Trk: On"));
    // Lyra stands about 70 degrees high in the east at the alignment's
    // sidereal time from latitude 40.
    EXPECT_NEAR(shown_alt(t), 69.7, 0.5);
    EXPECT_TRUE(page_shows(p, "text object", "M 57 Ring Nebula"));

    const double there = shown_alt(t);
    struct Bad {
        const char* json;  // the goto box's text, as a JSON string
        const char* told;
        const char* console;  // the console's line for it, or none (the server refused it)
    } bad[] = {
        {"\"xyzzyq\"", "Nothing is named 'xyzzyq'.", "Pad: 1  find 'xyzzyq': nothing"},
        {"\"\"", "Nothing to search for: type a name or a catalog number.", nullptr},
        {"\"ri\\u0007ng\"", "A control key is no part of a name: nothing was searched for.", nullptr},
        {nullptr, "A search takes at most 60 characters: nothing was searched for.", nullptr},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.told);
        p.say(std::string("fill target ") + (b.json ? b.json : "\"" + std::string(300, 'a') + "\""));
        p.say("click goto");
        EXPECT_TRUE(page_shows(p, "text found", b.told)) << p.say("text found");
        EXPECT_EQ(p.say("texts button.hit"), "");
        if (b.console) {
            EXPECT_TRUE(t.wait_for(b.console)) << t.screen();
        }
    }
    std::this_thread::sleep_for(300ms);
    const std::string s = t.screen();
    EXPECT_NE(s.find("**** MAIN MENU ****"), std::string::npos) << s;
    EXPECT_EQ(s.find("Hit ret"), std::string::npos) << s;
    EXPECT_NEAR(shown_alt(t), there, 0.2);  // tracking's steps only
    ASSERT_NO_FATAL_FAILURE(quit(t));
}
