// Fuzzes the Stellarium side of the network link: a client's byte stream
// split into messages. A goto always names a real position; the position
// message and the coordinate conversions hold for any value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "protocols/stellarium_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StellariumReader reader;
    for (size_t i = 0; i < size; ++i) {
        StellariumReader::Event e = reader.feed(data[i]);
        if (e == StellariumReader::CLOSE) {
            reader = StellariumReader();  // the server drops the client
            continue;
        }
        if (e == StellariumReader::GOTO) {
            if (!(reader.ra_hours >= 0 && reader.ra_hours < 24)) __builtin_trap();
            if (!(reader.dec_deg >= -90 && reader.dec_deg <= 90)) __builtin_trap();
        }
    }

    // The first sixteen bytes as two doubles: any RA and Dec the program
    // may hold, NaN and infinities too.
    double v[2] = {0, 0};
    std::memcpy(v, data, size < sizeof v ? size : sizeof v);
    const double ra = v[0], dec = v[1];
    const std::string m = stellarium_position_message(1798848000000000LL, ra, dec);
    if (m.size() != STELLARIUM_POSITION_SIZE) __builtin_trap();
    const double ra_back = stellarium_ra_hours(stellarium_ra(ra));
    const double dec_back = stellarium_dec_deg(stellarium_dec(dec));
    if (!(ra_back >= 0 && ra_back < 24) || !(dec_back >= -90 && dec_back <= 90)) __builtin_trap();
    if (std::isfinite(ra) && std::fabs(ra) < 1e6 &&
        std::fabs(std::remainder(ra - ra_back, 24.0)) > 24.0 / 4294967296.0 + 1e-9)
        __builtin_trap();
    if (dec >= -90 && dec <= 90 && std::fabs(dec - dec_back) > 90.0 / 1073741824.0) __builtin_trap();
    return 0;
}
