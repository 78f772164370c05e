#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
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
std::function<int(InPlaceStep, size_t)> g_in_place_fault;
}  // namespace

void set_atomic_write_fault(std::function<int(const std::string&)> fault) { g_atomic_write_fault = std::move(fault); }
void set_in_place_write_fault(std::function<int(InPlaceStep, size_t)> fault) { g_in_place_fault = std::move(fault); }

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

void split_path(const std::string& path, std::string& dir, std::string& base) {
    dir = ".";
    base = path;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

void sync_dir(const std::string& dir) {
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
}

// The atomic write: a temporary file in dir, synced, renamed over path.
// no_new_file is set when the folder takes no new file (the error is then
// EACCES or EPERM and nothing was written).
int write_by_rename(const std::string& dir, const std::string& base, const std::string& path,
                    const std::string& data, bool& no_new_file) {
    no_new_file = false;
    remove_leftover_temps(dir, base);
    std::string temp = dir + "/." + base + ".XXXXXX";
    std::vector<char> buf(temp.begin(), temp.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) {
        int err = errno;
        no_new_file = err == EACCES || err == EPERM;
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
    sync_dir(dir);
    return 0;
}

// The largest file saved in place: its old text is held and copied whole.
constexpr size_t IN_PLACE_MOST = 16u << 20;

uint64_t text_hash(const std::string& text) {  // FNV-1a
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string hex16(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Where a symbolic link points, else path itself.
std::string link_target(const std::string& path) {
    struct stat lst;
    char resolved[PATH_MAX];
    if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && realpath(path.c_str(), resolved)) return resolved;
    return path;
}

// The name a file goes by in the state folder: its folder made absolute
// (links resolved), then its own name.
std::string absolute_path(const std::string& path) {
    std::string dir, base;
    split_path(path, dir, base);
    char resolved[PATH_MAX];
    if (realpath(dir.c_str(), resolved)) return std::string(resolved) == "/" ? "/" + base : resolved + ("/" + base);
    return path;
}

// What a file saved in place leaves in the state folder while it is
// written: its name, its old text, and the new text's length and hash (so
// that a write that did finish is known for one).
struct SaveCopy {
    std::string path;
    std::string old_text;
    size_t new_size = 0;
    uint64_t new_hash = 0;
};
const char* const COPY_PREFIX = "saving-";
const std::string COPY_HEAD = "vantorix unfinished save\n";

// "saving-NAME-0123456789abcdef"
bool is_copy_name(const std::string& n) {
    const size_t prefix = std::strlen(COPY_PREFIX);
    if (n.size() < prefix + 18 || n.compare(0, prefix, COPY_PREFIX) != 0 || n[n.size() - 17] != '-') return false;
    return std::all_of(n.end() - 16, n.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string copy_path_for(const std::string& abs_path) {
    std::string dir, base;
    split_path(abs_path, dir, base);
    return state_dir() + "/" + COPY_PREFIX + base + "-" + hex16(text_hash(abs_path));
}

std::string copy_text(const SaveCopy& c) {
    return COPY_HEAD + "path " + std::to_string(c.path.size()) + "\n" + c.path + "\nnew " +
           std::to_string(c.new_size) + " " + hex16(c.new_hash) + "\nold " + std::to_string(c.old_text.size()) +
           "\n" + c.old_text;
}

// Reads "WORD NUMBER" and a line end at at; false when the text is not that.
bool take_count(const std::string& t, size_t& at, const char* word, size_t& n) {
    const std::string w = std::string(word) + " ";
    if (t.compare(at, w.size(), w) != 0) return false;
    at += w.size();
    size_t digits = 0;
    n = 0;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9' && digits < 12) {
        n = n * 10 + static_cast<size_t>(t[at++] - '0');
        ++digits;
    }
    return digits > 0;
}

bool parse_copy(const std::string& t, SaveCopy& c) {
    size_t at = COPY_HEAD.size(), n = 0;
    if (t.compare(0, at, COPY_HEAD) != 0) return false;
    if (!take_count(t, at, "path", n) || at >= t.size() || t[at++] != '\n' || n == 0 || n > t.size() - at) return false;
    c.path = t.substr(at, n);
    at += n;
    if (c.path[0] != '/' || c.path.find('\0') != std::string::npos) return false;
    if (at >= t.size() || t[at++] != '\n' || !take_count(t, at, "new", c.new_size)) return false;
    if (at + 17 > t.size() || t[at++] != ' ') return false;
    c.new_hash = 0;
    for (size_t i = 0; i < 16; ++i) {
        const char ch = t[at++];
        const int v = ch >= '0' && ch <= '9' ? ch - '0' : (ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1);
        if (v < 0) return false;
        c.new_hash = c.new_hash << 4 | static_cast<uint64_t>(v);
    }
    if (at >= t.size() || t[at++] != '\n' || !take_count(t, at, "old", n)) return false;
    if (at >= t.size() || t[at++] != '\n' || n != t.size() - at) return false;
    c.old_text = t.substr(at);
    return true;
}

// Writes the copy, whole or not at all.
int keep_copy(const SaveCopy& c) {
    const std::string dir = state_dir();
    int err = make_dirs(dir);
    if (err) return err;
    const std::string path = copy_path_for(c.path);
    std::string d, base;
    split_path(path, d, base);
    bool no_new_file;
    return write_by_rename(dir, base, path, copy_text(c), no_new_file);
}

int in_place_fault(InPlaceStep step, size_t offset) { return g_in_place_fault ? g_in_place_fault(step, offset) : 0; }

// The text of an open file from its start, at most limit bytes.
int read_open_file(int fd, std::string& out, size_t limit) {
    out.assign(limit, '\0');
    size_t got = 0;
    while (got < limit) {
        ssize_t n = pread(fd, &out[got], limit - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return 0;
}

// Writes data over an open file from its start: the room reserved first
// (the file's length stays), then the pieces, the cut to length and the
// sync. put_back: the text is an old one put back (the test hook sees each
// of its steps as put_back).
int overwrite(int fd, const std::string& data, bool put_back) {
    auto fault = [&](InPlaceStep step, size_t offset) {
        return in_place_fault(put_back ? InPlaceStep::put_back : step, offset);
    };
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    if (data.size() > static_cast<size_t>(st.st_size)) {
        int err = fault(InPlaceStep::reserve, 0);
        // A signal (the user ending the program) only interrupts the call.
        while (!err && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(data.size())) != 0)
            if (errno != EINTR) err = errno;
        // A file system that cannot reserve is written all the same; a
        // write that then fails puts the old text back.
        if (err && err != EOPNOTSUPP && err != ENOSYS) return err;
    }
    for (size_t at = 0; at < data.size();) {
        const size_t n = std::min(IN_PLACE_PIECE, data.size() - at);
        int err = fault(InPlaceStep::write, at);
        if (err) return err;
        ssize_t w = pwrite(fd, data.data() + at, n, static_cast<off_t>(at));
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        at += static_cast<size_t>(w);
    }
    if (int err = fault(InPlaceStep::cut, data.size())) return err;
    while (ftruncate(fd, static_cast<off_t>(data.size())) != 0)
        if (errno != EINTR) return errno;
    if (int err = fault(InPlaceStep::sync, data.size())) return err;
    if (fsync(fd) != 0) return errno;
    return 0;
}

// Rewrites an existing file where it stands, for a folder that takes no
// new file. With copy_kept the copy of its old text is in the state folder
// already (a put-back of an unfinished save): it goes once the file is
// whole. Otherwise the copy is made first and goes once the file is whole
// again, new or, after a failure, old.
int write_in_place(const std::string& path, const std::string& data, std::string& detail, bool copy_kept) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    if (static_cast<size_t>(st.st_size) > IN_PLACE_MOST || data.size() > IN_PLACE_MOST) {
        detail = "too large to be saved in place";
        return EFBIG;
    }
    // A file-size limit is met before anything is written, not half way.
    struct rlimit lim;
    if (getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && data.size() > lim.rlim_cur)
        return EFBIG;
    SaveCopy copy;
    copy.path = absolute_path(path);
    copy.new_size = data.size();
    copy.new_hash = text_hash(data);
    const std::string copy_path = copy_path_for(copy.path);
    if (!copy_kept) {
        if (int err = read_open_file(fd, copy.old_text, static_cast<size_t>(st.st_size))) return err;
        if (int err = keep_copy(copy)) {
            detail = "its copy could not be kept in " + state_dir();
            return err;
        }
    }
    const int err = overwrite(fd, data, copy_kept);
    if (!err) {
        unlink(copy_path.c_str());
        return 0;
    }
    if (copy_kept) {
        detail = "its earlier text stays in " + copy_path;
        return err;
    }
    if (overwrite(fd, copy.old_text, true) == 0) {
        unlink(copy_path.c_str());
    } else {
        detail = "its text from before the save is kept in " + copy_path + " and put back at the next start";
    }
    return err;
}

// Writes a whole text to path: atomically where the folder takes a new
// file, else in place.
int save_whole(const std::string& path, const std::string& data, std::string& detail, bool copy_kept) {
    std::string dir, base;
    split_path(path, dir, base);
    bool no_new_file = false;
    int err = write_by_rename(dir, base, path, data, no_new_file);
    if (!err) {
        if (copy_kept) unlink(copy_path_for(absolute_path(path)).c_str());
        return 0;
    }
    // A folder that takes no new file may still hold a file we may
    // write: then that file is saved into in place.
    struct stat st;
    if (no_new_file && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), W_OK) == 0)
        return write_in_place(path, data, detail, copy_kept);
    return err;
}

enum class PutBack { none, whole, put_back, failed, damaged };

// Finishes what the copy at copy_path says: the file back to its old text,
// unless it is whole already. note tells the user what was done.
PutBack put_back_from(const std::string& copy_path, int& err, std::string& note) {
    err = 0;
    // Its head, the name and the old text: never more than this.
    size_t most = 2 * IN_PLACE_MOST + 4096;
    struct stat st;
    if (stat(copy_path.c_str(), &st) == 0) most = std::min(most, static_cast<size_t>(st.st_size) + 1);
    else if (errno == ENOENT) return PutBack::none;
    std::string text;
    int rerr = read_file_head(copy_path, text, most);
    if (rerr == ENOENT) return PutBack::none;
    SaveCopy c;
    if (rerr || !parse_copy(text, c)) {
        // Not to be used, and not to be lost: moved aside, told once.
        const std::string aside = copy_path + ".damaged";
        note = copy_path + ", kept while a file was saved, cannot be read" +
               (rerr ? " (" + error_text(rerr) + ")" : std::string()) +
               (rename(copy_path.c_str(), aside.c_str()) == 0 ? ": it was moved to " + aside + "."
                                                              : ": it is left as it is.");
        return PutBack::damaged;
    }
    std::string now;
    int ferr = read_file_head(c.path, now, std::max(c.old_text.size(), c.new_size) + 1);
    if (!ferr && (now == c.old_text || (now.size() == c.new_size && text_hash(now) == c.new_hash))) {
        unlink(copy_path.c_str());
        return PutBack::whole;
    }
    std::string detail;
    err = save_whole(c.path, c.old_text, detail, true);
    if (!err) {
        note = "A save of " + c.path + " did not finish: the file is back as it was before that save.";
        return PutBack::put_back;
    }
    note = "A save of " + c.path + " did not finish, and the file could not be put back (" + error_text(err) +
           "). Its earlier text is kept in " + copy_path + " and put back at the next start.";
    return PutBack::failed;
}
}  // namespace

std::string state_dir() {
    const char* xdg = getenv("XDG_STATE_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/vantorix";
    const char* home = getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.local/state/vantorix";
}

std::vector<std::string> recover_unfinished_saves() {
    std::vector<std::string> notes;
    const std::string dir = state_dir();
    for (const std::string& n : list_files(dir)) {
        if (!is_copy_name(n)) continue;
        int err;
        std::string note;
        put_back_from(dir + "/" + n, err, note);
        if (!note.empty()) notes.push_back(note);
    }
    return notes;
}

int finish_unfinished_save(const std::string& path, std::string* detail) {
    int err;
    std::string note;
    const std::string copy_path = copy_path_for(absolute_path(link_target(path)));
    if (put_back_from(copy_path, err, note) != PutBack::failed) return 0;
    if (detail) *detail = "an unfinished save of it could not be put back; its earlier text is kept in " + copy_path;
    return err;
}

int write_file_atomic(const std::string& path_given, const std::string& data, std::string* detail_out) {
    // A file that is a symbolic link is replaced where the link points, so
    // the link stays and the file it names gets the new contents.
    const std::string path = link_target(path_given);
    std::string detail;
    int err = 0;
    // A file the user made read-only stays as it is, whoever runs the
    // program: a rename would replace it even so.
    if (file_is_read_only(path)) err = EACCES;
    // A save cut short before is finished first, so that this one starts
    // from a whole file.
    if (!err) err = finish_unfinished_save(path, &detail);
    if (!err) err = save_whole(path, data, detail, false);
    if (detail_out) *detail_out = detail;
    return err;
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

int append_durably(const std::string& path, const std::string& data) {
    struct stat before;
    const bool existed = stat(path.c_str(), &before) == 0;
    // Read and write, to see whether the last line was cut; a file we may
    // only write is appended to as it is.
    int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int e = errno;
        close(fd);
        return e;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;  // a device or pipe is no log
    }
    const off_t size = st.st_size;
    std::string text;
    if (size > 0) {
        char last = '\n';
        if (pread(fd, &last, 1, size - 1) == 1 && last != '\n') text = "\n";
    }
    text += data;
    int err = write_all(fd, text);
    if (!err && fsync(fd) != 0) err = errno;
    if (err) {
        // What a failed write left goes again: no half a record stays.
        if (ftruncate(fd, size) == 0) fsync(fd);
    }
    if (close(fd) != 0 && !err) err = errno;
    if (!err && !existed) {
        std::string dir, base;
        split_path(path, dir, base);
        sync_dir(dir);
    }
    return err;
}

std::string error_text(int err) { return std::strerror(err); }
