#include "platform/wake_up.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

WakeUp::WakeUp() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeUp::~WakeUp() {
    if (fd_ >= 0) close(fd_);
}

void WakeUp::notify() {
    if (fd_ < 0) return;
    const uint64_t one = 1;
    // A counter already at its limit still reads ready: nothing is lost.
    ssize_t ignored = write(fd_, &one, sizeof one);
    (void)ignored;
}

bool WakeUp::take() {
    if (fd_ < 0) return false;
    uint64_t count = 0;
    return read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}
