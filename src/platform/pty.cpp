/*
 * Creates a pseudo-terminal, publishes its slave side through a symbolic link and takes both down
 * again. open_pty_link fills the PtyLink only once the link is in place, and the other functions
 * work from the descriptor and names stored there. The slave is opened here only briefly, to set
 * it up or flush it, because holding it open would hide the hang-up that shows no client is there.
 */
#include "platform/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace {
std::string where(const std::string& path) { return "LX200_PTY \"" + path + "\" in section [Link] of VX54.INI"; }
}  // namespace

std::string open_pty_link(const std::string& path, PtyLink& out) {
    // Whatever out held is closed first, so after a failure it is empty and does not keep the old
    // terminal.
    close_pty_link(out);
    struct stat st {};
    // lstat looks at the link itself, not at what it names. A path that does not exist yet passes
    // as well.
    if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        return where(path) + " names a file that is not a symbolic link; it is left as it is.";
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m < 0) return "The pseudo-terminal for " + where(path) + " could not be opened: " + error_text(errno) + ".";
    char name[128];
    int err = 0;
    if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) err = errno ? errno : EIO;
    int s = err ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (!err && s < 0) err = errno;
    if (!err) {
        // The terminal keeps its settings from one client to the next.
        termios t{};
        if (tcgetattr(s, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(s, TCSANOW, &t);
        }
        close(s);
        s = -1;
        // Made beside the path and renamed over it, so that a client never
        // finds the path missing or naming an old terminal.
        std::string temp = path + ".new" + std::to_string(getpid());
        // A leftover with the same name would make symlink fail with EEXIST.
        unlink(temp.c_str());
        if (symlink(name, temp.c_str()) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
            // Taken before unlink can overwrite errno.
            err = errno;
            unlink(temp.c_str());
            if (!err) err = EIO;
            close(m);
            return where(path) + ": the link could not be made: " + error_text(err) + ".";
        }
        out.master = m;
        out.path = path;
        out.target = name;
        return {};
    }
    if (s >= 0) close(s);
    close(m);
    return "The pseudo-terminal for " + where(path) + " could not be opened: " + error_text(err) + ".";
}

void close_pty_link(PtyLink& p) {
    if (!p.path.empty()) {
        char buf[256];
        ssize_t n = readlink(p.path.c_str(), buf, sizeof buf - 1);
        // readlink adds no terminating zero, so the length comes from n. A link that has since
        // been pointed at another terminal is left alone.
        if (n > 0 && std::string(buf, static_cast<size_t>(n)) == p.target) unlink(p.path.c_str());
    }
    if (p.master >= 0) close(p.master);
    // Back to master -1 and empty strings, so a second call does nothing.
    p = PtyLink{};
}

bool pty_client_present(const PtyLink& p) {
    if (p.master < 0) return false;
    pollfd f{p.master, POLLIN, 0};
    // POLLHUP is reported without being asked for, and the zero timeout keeps this from waiting.
    return poll(&f, 1, 0) >= 0 && !(f.revents & POLLHUP);
}

void drop_unread_pty_output(const PtyLink& p) {
    if (p.target.empty()) return;
    int s = open(p.target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (s < 0) return;
    // What was written to the master is input on the slave side, hence TCIFLUSH.
    tcflush(s, TCIFLUSH);
    close(s);
}
