/*
 * Packs positions into Stellarium's binary messages and unpacks the client's gotos. Angles travel
 * as scaled integers, and bytes are placed by shifts, so the result does not depend on the
 * machine's byte order.
 */
#include "protocols/stellarium_protocol.h"

#include <cmath>

#include "sky/angles.h"

namespace {
void put_le(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint64_t get_le(const std::string& in, size_t at, int bytes) {
    uint64_t v = 0;
    // Without the unsigned char cast, a byte above 127 could sign-extend and set all the higher
    // bits.
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}
}  // namespace

uint32_t stellarium_ra(double hours) {
    double turns = fold(hours / 24.0, 1, 0, Upper::OUT);
    if (std::isnan(turns)) turns = 0;
    double v = std::floor(turns * 4294967296.0 + 0.5);
    // A fraction just below a full turn can round up to 2^32; the mask wraps that to 0.
    return static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
}

int32_t stellarium_dec(double deg) {
    // True only for NaN, which the clamps below would let through to the integer cast.
    if (!(deg == deg)) return 0;
    if (deg > 90) deg = 90;
    if (deg < -90) deg = -90;
    return static_cast<int32_t>(std::floor(deg / 90.0 * 1073741824.0 + 0.5));
}

double stellarium_ra_hours(uint32_t ra) { return ra / 4294967296.0 * 24.0; }
double stellarium_dec_deg(int32_t dec) { return dec / 1073741824.0 * 90.0; }

std::string stellarium_position_message(int64_t time_us, double ra_hours, double dec_deg) {
    std::string m;
    put_le(m, STELLARIUM_POSITION_SIZE, 2);
    put_le(m, 0, 2);
    put_le(m, static_cast<uint64_t>(time_us), 8);
    put_le(m, stellarium_ra(ra_hours), 4);
    put_le(m, static_cast<uint32_t>(stellarium_dec(dec_deg)), 4);
    put_le(m, 0, 4);  // status: all well
    return m;
}

StellariumReader::Event StellariumReader::feed(unsigned char c) {
    buf_.push_back(static_cast<char>(c));
    if (buf_.size() < 4) return NONE;
    size_t length = get_le(buf_, 0, 2);
    uint64_t type = get_le(buf_, 2, 2);
    // Checked once the four header bytes are in, so a bad length closes the client before more is
    // buffered.
    if (length < 4 || length > STELLARIUM_MAX_MESSAGE || (type == 0 && length != STELLARIUM_GOTO_SIZE)) return CLOSE;
    if (buf_.size() < length) return NONE;
    Event e = NONE;
    if (type == 0) {
        ra_hours = stellarium_ra_hours(static_cast<uint32_t>(get_le(buf_, 12, 4)));
        dec_deg = stellarium_dec_deg(static_cast<int32_t>(static_cast<uint32_t>(get_le(buf_, 16, 4))));
        // The integer can hold angles past the pole: 0x60000000 decodes to 135 degrees.
        if (dec_deg > 90 || dec_deg < -90) return CLOSE;
        e = GOTO;
    }
    buf_.clear();
    return e;
}
