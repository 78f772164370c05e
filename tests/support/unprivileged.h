// Test support: runs a piece of a test as a user without root's rights, so
// that permission checks are met the way a user at the telescope meets them
// also when the tests run as root.
#pragma once

#include <errno.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// Runs body in a forked child that has dropped to an unprivileged user
// (nobody, 65534) when the test runs as root; runs it in a forked child
// as is otherwise. Returns the child's exit status (body's return value),
// or -1 if the child could not run. Files the body must reach have to be
// accessible to that user.
inline int run_unprivileged(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
        }
        _exit(body());
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (!WIFEXITED(status)) return -1;
    int code = WEXITSTATUS(status);
    return code == 255 ? -1 : code;
}
