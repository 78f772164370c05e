// Saves written in place, in a folder that takes no new file (root's, the
// program running as the user who owns the file), under the faults of a
// night at the telescope: a full disk, a file-size limit (ulimit -f), a
// step of the write that fails, and the program killed half way. A save
// that fails leaves the file as it was; one cut short is put back whole at
// the next start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "calib/cal_files.h"
#include "platform/files.h"
#include "shell/main_loop.h"
#include "sky/lst_clock.h"
#include "support/squeeze.h"
#include "support/harness.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {
std::string read_whole(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_whole(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Text of about n bytes, whole lines, each one telling where it stands.
std::string lines_of(size_t n, const std::string& tag) {
    std::string t;
    for (int i = 0; t.size() < n; ++i) t += "; " + tag + " line " + std::to_string(i) + " .........................\n";
    return t;
}

// VX54.INI of a scope aligned before, a little under 4096 bytes, its last
// section the scope's: the park adds a few hundred bytes, so the new text
// needs one block more than the old one held.
std::string old_ini() {
    return "; my notes\n[Settings]\nLST_TRIM=0.000000\n\n[Link]\nLX200_PORT=0\n" + lines_of(3800, "old") +
           "\n[Scope Lakes18]\nLATITUDE=40\nLONGITUDE=-75\nDATE=2026-12-31\n";
}

// The folder takes no new file from the user run_unprivileged runs as, and
// the files in it are that user's to write: as root the folder is root's
// (0755) and the files are given to nobody; as an ordinary user the folder
// is made read-only instead.
void shut_folder(const std::string& dir, const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        if (geteuid() == 0) {
            ASSERT_EQ(chown((dir + "/" + f).c_str(), UNPRIVILEGED_UID, UNPRIVILEGED_GID), 0);
        }
    }
    ASSERT_EQ(chmod(dir.c_str(), geteuid() == 0 ? 0755 : 0555), 0);
}

// An aligned scope "Lakes18" at latitude 40.
void aligned(Harness& h) {
    set_text(h.cal.scope_name, "Lakes18.CAL");
    h.cal.DSAL = 0.01;
    h.cal.DSA = 0.01;
    h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
    h.frame.latitude_deg = 40;
    set_clock_to_lst(17.3);
    h.frame.is_aligned = 1;
    h.axes.alt_steps = 1234;
    h.axes.az_steps = 5678;
}

// Quits the aligned main menu with p (park); the message of a park that
// could not be saved waits for Return. Returns the transcript.
std::string quit_with_park() {
    Harness h(false);
    aligned(h);
    h.con.type("5");
    h.con.type("p");
    h.con.line("");
    h.con.end_input();
    try {
        main_loop(h.cal, h.axes, h.frame, h.night);
    } catch (const InputEnded&) {
    }
    return h.con.transcript;
}

// What a save in a child process came to, told back over a pipe.
struct Outcome {
    int status = -1;  // the child's exit status, -1 when it died or did not run
    std::string told;  // what it wrote to the pipe
};

Outcome in_child(const std::function<int(int fd)>& body,
                 const std::function<int(const std::function<int()>&)>& run = run_unprivileged) {
    int p[2];
    Outcome o;
    if (pipe(p) != 0) return o;
    o.status = run([&] {
        close(p[0]);
        const int s = body(p[1]);
        close(p[1]);
        return s;
    });
    close(p[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) o.told.append(buf, static_cast<size_t>(n));
    close(p[0]);
    return o;
}


void tell(int fd, const std::string& text) {
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
}

// Runs body in a child that sees a tmpfs of size_kb mounted at dir, a file
// system of its own that can be filled; no other process sees it. Returns
// body's status, -1 when the child died, or -2 when no tmpfs can be
// mounted here (no CAP_SYS_ADMIN).
int with_small_disk(const std::string& dir, int size_kb, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const std::string options = "size=" + std::to_string(size_kb) + "k,mode=0755";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
            _exit(99);
        const int s = body();
        std::fflush(nullptr);
        _exit(s);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 99 ? -2 : WEXITSTATUS(status);
}

// Fills the file system that holds dir until a write fails for lack of room.
bool fill_disk(const std::string& dir) {
    const int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    int err = 0;
    for (;;) {
        if (write(fd, block.data(), block.size()) < 0) {
            err = errno;
            break;
        }
    }
    // The last part-block too.
    while (write(fd, "f", 1) == 1) {
    }
    close(fd);
    return err == ENOSPC;
}
}  // namespace

// The night of the fault: aligned, the user quits with p, and the disk is
// full. The park is refused with the reason, VX54.INI is left as it was
// (its last section too, so no half-saved park is offered later), and no
// copy is left behind. The calibration file holds as well. A test that
// cannot mount a small disk gives the same errors from the fault hooks.
TEST(InPlaceSave, AFullDiskRefusesTheSaveAndLeavesTheFileAsItWas) {
    struct Case {
        const char* what;
        bool calibration;      // the calibration file's save, else the park's
        bool state_on_the_disk;  // the copy would go to the full disk too
        const char* message;
    } cases[] = {
        {"park, the state folder on another disk", false, false,
         "Error# 28 saving @/disk/config/vantorix/VX54.INI: No space left on device - hit return..."},
        {"park, the state folder on the full disk", false, true,
         "Error# 28 saving @/disk/config/vantorix/VX54.INI: No space left on device (its copy could not be kept in "
         "@/disk/state/vantorix) - hit return..."},
        {"calibration file", true, true,
         "Error# 28 saving T.CAL: No space left on device (its copy could not be kept in @/disk/state/vantorix) - "
         "hit return..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
        const std::string disk = dir.path + "/disk";
        fs::create_directory(disk);
        std::string message = c.message;
        for (size_t at; (at = message.find('@')) != std::string::npos;) message.replace(at, 1, dir.path);
        const std::string old_cal = "0.001000,0.002000,30,45\n";

        // Everything that must be on the small disk is made inside it.
        const auto night = [&](bool real_disk) {
            const std::string config = disk + "/config/vantorix";
            const std::string state = c.state_on_the_disk ? disk + "/state" : dir.path + "/state";
            fs::create_directories(config);
            fs::create_directories(disk + "/work");
            write_whole(config + "/VX54.INI", old_ini());
            write_whole(disk + "/work/T.CAL", old_cal);
            setenv("XDG_CONFIG_HOME", (disk + "/config").c_str(), 1);
            setenv("XDG_STATE_HOME", state.c_str(), 1);
            chmod((disk + "/config").c_str(), 0755);
            if (!make_own_dir_of_unprivileged(state)) return 10;
            if (geteuid() == 0 && (chown((config + "/VX54.INI").c_str(), UNPRIVILEGED_UID, UNPRIVILEGED_GID) != 0 ||
                                   chown((disk + "/work/T.CAL").c_str(), UNPRIVILEGED_UID, UNPRIVILEGED_GID) != 0))
                return 11;
            chmod(config.c_str(), geteuid() == 0 ? 0755 : 0555);
            chmod((disk + "/work").c_str(), geteuid() == 0 ? 0755 : 0555);
            if (real_disk && !fill_disk(disk)) return 12;
            if (chdir((disk + "/work").c_str()) != 0) return 13;
            const Outcome o = in_child([&](int fd) {
                if (!real_disk) {
                    // As a full disk: no room for a block more, nor for a copy.
                    set_in_place_write_fault([](InPlaceStep s, size_t) { return s == InPlaceStep::reserve ? 28 : 0; });
                    if (c.state_on_the_disk) set_atomic_write_fault([](const std::string&) { return 28; });
                }
                if (c.calibration) {
                    Harness h(false);
                    set_text(h.cal.scope_name, "T.CAL");
                    h.cal.DSA = 0.5;
                    h.con.line("");
                    save_cal_file(h.cal);
                    tell(fd, h.con.transcript);
                } else {
                    tell(fd, quit_with_park());
                }
                return 0;
            });
            int s = 0;
            if (o.status != 0) s = 20;
            else if (squeeze_blanks(o.told).find(message) == std::string::npos) s = 21;
            else if (read_whole(config + "/VX54.INI") != old_ini()) s = 22;
            else if (read_whole(disk + "/work/T.CAL") != old_cal) s = 23;
            else if (!list_files(state + "/vantorix").empty()) s = 24;
            if (s) std::fprintf(stderr, "%s\n", o.told.c_str());
            chmod(config.c_str(), 0755);
            chmod((disk + "/work").c_str(), 0755);
            return s;
        };
        int status = with_small_disk(disk, 256, [&] { return night(true); });
        if (status == -2) {
            std::fprintf(stderr, "no tmpfs can be mounted here: the full disk comes from the fault hooks\n");
            status = night(false);
            ASSERT_EQ(chdir(dir.path.c_str()), 0);
            setenv("XDG_CONFIG_HOME", (dir.path + "/config").c_str(), 1);
            setenv("XDG_STATE_HOME", (dir.path + "/state").c_str(), 1);
        }
        // 20: the save did not run; 21: not the message; 22, 23: a file
        // changed; 24: a copy was left.
        EXPECT_EQ(status, 0);
    }
}

// A file-size limit (ulimit -f) met by an in-place save: the write is
// refused before a byte of the file changes, with the signal the limit
// raises ignored as the program ignores it.
TEST(InPlaceSave, AFileSizeLimitRefusesTheSaveAndLeavesTheFileAsItWas) {
    struct Case {
        const char* what;
        size_t old_size, new_size;
        rlim_t limit;
        int error;
        const char* detail;  // what the error adds, "" for nothing
    } cases[] = {
        {"the new text over the limit", 1000, 3000, 2048, EFBIG, ""},
        {"the old text's copy over the limit", 3000, 100, 2048, EFBIG, "its copy could not be kept in"},
        {"both under the limit", 500, 1500, 2048, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        const std::string old_text = lines_of(c.old_size, "old"), new_text = lines_of(c.new_size, "new");
        dir.write("F.INI", old_text);
        ASSERT_TRUE(make_own_dir_of_unprivileged(dir.path + "/state"));
        ASSERT_NO_FATAL_FAILURE(shut_folder(dir.path, {"F.INI"}));
        const Outcome o = in_child([&](int fd) {
            signal(SIGXFSZ, SIG_IGN);  // as the program does at start
            const struct rlimit lim = {c.limit, c.limit};
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 1;
            std::string detail;
            const int err = write_file_atomic("F.INI", new_text, &detail);
            tell(fd, std::to_string(err) + "\n" + detail);
            return 0;
        });
        chmod(dir.path.c_str(), 0755);
        ASSERT_EQ(o.status, 0);
        std::istringstream told(o.told);
        int err = -1;
        std::string detail;
        told >> err;
        told.ignore();
        std::getline(told, detail);
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(detail.rfind(c.detail, 0), 0u) << detail;
        EXPECT_EQ(dir.read("F.INI"), c.error ? old_text : new_text);
        EXPECT_TRUE(list_files(dir.state_path()).empty());
    }
}

// Each step of the in-place write failing: the old text is put back, or,
// when that fails too, kept in the state folder and put back at the next
// start, which tells what it did.
TEST(InPlaceSave, AFailedStepLeavesTheFileAsItWasOrPutsItBackAtTheNextStart) {
    struct Case {
        const char* what;
        InPlaceStep step;
        size_t offset;  // of the piece that fails, for a write
        int error;
        bool put_back_fails;
    } cases[] = {
        {"no room reserved", InPlaceStep::reserve, 0, ENOSPC, false},
        {"the first piece", InPlaceStep::write, 0, EIO, false},
        {"the second piece, the first one written", InPlaceStep::write, IN_PLACE_PIECE, ENOSPC, false},
        {"the cut to length", InPlaceStep::cut, 0, EIO, false},
        {"the sync", InPlaceStep::sync, 0, EIO, false},
        {"the second piece, and the put-back", InPlaceStep::write, IN_PLACE_PIECE, ENOSPC, true},
    };
    const std::string old_text = lines_of(6000, "old"), new_text = lines_of(9000, "new");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        dir.write("F.INI", old_text);
        ASSERT_TRUE(make_own_dir_of_unprivileged(dir.path + "/state"));
        ASSERT_NO_FATAL_FAILURE(shut_folder(dir.path, {"F.INI"}));
        const Outcome o = in_child([&](int fd) {
            set_in_place_write_fault([&](InPlaceStep s, size_t at) {
                if (s == InPlaceStep::put_back) return c.put_back_fails ? EIO : 0;
                return s == c.step && (s != InPlaceStep::write || at == c.offset) ? c.error : 0;
            });
            std::string detail;
            const int err = write_file_atomic("F.INI", new_text, &detail);
            tell(fd, std::to_string(err) + "\n" + detail);
            return 0;
        });
        ASSERT_EQ(o.status, 0);
        EXPECT_EQ(o.told.rfind(std::to_string(c.error) + "\n", 0), 0u) << o.told;
        if (!c.put_back_fails) {
            EXPECT_EQ(dir.read("F.INI"), old_text);
            EXPECT_TRUE(list_files(dir.state_path()).empty());
            chmod(dir.path.c_str(), 0755);
            continue;
        }
        // The file is neither text; the user is told where the old one is.
        EXPECT_NE(dir.read("F.INI"), old_text);
        EXPECT_NE(o.told.find("its text from before the save is kept in " + dir.state_path() + "/saving-F.INI-"),
                  std::string::npos)
            << o.told;
        ASSERT_EQ(list_files(dir.state_path()).size(), 1u);
        // The next start puts it back, and says so.
        const Outcome next = in_child([&](int fd) {
            Harness h(false);
            h.con.line("");
            tell_unfinished_saves(recover_unfinished_saves());
            tell(fd, h.con.transcript);
            return h.con.pending() == 0 ? 0 : 1;
        });
        chmod(dir.path.c_str(), 0755);
        EXPECT_EQ(next.status, 0);
        EXPECT_NE(squeeze_blanks(next.told)
                      .find("A save of " + dir.path + "/F.INI did not finish: the file is back as it was before that save."),
                  std::string::npos)
            << next.told;
        EXPECT_EQ(dir.read("F.INI"), old_text);
        EXPECT_TRUE(list_files(dir.state_path()).empty());
    }
}

// The program killed in the middle of an in-place write, as a kill or a
// power cut may come: at the next start the file is whole again, the old
// text when the new one was not all written, the new one when it was.
TEST(InPlaceSave, AKillInTheMiddleOfTheWriteIsPutRightAtTheNextStart) {
    struct Case {
        const char* what;
        size_t old_size, new_size;
        InPlaceStep step;  // the program is killed just before it
        size_t offset;
        bool new_kept;
    } cases[] = {
        {"half the new text written", 6000, 9000, InPlaceStep::write, IN_PLACE_PIECE, false},
        {"the new text written, the old one's tail still after it", 9000, 5000, InPlaceStep::cut, 0, false},
        {"written and cut, not yet synced", 6000, 9000, InPlaceStep::sync, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        const std::string old_text = lines_of(c.old_size, "old"), new_text = lines_of(c.new_size, "new");
        dir.write("F.INI", old_text);
        ASSERT_TRUE(make_own_dir_of_unprivileged(dir.path + "/state"));
        ASSERT_NO_FATAL_FAILURE(shut_folder(dir.path, {"F.INI"}));
        const Outcome killed = in_child([&](int) {
            set_in_place_write_fault([&](InPlaceStep s, size_t at) {
                if (s == c.step && (s != InPlaceStep::write || at == c.offset)) raise(SIGKILL);
                return 0;
            });
            write_file_atomic("F.INI", new_text);
            return 0;
        });
        EXPECT_EQ(killed.status, -1) << "the save was not killed";
        if (!c.new_kept) {
            EXPECT_NE(dir.read("F.INI"), old_text);
        }
        const Outcome next = in_child([&](int fd) {
            std::string notes;
            for (const std::string& n : recover_unfinished_saves()) notes += n + "\n";
            tell(fd, notes);
            return 0;
        });
        chmod(dir.path.c_str(), 0755);
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(dir.read("F.INI"), c.new_kept ? new_text : old_text);
        // Put back is told; a file found whole is not.
        EXPECT_EQ(next.told.find("the file is back as it was before that save") != std::string::npos, !c.new_kept)
            << next.told;
        EXPECT_TRUE(list_files(dir.state_path()).empty());
    }
}

// A copy in the state folder that cannot be read (not the program's, or
// cut by another program) is neither used nor lost: moved aside and told
// once. The next save of the file goes on as usual.
TEST(InPlaceSave, ADamagedCopyIsMovedAsideAndTold) {
    TempWorkDir dir;
    const std::string old_text = lines_of(6000, "old"), new_text = lines_of(9000, "new");
    dir.write("F.INI", old_text);
    ASSERT_TRUE(make_own_dir_of_unprivileged(dir.path + "/state"));
    ASSERT_NO_FATAL_FAILURE(shut_folder(dir.path, {"F.INI"}));
    const Outcome killed = in_child([&](int) {
        set_in_place_write_fault([&](InPlaceStep s, size_t at) {
            if (s == InPlaceStep::write && at > 0) raise(SIGKILL);
            return 0;
        });
        write_file_atomic("F.INI", new_text);
        return 0;
    });
    ASSERT_EQ(killed.status, -1);
    const std::vector<std::string> copies = list_files(dir.state_path());
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = dir.state_path() + "/" + copies[0];
    ASSERT_EQ(truncate(copy.c_str(), 100), 0);
    const Outcome next = in_child([&](int fd) {
        std::string notes;
        for (const std::string& n : recover_unfinished_saves()) notes += n + "\n";
        for (const std::string& n : recover_unfinished_saves()) notes += "again: " + n + "\n";
        const int err = write_file_atomic("F.INI", new_text);
        tell(fd, std::to_string(err) + "\n" + notes);
        return 0;
    });
    chmod(dir.path.c_str(), 0755);
    ASSERT_EQ(next.status, 0);
    EXPECT_EQ(next.told, "0\n" + copy + ", kept while a file was saved, cannot be read: it was moved to " + copy +
                             ".damaged.\n");
    EXPECT_EQ(dir.read("F.INI"), new_text);
    EXPECT_EQ(list_files(dir.state_path()), std::vector<std::string>{copies[0] + ".damaged"});
}
