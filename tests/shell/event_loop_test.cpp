// The main thread's one wait: a link request reaches the main menu with no
// key pressed, and a controller that falls silent while tracking runs in
// the wait, or during a slew, gets the time-out question and its R and O.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "align/tracking.h"
#include "drive/port_link.h"
#include "link/link_server.h"
#include "shell/event_loop.h"
#include "shell/main_loop.h"
#include "sky/pointing.h"
#include "state/position_feed.h"
#include "support/harness.h"

namespace {
int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// A console whose keys come through a pipe, so that the event loop really
// polls it: with nothing written it waits, and closing the pipe ends the
// input. The screen is the virtual console's.
class PipeConsole : public VirtualConsole {
public:
    PipeConsole() {
        if (pipe(fds_) == 0) fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    ~PipeConsole() override {
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    void press(char c) {
        ssize_t ignored = ::write(fds_[1], &c, 1);
        (void)ignored;
    }
    void end_keys() {
        close(fds_[1]);
        fds_[1] = -1;
    }
    int input_fds(int fds[2]) const override {
        fds[0] = fds_[0];
        return 1;
    }
    int next_key(int timeout_ms) override {
        struct pollfd p = {fds_[0], POLLIN, 0};
        // Never a hang: a test that waits ten seconds has failed anyway.
        if (poll(&p, 1, timeout_ms < 0 ? 10000 : timeout_ms) == 0) {
            if (timeout_ms < 0) throw ScriptExhausted("no key within ten seconds");
            return NO_KEY;
        }
        char c = 0;
        const ssize_t got = read(fds_[0], &c, 1);
        if (got == 0) throw InputEnded();
        if (got != 1) return NO_KEY;
        return c == 27 ? F1_KEY : static_cast<unsigned char>(c);  // as the terminal gives Esc
    }

private:
    int fds_[2] = {-1, -1};
};

void aligned_here(Harness& h) {
    h.cal.DSA = h.cal.DSAL = 0.01;
    h.cal.az_steps_per_rev = 36000;
    h.frame.latitude_deg = 40;
    set_clock_to_lst(17.3);
    h.frame.is_aligned = 1;
}
}  // namespace

// The main menu not aligned waits for a key with no time limit of its own:
// only the link's wake-up can bring it the request. Aligned, a goto the
// link posts starts the slew, with no key pressed.
TEST(EventLoop, ALinkRequestReachesTheMainMenuWithoutAKey) {
    for (const bool aligned : {false, true}) {
        SCOPED_TRACE(aligned ? "aligned: a goto" : "not aligned: a request");
        Harness h;
        PipeConsole con;
        set_console(&con);
        if (aligned) aligned_here(h);
        EventLoop loop([&] { return night_timed_work(h.cal, h.axes, h.frame, h.night); });
        set_input_wait(&loop);
        reset_position_feed();
        // The request is taken when the mailbox holds no goto and none runs;
        // an aligned goto first slews, then its flying align waits for F1.
        std::atomic<bool> taken{false}, started{false};
        const LinkTake take = [&] {
            std::optional<Target> t = take_link_requests(h.cal, h.axes, h.frame, h.night);
            if (t) started = true;
            return t;
        };
        const Equatorial e = mount_to_sky(50, 100, clock_lst_exact(h.frame), h.frame.latitude_deg);
        std::thread link([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            post_link_request({LinkRequest::GOTO, e.ra_hours, e.dec_deg});
            bool pressed = false;
            for (int i = 0; i < 2000 && !taken; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (started && !pressed) {
                    pressed = true;
                    con.press(27);
                }
                taken = !link_goto_busy();
            }
            con.end_keys();
        });
        EXPECT_THROW(main_loop(h.cal, h.axes, h.frame, h.night, take), InputEnded);
        link.join();
        set_input_wait(nullptr);
        EXPECT_TRUE(taken) << con.text();
        if (aligned) {
            EXPECT_EQ(count(con.transcript, "SLEWING TELESCOPE"), 1);
            EXPECT_FALSE(h.sim.codes.empty());
            EXPECT_NEAR(h.cal.DSAL * h.axes.alt_steps, 50, 0.02);
        }
    }
}

// The controller falls silent while tracking steps at the main menu, and
// during a goto's slew. The question comes once; O goes offline and the main
// menu is drawn whole again; R tries the unanswered phase again, so the
// motors took every counted step once and the program goes on online.
TEST(EventLoop, SilentControllerWhileTrackingAndDuringASlew) {
    struct Case {
        const char* where;
        bool slew;
        int answer;
    } cases[] = {
        {"tracking at the main menu", false, 'o'},
        {"tracking at the main menu", false, 'r'},
        {"a goto's slew", true, 'o'},
        {"a goto's slew", true, 'r'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + ", " + static_cast<char>(c.answer));
        Harness h;
        aligned_here(h);
        h.axes.alt_steps = 40 / h.cal.DSAL;
        h.axes.az_steps = 120 / h.cal.DSA;
        SteplinkSim::place(h.sim.alt, 0);
        SteplinkSim::place(h.sim.az, 0);
        const double alt0 = h.axes.alt_steps, az0 = h.axes.az_steps;
        h.sim.clock = &h.clock;
        h.sim.seconds_per_read = 0.001;
        EventLoop loop([&] { return night_timed_work(h.cal, h.axes, h.frame, h.night); });
        set_input_wait(&loop);
        bool named = false;
        LinkTake take;
        if (c.slew) {
            const Equatorial e = mount_to_sky(45, 125, clock_lst_exact(h.frame), h.frame.latitude_deg);
            take = [&named, e]() -> std::optional<Target> {
                if (named) return std::nullopt;
                named = true;
                return Target::j2000(e.ra_hours, e.dec_deg);
            };
            h.con.call([&] { h.sim.silent_after_codes = h.sim.accepted + 30; });
        } else {
            tracking_set(h.cal, h.axes, h.frame, h.night, true);
            h.con.advance(120);  // the sky has turned: tracking has steps to send
            h.con.call([&] { h.sim.silent_after_codes = h.sim.accepted + 3; });
        }
        h.con.idle(3);
        if (c.answer == 'r') h.con.call([&] { h.sim.silent_after_codes = -1; });  // the cable is back
        h.con.key(c.answer);
        h.con.idle(8);
        h.con.keys({'5', 'y'});
        run_main_loop(h.cal, h.axes, h.frame, h.night, take);
        set_input_wait(nullptr);
        EXPECT_EQ(h.con.pending(), 0u);
        EXPECT_EQ(count(h.con.transcript, "The Steplink stopped answering"), 1);
        const std::string after = h.con.transcript.substr(h.con.transcript.rfind("R or O?"));
        if (c.answer == 'o') {
            EXPECT_EQ(h.axes.port_offline, 1);
            EXPECT_EQ(h.sim.data_lines(), 0);
            EXPECT_NE(after.find("**** MAIN MENU ****"), std::string::npos);
            EXPECT_NE(after.find("Offline"), std::string::npos);
            EXPECT_NE(after.find("Cat:"), std::string::npos);
        } else {
            EXPECT_EQ(h.axes.port_offline, 0);
            EXPECT_GT(h.sim.accepted, c.slew ? 30 : 3);
            // Each step the counters hold was taken once by the motors.
            EXPECT_DOUBLE_EQ(h.sim.alt.motor, h.axes.alt_steps - alt0);
            EXPECT_DOUBLE_EQ(h.sim.az.motor, h.axes.az_steps - az0);
        }
    }
}

// Tracking meets a silent controller while another dialogue waits for a
// key: after O nothing is thrown through that dialogue's read; it stands
// again as it was and takes its keys, and the main menu then comes back
// whole, offline. A dialogue that carries the panel (the manual pan) says
// "Offline" in its Port field from then on, not the port it no longer uses.
TEST(EventLoop, OfflineUnderAnotherDialogueLetsItReadOn) {
    struct Case {
        const char* dialogue;
        int open;             // the main menu's key that opens it
        const char* row1;     // how its first row starts
        std::vector<int> end; // the keys that leave it, then quit
        bool panel;
    } cases[] = {
        {"the quit question", '5', "Quit program - sure? (y/n)", {'n', '5', 'y'}, false},
        {"the manual pan", '4', "", {F1_KEY, '5', 'y'}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialogue);
        Harness h;
        aligned_here(h);
        h.axes.alt_steps = 40 / h.cal.DSAL;
        h.axes.az_steps = 120 / h.cal.DSA;
        h.sim.clock = &h.clock;
        h.sim.seconds_per_read = 0.001;
        EventLoop loop([&] { return night_timed_work(h.cal, h.axes, h.frame, h.night); });
        set_input_wait(&loop);
        tracking_set(h.cal, h.axes, h.frame, h.night, true);
        std::string row1_after, port_after;
        h.con.key(c.open);
        h.con.advance(120);
        h.con.call([&] { h.sim.silent_after_codes = h.sim.accepted + 3; });
        h.con.idle(3);
        h.con.key('o');
        h.con.idle(2);
        h.con.call([&] {
            row1_after = h.con.row(1);
            port_after = h.con.row(22).substr(38, 14);
        });
        for (int k : c.end) h.con.key(k);
        run_main_loop(h.cal, h.axes, h.frame, h.night);
        set_input_wait(nullptr);
        EXPECT_EQ(h.con.pending(), 0u);
        EXPECT_EQ(count(h.con.transcript, "The Steplink stopped answering"), 1);
        EXPECT_EQ(row1_after.substr(0, std::string(c.row1).size()), c.row1);
        if (c.panel) {
            EXPECT_EQ(port_after, "Port: Offline ");
        }
        EXPECT_EQ(h.axes.port_offline, 1);
        const std::string after = h.con.transcript.substr(h.con.transcript.rfind("R or O?"));
        EXPECT_NE(after.find("**** MAIN MENU ****"), std::string::npos);
        EXPECT_NE(after.find("Offline"), std::string::npos);
    }
}
