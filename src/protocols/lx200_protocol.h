// The LX200 command language that planetarium programs speak (KStars and
// Ekos through INDI, SkySafari, Stellarium's LX200 mode): framing, the
// coordinate formats, and the answer to each command. Everything here is
// pure: the server feeds it bytes and a picture of the present moment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/position_feed.h"
#include "protocols/sky_frames.h"
#include "sky/sun_guard.h"

// Longest command accepted, from ':' to '#'; a longer one closes the client.
constexpr size_t LX200_MAX_LINE = 64;

// Replies, '#' included. High precision: "HH:MM:SS#", "sDD*MM:SS#"; low
// precision: "HH:MM.T#", "sDD*MM#". Values are rounded to the last digit
// shown, carrying into minutes and hours (23:59:59.7 gives 00:00:00).
// The declination's seconds follow a ':' (as many LX200-compatible mounts
// send it): Stellarium's LX200 client reads no other form, INDI's drivers
// read any separator.
std::string format_lx200_ra(double hours, bool high_precision);
std::string format_lx200_dec(double deg, bool high_precision);
// Azimuth, 0 to 360 folded: "DDD*MM:SS#" or "DDD*MM#".
std::string format_lx200_azimuth(double deg, bool high_precision);
// Sidereal time, always "HH:MM:SS#".
std::string format_lx200_time(double hours);
std::string format_lx200_latitude(double deg);         // "sDD*MM#"
std::string format_lx200_longitude(double east_deg);   // "sDDD*MM#", west positive

// Values of :Sr and :Sd. RA: "HH:MM.T", "HH:MM:SS" or "HH:MM:SS.ss"; Dec:
// "sDD*MM", "sDD*MM:SS", "sDD*MM'SS" (also ':' or the LX200 degree sign
// 0xDF after the degrees) with optional decimals of seconds. Leading blanks
// are skipped. False for anything else or a value out of range.
bool parse_lx200_ra(std::string_view text, double& hours);
bool parse_lx200_dec(std::string_view text, double& deg);

// Splits the byte stream into commands. Between commands only the ACK byte
// (0x06), '#', blanks and line ends may come; a command holds printable
// characters (and the degree sign). Anything else, or a command longer than
// LX200_MAX_LINE, is a malformed stream: the client is closed.
class Lx200Framer {
public:
    enum Event { NONE, COMMAND, ACK, CLOSE };
    Event feed(unsigned char c);
    // The text between ':' and '#' of the last COMMAND.
    const std::string& command() const { return command_; }

private:
    bool inside_ = false;
    std::string buf_, command_;
};

// What one connection remembers between commands.
struct Lx200Session {
    bool high_precision = true;
    bool serial = false;  // over the pseudo-terminal: a refusal is read up to its '#'
    bool have_ra = false, have_dec = false;
    double target_ra = 0, target_dec = 0;  // of the date, as the client sent them
};

// The present moment as the server sees it.
struct Lx200Now {
    bool aligned = false;
    bool busy = false;          // a goto from the link is queued or running
    double latitude_deg = 0;
    double lst_hours = 0;       // the program's sidereal time
    double ra_hours = 0;        // where the counters point, J2000
    double dec_deg = 0;
    double alt_deg = 0;         // ...and in the horizon's frame (azimuth
    double az_deg = 0;          // from north through east)
    bool tracking = false;
    DateFrame frame;            // J2000 to the date
    double east_longitude_deg = 0;
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;  // local
    double utc_offset_hours = 0;  // hours added to local time to give UTC
    SunOnMount sun;               // where the Sun stands on the mount (aligned)
};

// Whether a goto to this J2000 place would end within the Sun's circle
// (sky/sun_guard): the link refuses it.
bool goto_near_sun(const Lx200Now& now, double ra_hours, double dec_deg);

// The altitude in degrees of a J2000 position at the given sidereal time:
// geometric, and (with the frame) as the mount is pointed, through the road.
double altitude_now(double ra_hours, double dec_deg, double lst_hours, double latitude_deg);
double altitude_now(const DateFrame& f, double ra_hours, double dec_deg, double lst_hours, double latitude_deg);

// The reply to one command (the text between ':' and '#'); empty for a
// command that has none. A goto, sync, stop, tracking switch, arrow button
// or rate to hand to the main program is left in request (positions in
// J2000).
std::string lx200_reply(Lx200Session& s, std::string_view cmd, const Lx200Now& now,
                        std::optional<LinkRequest>& request);
