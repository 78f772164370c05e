#include "platform/port_io.h"

namespace {
// With no port installed nothing answers: every read gives the same byte.
class NoPort : public PortIo {
public:
    uint8_t read(uint16_t) override { return 0xFF; }
    void write(uint16_t, uint8_t) override {}
};
NoPort g_none;
PortIo* g_port = &g_none;
}  // namespace

uint8_t port_read(uint16_t address) { return g_port->read(address); }
void port_write(uint16_t address, uint8_t value) { g_port->write(address, value); }
std::string port_problem(uint16_t base) { return g_port->problem(base); }
void set_port_io(PortIo* p) { g_port = p ? p : &g_none; }
