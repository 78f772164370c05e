// Byte reads and writes at a parallel-port I/O address.
#pragma once

#include <cstdint>
#include <string>

class PortIo {
public:
    virtual ~PortIo() = default;
    virtual uint8_t read(uint16_t address) = 0;
    virtual void write(uint16_t address, uint8_t value) = 0;
    // Why the port at this base address exists but cannot be used (for
    // instance "/dev/parport0: Permission denied (is your user in group
    // lp?)"), or empty when it can be used or no port is there.
    virtual std::string problem(uint16_t base) { (void)base; return {}; }
};

// The port in use: set_port_io installs it (ppdev, or the simulated
// Steplink; nullptr: none, every read 0xFF); these act on it, as its
// methods of the same names do.
void set_port_io(PortIo* p);
uint8_t port_read(uint16_t address);
void port_write(uint16_t address, uint8_t value);
std::string port_problem(uint16_t base);
