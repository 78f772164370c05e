/*
 * Turns port addresses into ioctl calls on a ppdev device. Reads, writes and problem queries all
 * go through port(), which finds, opens and claims the device on first use and keeps the outcome,
 * good or bad, in ports_. A claimed port stays held until the destructor releases it.
 */
#include "platform/ppdev_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

PpdevPort::PpdevPort(std::string proc_root, std::string dev_root)
    : proc_root_(std::move(proc_root)), dev_root_(std::move(dev_root)) {}

PpdevPort::~PpdevPort() {
    for (auto& [base, p] : ports_) {
        if (p.fd >= 0) {
            ioctl(p.fd, PPRELEASE);
            close(p.fd);
        }
    }
}

std::string PpdevPort::device_for(uint16_t base, const std::string& proc_root, const std::string& dev_root) {
    DIR* d = opendir(proc_root.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.rfind("parport", 0) != 0) continue;
        // base-addr holds the base and the high base in decimal: "888\t1912".
        std::ifstream f(proc_root + "/" + n + "/base-addr");
        unsigned long addr = 0;
        // Only the first number in the file is compared, so base 0x378 matches one that starts
        // with 888.
        if (f >> addr && addr == base) {
            found = dev_root + "/" + n;
            break;
        }
    }
    closedir(d);
    return found;
}

PpdevPort::Port& PpdevPort::port(uint16_t base) {
    auto it = ports_.find(base);
    if (it != ports_.end()) return it->second;
    // The entry is made before anything can fail, so a missing or refused port is remembered too
    // and this object does not try it again.
    Port& p = ports_[base];
    std::string dev = device_for(base, proc_root_, dev_root_);
    if (dev.empty()) return p;  // nothing there
    int fd = open(dev.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since building the message may change errno.
        int e = errno;
        p.problem = dev + ": " + std::strerror(e);
        if (e == EACCES || e == EPERM) p.problem += " (is your user in group lp?)";
        if (e == ENOENT || e == ENXIO || e == ENODEV) p.problem += " (is the ppdev module loaded?)";
        return p;
    }
    if (ioctl(fd, PPCLAIM) != 0) {
        int e = errno;
        p.problem = dev + ": cannot claim the port: " + std::strerror(e);
        if (e == EBUSY) p.problem += " (is another program using it?)";
        close(fd);
        return p;
    }
    // Set only after the claim worked: a descriptor of 0 or more tells read and write that the
    // port is usable, and the destructor that it must be released.
    p.fd = fd;
    return p;
}

std::string PpdevPort::problem(uint16_t base) { return port(base).problem; }

// A read at 0x379 uses the entry for base 0x378, the same one that a write to 0x378 uses.
uint8_t PpdevPort::read(uint16_t address) {
    // Only the status register is read; it sits at base + 1.
    Port& p = port(static_cast<uint16_t>(address - 1));
    unsigned char status = 0xFF;
    if (p.fd < 0 || ioctl(p.fd, PPRSTATUS, &status) != 0) return 0xFF;
    return status;
}

void PpdevPort::write(uint16_t address, uint8_t value) {
    Port& p = port(address);
    if (p.fd < 0) return;
    unsigned char v = value;
    ioctl(p.fd, PPWDATA, &v);
}
