#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {
std::function<int(const std::string&)> g_atomic_write_fault;
}  // namespace

void set_atomic_write_fault(std::function<int(const std::string&)> fault) { g_atomic_write_fault = std::move(fault); }

namespace {
// The process's file-creation mask, read without changing it: umask() can
// only be read by setting it, which would race with the link's thread.
mode_t process_umask() {
    FILE* f = std::fopen("/proc/self/status", "re");
    if (!f) return 022;
    char line[256];
    mode_t mask = 022;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "Umask:", 6) == 0) {
            mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
            break;
        }
    }
    std::fclose(f);
    return mask;
}
}  // namespace

std::vector<std::string> list_files(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat st;
        if (stat((dir + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string find_file_nocase(const std::string& dir, const std::string& name) {
    std::string found;
    DIR* d = opendir(dir.c_str());
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        if (name == e->d_name) {
            found = name;
            break;
        }
        if (found.empty() && strcasecmp(name.c_str(), e->d_name) == 0) found = e->d_name;
    }
    closedir(d);
    return found;
}

int read_file_head(const std::string& path, std::string& out, size_t max_bytes) {
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        return e;
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        return EISDIR;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return EINVAL;  // a device or pipe is no calibration file
    }
    out.resize(max_bytes);
    size_t got = 0;
    while (got < max_bytes) {
        ssize_t n = read(fd, &out[got], max_bytes - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            close(fd);
            out.clear();
            return e;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    close(fd);
    return 0;
}

bool file_is_read_only(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

namespace {
// Writes all of data to fd from its present offset. Returns 0 or the error.
int write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno != EINTR) return errno;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    return 0;
}

// Removes what an interrupted save of base left in dir: files named
// ".BASE.XXXXXX", the pattern of the temporary files below.
void remove_leftover_temps(const std::string& dir, const std::string& base) {
    const std::string prefix = "." + base + ".";
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() != prefix.size() + 6 || n.compare(0, prefix.size(), prefix) != 0) continue;
        bool pattern = std::all_of(n.begin() + static_cast<long>(prefix.size()), n.end(),
                                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
        struct stat st;
        if (pattern && lstat((dir + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) stale.push_back(n);
    }
    closedir(d);
    for (const std::string& n : stale) unlink((dir + "/" + n).c_str());
}

// Rewrites an existing file where it stands, for a folder that takes no
// new file: written from the start, cut to the new length, synced.
int write_in_place(const std::string& path, const std::string& data) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0) err = errno;
    else if (!S_ISREG(st.st_mode)) err = EINVAL;
    if (!err) err = write_all(fd, data);
    if (!err && ftruncate(fd, static_cast<off_t>(data.size())) != 0) err = errno;
    if (!err && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    return err;
}
}  // namespace

int write_file_atomic(const std::string& path_given, const std::string& data) {
    // A file that is a symbolic link is replaced where the link points, so
    // the link stays and the file it names gets the new contents.
    std::string path = path_given;
    struct stat lst;
    char resolved[PATH_MAX];
    if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && realpath(path.c_str(), resolved)) path = resolved;
    // A file the user made read-only stays as it is, whoever runs the
    // program: a rename would replace it even so.
    if (file_is_read_only(path)) return EACCES;
    std::string dir = ".";
    std::string base = path;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
    remove_leftover_temps(dir, base);
    std::string temp = dir + "/." + base + ".XXXXXX";
    std::vector<char> buf(temp.begin(), temp.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) {
        int err = errno;
        // A folder that takes no new file may still hold a file we may
        // write: then that file is saved into in place.
        struct stat st;
        if ((err == EACCES || err == EPERM) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(path.c_str(), W_OK) == 0)
            return write_in_place(path, data);
        return err;
    }
    temp = buf.data();
    // Keep the permissions an existing file had; a new file gets 0644
    // (less the umask).
    struct stat st;
    mode_t mode = 0644;
    if (stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode &= ~process_umask();
    }
    fchmod(fd, mode);
    int err = write_all(fd, data);
    if (!err && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    if (!err && g_atomic_write_fault) err = g_atomic_write_fault(temp);
    if (!err && rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err) {
        unlink(temp.c_str());
        return err;
    }
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return 0;
}

int make_dirs(const std::string& dir) {
    std::string part;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return errno;
        }
        if (i < dir.size()) part.push_back(dir[i]);
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string config_dir() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/vantorix";
    const char* home = getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.config/vantorix";
}

std::string error_text(int err) { return std::strerror(err); }
