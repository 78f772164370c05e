// The command link: the handshake, its time-out, offline mode and the search
// for the hand controller, with the Linux port backend's naming of ports.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "drive/port_link.h"
#include "platform/ppdev_port.h"
#include "console/text_out.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace {
// Tests compare these with the whole transcript, so every newline and the leading form feed count.
// The probed addresses are printed between the two.
const char* const HEADING = "\fSearching for Steplink at the following addresses...\n\n";
const char* const NOT_FOUND =
    "\nNo comm-link to Steplink found at above parallel port addresses - hit Enter.\nVerify hand control is in Pan "
    "Mode, and your parallel port is enabled.\nSee Readme files for port config settings/enable/access.";

// Makes the parent directories first, because an ofstream does not create them. The stream is a
// temporary, so the text is flushed and the file closed before the caller goes on.
void write_file(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}
}  // namespace

TEST(DriveLink, HandshakeWritesUntilEachPhaseAnswers) {
    // The code goes out again on every pass until the controller answers.
    for (int late : {0, 1, 10}) {
        Harness h;
        h.sim.answer_after_reads = late;
        send_code(h.axes, ALT_UP);
        EXPECT_EQ(h.take_codes(), std::vector<int>{ALT_UP}) << late;
        // A handshake has two phases, and each pass of a phase makes one write and one status
        // read. With late at 10 that is 11 passes per phase, 22 writes in all, yet the controller
        // accepts the code just once.
        EXPECT_EQ(h.sim.writes, 2 * (late + 1)) << late;
        EXPECT_EQ(h.sim.status_reads, 2 * (late + 1)) << late;
        EXPECT_EQ(h.axes.last_drive_code, ALT_UP);
        EXPECT_EQ(h.axes.port_offline, 0);
        EXPECT_TRUE(h.con.transcript.empty());
    }
}

TEST(DriveLink, OfflineRecordsAndTouchesNoPort) {
    Harness h(false);
    send_code(h.axes, ALT_UP);
    EXPECT_EQ(h.axes.last_drive_code, ALT_UP);
    EXPECT_EQ(h.sim.writes, 0);
    EXPECT_EQ(h.sim.status_reads, 0);
}

TEST(DriveLink, SilentControllerAsksToRetryOrGoOffline) {
    struct Case {
        const char* what;
        // How many codes the simulator accepts before it falls silent: 0 fails the first phase, 1
        // takes ALT_UP and then hangs in the release phase. Setting it to -1 ends the silence.
        long silent_after_codes;
        int answer;
        std::vector<int> accepted;
        bool offline;
    } cases[] = {
        {"never answers the code, O", 0, 'o', {}, true},
        {"takes the code, never releases, O", 1, 'O', {ALT_UP}, true},
        {"never answers the code, R: the code is sent again", 0, 'r', {ALT_UP}, false},
        {"takes the code, never releases, R: the code is not sent twice", 1, 'R', {ALT_UP}, false},
    };
    for (const auto& c : cases) {
        Harness h;
        h.sim.silent_after_codes = c.silent_after_codes;
        h.sim.clock = &h.clock;
        // Simulated time moves with the status reads, 1 ms each, so the 5 second limit passes
        // after about 5000 reads without a real wait.
        h.sim.seconds_per_read = 0.001;
        move_cursor(5, 1);
        cprint("Use cursor keys.");
        move_cursor(7, 3);
        h.con.key('x');  // not an answer: a beep, and the question stays
        // The call has its place in the key script, after the wrong key and before the answer. The
        // controller must be back by the time R is read, or the retry would time out as well.
        if (!c.offline) h.con.call([&] { h.sim.silent_after_codes = -1; });  // the cable is back
        h.con.key(c.answer);
        const double start = h.clock.monotonic_seconds();
        bool ended = false;
        try {
            send_code(h.axes, ALT_UP);
        } catch (const ControllerOffline&) {
            ended = true;
        }
        const double waited = h.clock.monotonic_seconds() - start;
        // The limit is the default 5 seconds. The narrow upper bound also shows that a retry which
        // gets its answer does not wait out a second limit.
        EXPECT_GE(waited, 5.0) << c.what;
        EXPECT_LT(waited, 5.2) << c.what;
        EXPECT_EQ(ended, c.offline) << c.what;
        // In the last case a single ALT_UP shows that the retry resumes at the release phase.
        // Sending the code afresh would make the motor step twice.
        EXPECT_EQ(h.take_codes(), c.accepted) << c.what;
        EXPECT_EQ(h.axes.port_offline, c.offline ? 1 : 0) << c.what;
        EXPECT_EQ(h.con.beeps, 2) << c.what;
        EXPECT_NE(h.con.transcript.find("The Steplink stopped answering (no reply for 5.0 s)."), std::string::npos)
            << c.what;
        EXPECT_EQ(h.con.pending(), 0u) << c.what;
        if (c.offline) {
            // Going offline leaves the data lines at 0 instead of holding the unanswered code on
            // the port.
            EXPECT_EQ(h.sim.data_lines(), 0) << c.what;
            const long writes = h.sim.writes;
            send_code(h.axes, ALT_PULSE);  // from now on codes are only recorded
            EXPECT_EQ(h.axes.last_drive_code, ALT_PULSE);
            EXPECT_EQ(h.sim.writes, writes) << c.what;
        } else {
            // The screen is as it was, cursor too, and the controller goes on.
            EXPECT_EQ(h.con.row(5).substr(0, 16), "Use cursor keys.") << c.what;
            int row, col;
            h.con.get_cursor(row, col);
            // Row and column packed into one number: row 7, column 3 gives 703.
            EXPECT_EQ(row * 100 + col, 703) << c.what;
            send_code(h.axes, ALT_PULSE);
            EXPECT_EQ(h.take_codes(), std::vector<int>{ALT_PULSE}) << c.what;
        }
    }
}

TEST(DriveLink, HandshakeTimeLimitSetting) {
    struct Case {
        double seconds;
        bool taken;
    } cases[] = {{0.5, true}, {60, true}, {2.5, true}, {0.4, false}, {61, false}, {-1, false}};
    for (const auto& c : cases) {
        // Start from the default each time, so that a refused value shows as the default still
        // standing. Both ends of the range, 0.5 and 60, are accepted.
        set_handshake_timeout(HANDSHAKE_TIMEOUT_DEFAULT_S);
        EXPECT_EQ(set_handshake_timeout(c.seconds), c.taken) << c.seconds;
        EXPECT_EQ(handshake_timeout(), c.taken ? c.seconds : HANDSHAKE_TIMEOUT_DEFAULT_S) << c.seconds;
    }
    // NaN compares false with everything, so a test for "too low or too high" alone would let it
    // through.
    EXPECT_FALSE(set_handshake_timeout(std::nan("")));
    // The setting belongs to no harness and outlives this test, so it is put back for the tests
    // that follow.
    set_handshake_timeout(HANDSHAKE_TIMEOUT_DEFAULT_S);
}

TEST(DriveLink, NoControllerAnywhere) {
    Harness h;
    h.sim.silent = true;
    h.con.key(RETURN_KEY);
    find_hand_controller(h.axes);
    // The addresses are printed in hex with nothing between them: 378, 3BC, FCD8, FCE8, FEF0. The
    // last one tried stays in port_base.
    EXPECT_EQ(h.con.transcript, std::string(HEADING) + "3783BCFCD8FCE8FEF0" + NOT_FOUND + "\n");
    EXPECT_EQ(h.axes.port_base, 0xFEF0);
    EXPECT_EQ(h.axes.port_offline, 1);
    EXPECT_EQ(h.con.beeps, 2);
    EXPECT_EQ(h.con.pending(), 0u);  // the Return was read
    EXPECT_EQ(h.axes.last_drive_code, 0);
}

TEST(DriveLink, ControllerAtSecondAddress) {
    Harness h;
    SteplinkSim at_3bc(0x3BC);
    set_port_io(&at_3bc);
    find_hand_controller(h.axes);  // an empty script: any wait would throw
    // The search stops at the first address that answers, so nothing is printed after 3BC.
    EXPECT_EQ(h.con.transcript, std::string(HEADING) + "3783BC");
    EXPECT_EQ(h.axes.port_base, 0x3BC);
    EXPECT_EQ(h.axes.port_offline, 0);
    EXPECT_EQ(h.con.beeps, 0);
    // The probe's pattern is the step-size code, coarse at start.
    EXPECT_EQ(at_3bc.codes, std::vector<int>{COARSE});
    EXPECT_EQ(h.axes.last_drive_code, 0);
}

TEST(DrivePpdev, DeviceForBaseAddress) {
    TempWorkDir t;
    const std::string proc = t.path + "/proc";
    // The first number is the base address in decimal: 888 is 0x378 and 956 is 0x3BC. The
    // "default" directory has no base-addr file and must not upset the lookup.
    write_file(proc + "/parport0/base-addr", "888\t1912\n");
    write_file(proc + "/parport1/base-addr", "956\t1980\n");
    write_file(proc + "/default/timeslice", "200\n");
    EXPECT_EQ(PpdevPort::device_for(0x378, proc), "/dev/parport0");
    EXPECT_EQ(PpdevPort::device_for(0x3BC, proc), "/dev/parport1");
    EXPECT_EQ(PpdevPort::device_for(0xFCD8, proc), "");
    EXPECT_EQ(PpdevPort::device_for(0x378, t.path + "/none"), "");
}

TEST(DrivePpdev, UnusablePortsAreNamedUnderTheAddressLine) {
    TempWorkDir t;
    const std::string proc = t.path + "/proc", dev = t.path + "/dev";
    write_file(proc + "/parport0/base-addr", "888\t1912\n");   // no device file
    write_file(proc + "/parport1/base-addr", "956\t1980\n");   // a file that is no port
    write_file(dev + "/parport1", "");
    chmod((dev + "/parport1").c_str(), 0);
    PpdevPort port(proc, dev);

    const std::string missing = dev + "/parport0: No such file or directory (is the ppdev module loaded?)";
    EXPECT_EQ(port.problem(0x378), missing);
    // Permission denied for a user, no claim for root: either way it is named.
    const std::string unusable = port.problem(0x3BC);
    // rfind from position 0 tests for a prefix; the rest of the message depends on the user
    // running the test.
    EXPECT_EQ(unusable.rfind(dev + "/parport1: ", 0), 0u) << unusable;
    // No parport entry lists this address, which is not reported as a problem, so the search
    // prints no line for it.
    EXPECT_EQ(port.problem(0xFEF0), "");
    // A port that could not be opened reads as all ones.
    EXPECT_EQ(port.read(0x379), 0xFF);

    Harness h;
    set_port_io(&port);
    h.con.key(RETURN_KEY);
    find_hand_controller(h.axes);
    EXPECT_EQ(h.con.transcript,
              std::string(HEADING) + "3783BCFCD8FCE8FEF0\n" + missing + "\n" + unusable + NOT_FOUND + "\n");
    EXPECT_EQ(h.axes.port_offline, 1);
}
