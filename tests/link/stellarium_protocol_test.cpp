// Stellarium's binary telescope protocol: the coordinate units, the
// position message and the reading of the client's messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "protocols/stellarium_protocol.h"

namespace {
// Builds the client's message low byte first, whatever the host's byte order. The length argument
// only fills the header field: 20 bytes are written regardless, so a test can declare a length
// that the body does not have.
std::string goto_message(uint32_t ra, int32_t dec, uint16_t length = 20, uint16_t type = 0) {
    std::string m;
    auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i) m.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(length, 2);
    put(type, 2);
    put(0x0123456789ABCDEFull, 8);
    put(ra, 4);
    put(static_cast<uint32_t>(dec), 4);
    return m;
}
}  // namespace

TEST(StellariumProtocol, CoordinateUnits) {
    struct Case {
        double hours;
        // The full 32-bit range is one turn, so 12 h is half of it, 24 h wraps to 0 and -6 h lands
        // on the same value as 18 h.
        uint32_t ra;
    } ras[] = {{0, 0}, {12, 0x80000000u}, {6, 0x40000000u}, {24, 0}, {-6, 0xC0000000u}, {18, 0xC0000000u}};
    for (const auto& c : ras) EXPECT_EQ(stellarium_ra(c.hours), c.ra) << c.hours;
    struct DecCase {
        double deg;
        // Same scale, signed: 90 degrees is a quarter turn, 0x40000000. Declination does not wrap;
        // 100 is held at the pole.
        int32_t dec;
    } decs[] = {{0, 0}, {90, 0x40000000}, {-90, -0x40000000}, {-45, -0x20000000}, {100, 0x40000000}};
    for (const auto& c : decs) EXPECT_EQ(stellarium_dec(c.deg), c.dec) << c.deg;
    EXPECT_NEAR(stellarium_ra_hours(0xC0000000u), 18, 1e-12);
    EXPECT_NEAR(stellarium_dec_deg(-0x20000000), -45, 1e-12);
    // One unit is well under a milliarcsecond: a round trip keeps the value.
    EXPECT_NEAR(stellarium_ra_hours(stellarium_ra(23.999999)), 23.999999, 1e-8);
}

TEST(StellariumProtocol, PositionMessageLayout) {
    std::string m = stellarium_position_message(0x0102030405060708, 12, -45);
    ASSERT_EQ(m.size(), 24u);
    // Length 24, type 0, the time low byte first, then 12 h as 0x80000000, -45 degrees as
    // 0xE0000000 (two's complement of -0x20000000) and four zero bytes.
    const unsigned char want[24] = {24,   0,    0,    0,    0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                                    0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0xE0, 0,    0,    0,    0};
    for (size_t i = 0; i < 24; ++i) EXPECT_EQ(static_cast<unsigned char>(m[i]), want[i]) << i;
}

TEST(StellariumProtocol, ReadsGotosAndRefusesMalformedMessages) {
    StellariumReader r;
    int gotos = 0;
    // A message of another type is skipped; two gotos follow in one stream.
    std::string other = goto_message(0, 0, 20, 7);
    std::string stream = other + goto_message(0x80000000u, 0x20000000) + goto_message(0x40000000u, -0x10000000);
    double last_ra = -1, last_dec = -1;
    for (unsigned char c : stream) {
        StellariumReader::Event e = r.feed(c);
        // The skipped type 7 message must not close the stream either, or the gotos behind it
        // would be lost.
        ASSERT_NE(e, StellariumReader::CLOSE);
        if (e == StellariumReader::GOTO) {
            ++gotos;
            if (gotos == 1) {
                EXPECT_NEAR(r.ra_hours, 12, 1e-9);
                EXPECT_NEAR(r.dec_deg, 45, 1e-9);
            }
            last_ra = r.ra_hours;
            last_dec = r.dec_deg;
        }
    }
    EXPECT_EQ(gotos, 2);
    EXPECT_NEAR(last_ra, 6, 1e-9);
    EXPECT_NEAR(last_dec, -22.5, 1e-9);

    // A new reader for each call, so bytes left from one case cannot affect the next.
    auto closes = [](const std::string& s) {
        StellariumReader rd;
        for (unsigned char c : s)
            if (rd.feed(c) == StellariumReader::CLOSE) return true;
        return false;
    };
    EXPECT_TRUE(closes(goto_message(0, 0, 24, 0)));      // a goto of the wrong length
    // Only 20 bytes are fed, so the refusal cannot wait for the declared 65.
    EXPECT_TRUE(closes(goto_message(0, 0, 65, 3)));      // longer than any message
    EXPECT_TRUE(closes(goto_message(0, 0, 2, 3)));       // shorter than its header
    // 0x50000000 is 112.5 degrees.
    EXPECT_TRUE(closes(goto_message(0, 0x50000000)));    // beyond the pole
    // 64 is still accepted: after 20 bytes the reader waits for the other 44.
    EXPECT_FALSE(closes(goto_message(0, 0, 64, 3).substr(0, 20)));
}
