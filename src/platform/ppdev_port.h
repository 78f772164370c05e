// The parallel port through Linux ppdev (/dev/parportN), never raw port
// access. An address is served by the parportN whose base-addr in
// /proc/sys/dev/parport starts with it; an address with no port reads as
// nothing answering.
#pragma once

#include <map>
#include <string>

#include "platform/port_io.h"

class PpdevPort : public PortIo {
public:
    ~PpdevPort() override;
    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;
    std::string problem(uint16_t base) override;

    // The parportN device for a base address, or empty (exposed for tests:
    // sysfs_root replaces /proc/sys/dev/parport).
    static std::string device_for(uint16_t base, const std::string& sysfs_root = "/proc/sys/dev/parport");

private:
    struct Port {
        int fd = -1;
        std::string problem;
    };
    Port& port(uint16_t base);
    std::map<uint16_t, Port> ports_;
};
