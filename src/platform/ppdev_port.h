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
    // The folders are replaceable for tests: proc_root stands for
    // /proc/sys/dev/parport, dev_root for /dev.
    explicit PpdevPort(std::string proc_root = "/proc/sys/dev/parport", std::string dev_root = "/dev");
    ~PpdevPort() override;
    PpdevPort(const PpdevPort&) = delete;
    PpdevPort& operator=(const PpdevPort&) = delete;

    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;
    std::string problem(uint16_t base) override;

    // The device (/dev/parportN) of the port at a base address, or empty.
    static std::string device_for(uint16_t base, const std::string& proc_root = "/proc/sys/dev/parport",
                                  const std::string& dev_root = "/dev");

private:
    struct Port {
        int fd = -1;
        std::string problem;
    };
    Port& port(uint16_t base);
    std::string proc_root_, dev_root_;
    std::map<uint16_t, Port> ports_;
};
