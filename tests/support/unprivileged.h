// Permission tests need a user that the file modes apply to: root writes
// anywhere, and CI runs as root. This runs a part of a test as such a user.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

// The user a test drops to when it runs as root.
inline constexpr uid_t UNPRIVILEGED_UID = 65534;  // nobody
inline constexpr gid_t UNPRIVILEGED_GID = 65534;  // nogroup

// Makes a folder (with its parents) that belongs to the user the body of
// run_unprivileged runs as, as a user's own folders under HOME do (the
// state folder, say). False when it could not be made so.
inline bool make_own_dir_of_unprivileged(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return false;
    return geteuid() != 0 || chown(path.c_str(), UNPRIVILEGED_UID, UNPRIVILEGED_GID) == 0;
}

// Runs body in a forked child that has dropped to an unprivileged user
// (nobody, 65534) when the test runs as root; runs it in a forked child
// as is otherwise. Returns the child's exit status (body's return value),
// or -1 if the child could not run. Files the body must reach have to be
// accessible to that user.
//
// The body runs in another process: its gtest assertions are not seen by
// the test, so it reports through its return value (0..255), and what it
// changes in memory stays in the child. A child that dies of a signal
// also gives -1.
inline int run_unprivileged(const std::function<int()>& body) {
    // The child starts with a copy of the buffers: empty them, or their
    // text would be written twice.
    std::fflush(nullptr);
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(ready[0]);
        close(ready[1]);
        return -1;
    }
    if (pid == 0) {
        close(ready[0]);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED_GID) != 0 || setuid(UNPRIVILEGED_UID) != 0))
            _exit(127);
        // The parent learns that the body runs, and so that a status of
        // 127 is the body's own.
        const char ok = 1;
        if (write(ready[1], &ok, 1) != 1) _exit(127);
        close(ready[1]);
        std::fflush(nullptr);
        const int status = body();
        std::fflush(nullptr);
        _exit(status);
    }
    close(ready[1]);
    char ok = 0;
    ssize_t got;
    do got = read(ready[0], &ok, 1);
    while (got < 0 && errno == EINTR);
    close(ready[0]);
    int status = 0;
    pid_t waited;
    do waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != pid || got != 1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
