// Stellarium's telescope protocol: little-endian binary messages that
// start with their length and type. The client sends a 20-byte goto; the
// server sends a 24-byte position about once a second. Coordinates J2000.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t STELLARIUM_GOTO_SIZE = 20;
constexpr size_t STELLARIUM_POSITION_SIZE = 24;
// Longest message accepted; a longer one closes the client.
constexpr size_t STELLARIUM_MAX_MESSAGE = 64;

// RA as a fraction of a turn (0x80000000 is 12 h), Dec as a fraction of a
// quarter turn (0x40000000 is +90 degrees).
uint32_t stellarium_ra(double hours);
int32_t stellarium_dec(double deg);
double stellarium_ra_hours(uint32_t ra);
double stellarium_dec_deg(int32_t dec);

// The position message for a time in microseconds since 1970.
std::string stellarium_position_message(int64_t time_us, double ra_hours, double dec_deg);

// Splits the client's byte stream into messages.
class StellariumReader {
public:
    enum Event { NONE, GOTO, CLOSE };
    // Feeds one byte. GOTO: ra_hours and dec_deg hold the target. A
    // message shorter than its header, longer than STELLARIUM_MAX_MESSAGE,
    // or of type 0 (goto) but not 20 bytes long or with a declination beyond
    // +-90 degrees is malformed: CLOSE.
    // Messages of other types are skipped.
    Event feed(unsigned char c);
    double ra_hours = 0, dec_deg = 0;

private:
    std::string buf_;
};
