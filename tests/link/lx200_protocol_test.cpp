// The LX200 language: coordinate formats, value parsing, stream framing and
// the answer to each command.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "protocols/lx200_protocol.h"

namespace {
// Turns hours or degrees, minutes and seconds into one decimal value, so the tables below can be
// written as they read on the wire. The three parts are added, so a negative angle is written by
// negating the whole result: -hms(10, 20, 0) is -10.33, while hms(-10, 20, 0) would be -9.67.
double hms(double h, double m, double s) { return h + m / 60 + s / 3600; }
}  // namespace

// The value is rounded to the last printed unit first and split into fields afterwards, so 60
// never shows in a field. In the short form that unit is a tenth of a minute, or 6 s: 2.9 s gives
// .0, 3.1 s gives .1, and 57.1 s carries 05:30 to 05:31.0. Hours outside 0 to 24 wrap, so -1 reads
// 23.
TEST(Lx200Format, RightAscension) {
    struct Case {
        double hours;
        bool high;
        const char* text;
    } cases[] = {
        {0, true, "00:00:00#"},
        {12.5, true, "12:30:00#"},
        {hms(1, 2, 59.4), true, "01:02:59#"},
        {hms(1, 2, 59.95), true, "01:03:00#"},   // rounding carries into the minutes
        {hms(1, 59, 59.6), true, "02:00:00#"},   // ...and the hours
        {hms(23, 59, 59.7), true, "00:00:00#"},  // ...and round the day
        {-1, true, "23:00:00#"},
        {24, true, "00:00:00#"},
        {hms(1, 2, 59.95), false, "01:03.0#"},
        {hms(5, 30, 2.9), false, "05:30.0#"},
        {hms(5, 30, 3.1), false, "05:30.1#"},
        {hms(5, 30, 57.1), false, "05:31.0#"},
        {hms(23, 59, 58), false, "00:00.0#"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_lx200_ra(c.hours, c.high), c.text) << c.hours << " " << c.high;
}

// Declination is held to the range -90 to +90 instead of wrapping, so 95 reads +90. The sign
// follows the rounded value: -0.004 degrees is about a quarter of an arcminute, which the short
// form rounds to zero and prints with a plus.
TEST(Lx200Format, Declination) {
    struct Case {
        double deg;
        bool high;
        const char* text;
    } cases[] = {
        {0, true, "+00*00:00#"},
        {45.5, true, "+45*30:00#"},
        {-hms(10, 20, 59.95), true, "-10*21:00#"},
        {-hms(0, 0, 30), true, "-00*00:30#"},   // the sign of a value under one degree
        {-0.4 / 3600, true, "+00*00:00#"},      // no minus on a value that rounds to 0
        {hms(89, 59, 59.7), true, "+90*00:00#"},
        {-90, true, "-90*00:00#"},
        {95, true, "+90*00:00#"},
        {45.5, false, "+45*30#"},
        {-hms(10, 59, 45), false, "-11*00#"},
        {-hms(0, 30, 0), false, "-00*30#"},
        {-0.004, false, "+00*00#"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_lx200_dec(c.deg, c.high), c.text) << c.deg << " " << c.high;
}

// Azimuth wraps like right ascension, but over 360 degrees and with three digits of degrees. The
// short form rounds to whole arcminutes: 29.6 seconds stay at 04 and 30.1 go up to 05.
TEST(Lx200Format, AzimuthAndSiderealTime) {
    struct Case {
        double deg;
        bool high;
        const char* text;
    } cases[] = {
        {0, true, "000*00:00#"},
        {7.25, true, "007*15:00#"},
        {hms(359, 59, 59.7), true, "000*00:00#"},  // rounding carries round the circle
        {-90, true, "270*00:00#"},
        {360, true, "000*00:00#"},
        {hms(123, 4, 29.6), false, "123*04#"},
        {hms(123, 4, 30.1), false, "123*05#"},
        {hms(359, 59, 40), false, "000*00#"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_lx200_azimuth(c.deg, c.high), c.text) << c.deg << " " << c.high;
    // The sidereal time has one form only.
    EXPECT_EQ(format_lx200_time(hms(17, 18, 19.4)), "17:18:19#");
    // The rounded second carries through minutes and hours to 24 h, which must wrap to zero.
    EXPECT_EQ(format_lx200_time(hms(23, 59, 59.6)), "00:00:00#");
}

TEST(Lx200Format, SitePlace) {
    EXPECT_EQ(format_lx200_latitude(40.5), "+40*30#");
    // An exact tie: 0.875 degrees is 52.5 arcminutes, and the half goes away from zero to 53, also
    // for a southern latitude.
    EXPECT_EQ(format_lx200_latitude(-33.875), "-33*53#");
    EXPECT_EQ(format_lx200_longitude(11.5), "-011*30#");  // east is negative on the LX200
    EXPECT_EQ(format_lx200_longitude(-122.25), "+122*15#");
    // Turning the sign of an east longitude of zero must not leave a minus in the text.
    EXPECT_EQ(format_lx200_longitude(0), "+000*00#");
}

// The short form takes exactly one decimal of a minute (12:34.5 is 12 h 34 min 30 s), the long
// form up to two decimals of a second. Hours may have a single digit but minutes and seconds may
// not. A bare 12:34 is refused, as is text after the last digit.
TEST(Lx200Parse, RightAscension) {
    struct Case {
        const char* text;
        bool ok;
        double hours;
    } cases[] = {
        {"12:34:56", true, hms(12, 34, 56)},
        {"12:34.5", true, hms(12, 34, 30)},
        {" 05:06:07", true, hms(5, 6, 7)},        // "Sr HH:MM:SS", as some clients send
        {"05:06:07.89", true, hms(5, 6, 7.89)},   // two decimals of seconds
        {"05:06:59.95", true, hms(5, 6, 59.95)},
        {"05:06:07.5", true, hms(5, 6, 7.5)},
        {"5:06:07", true, hms(5, 6, 7)},
        {"00:00:00", true, 0},
        {"23:59:59.99", true, hms(23, 59, 59.99)},
        {"24:00:00", false, 0},
        {"12:60:00", false, 0},
        {"12:34:60", false, 0},
        {"12:34", false, 0},
        {"12:34.56", false, 0},
        {"12:3:04", false, 0},
        {"12:34:56.123", false, 0},
        {"12:34:56x", false, 0},
        {"ab:cd:ef", false, 0},
        {"-1:00:00", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value no accepted row expects, so a parser that returns true without writing
        // its result fails the comparison below.
        double v = -1;
        EXPECT_EQ(parse_lx200_ra(c.text, v), c.ok) << c.text;
        // For refused text only the return value is checked; the content of v is left open.
        if (c.ok) {
            EXPECT_NEAR(v, c.hours, 1e-9) << c.text;
        }
    }
}

// The sign has to come from the text and not from the parsed degrees: in "-00*30" the degrees are
// zero, yet the result is -0.5. The limit applies to the whole angle, so +90*00:00 passes and one
// arcsecond more does not. The degree byte 0xDF is written as a string of its own because a hex
// escape would otherwise swallow the digits after it.
TEST(Lx200Parse, Declination) {
    struct Case {
        const char* text;
        bool ok;
        double deg;
    } cases[] = {
        {"+45*30:15", true, hms(45, 30, 15)},
        {"-05*06'07", true, -hms(5, 6, 7)},
        {"+12*34", true, hms(12, 34, 0)},
        {"-00*30", true, -0.5},
        {"-00*00:01", true, -1 / 3600.0},
        {" +45*30:15.5", true, hms(45, 30, 15.5)},
        {"+45*30:59.95", true, hms(45, 30, 59.95)},
        {"+45\xDF" "30:15", true, hms(45, 30, 15)},
        {"+45:30:15", true, hms(45, 30, 15)},
        {"45*30", true, 45.5},
        {"+90*00:00", true, 90},
        {"-90*00", true, -90},
        {"+90*00:01", false, 0},
        {"+91*00", false, 0},
        {"+45*60", false, 0},
        {"+45*30:60", false, 0},
        {"+45*30:1", false, 0},
        {"+45", false, 0},
        {"++45*30", false, 0},
        {"+45*30:15 ", false, 0},
        {"-", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_EQ(parse_lx200_dec(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(v, c.deg, 1e-9) << c.text;
        }
    }
}

// One stream holds what may stand between commands: an ACK byte, a space, CR, LF and a stray '#',
// of which only the ACK yields an entry. The last command shows that a ':' inside a command is
// part of its text and does not start a new one.
TEST(Lx200Framer, SplitsCommandsAndAcks) {
    Lx200Framer f;
    std::vector<std::string> got;
    for (unsigned char c : std::string(":GR#\x06 :GD#\r\n#:U#:Sr 12:34:56#")) {
        Lx200Framer::Event e = f.feed(c);
        ASSERT_NE(e, Lx200Framer::CLOSE);
        // The text comes without the leading ':' and the closing '#'. It is copied before the next
        // byte is fed, while it still belongs to this event.
        if (e == Lx200Framer::COMMAND) got.push_back(f.command());
        if (e == Lx200Framer::ACK) got.push_back("ACK");
    }
    EXPECT_EQ(got, (std::vector<std::string>{"GR", "ACK", "GD", "U", "Sr 12:34:56"}));
}

TEST(Lx200Framer, OverLongOrMalformedCloses) {
    // Feeds a stream to a fresh framer and tells whether any byte of it made the framer ask for
    // the connection to be closed.
    auto ends = [](const std::string& stream) {
        Lx200Framer f;
        for (unsigned char c : stream)
            if (f.feed(c) == Lx200Framer::CLOSE) return true;
        return false;
    };
    EXPECT_FALSE(ends(":" + std::string(62, 'G') + "#"));  // 64 bytes: the longest line
    // One byte more than the longest line: ':' and '#' count, so 1 + 63 + 1 makes 65.
    EXPECT_TRUE(ends(":" + std::string(63, 'G') + "#"));
    EXPECT_TRUE(ends(std::string(200, 'G')));               // no command at all
    EXPECT_TRUE(ends(":G\x01R#"));
    // A complete command does not excuse what follows: a letter outside a command closes the link,
    // unlike the blanks and line ends skipped in the test above.
    EXPECT_TRUE(ends(":GR#x"));
}

namespace {
// An aligned moment at latitude 40 with the date frame left as the
// identity, so that J2000 and the date agree and the expected texts are
// plain.
Lx200Now aligned_now() {
    Lx200Now n;
    n.aligned = true;
    n.latitude_deg = 40;
    // The goto tests rest on this sidereal time: with latitude 40, a target at 6 h has an hour
    // angle of 2 h, while one at 20 h is 12 h from the meridian.
    n.lst_hours = 8;
    // These seconds are chosen to tell the two precisions apart: 12 s is 0.2 minutes, giving
    // 06:45.2, and 42'58" rounds up to 43'.
    n.ra_hours = hms(6, 45, 12);
    n.dec_deg = -hms(16, 42, 58);
    n.east_longitude_deg = 11.5;
    n.year = 2027;
    n.month = 1;
    n.day = 2;
    n.hour = 21;
    n.minute = 5;
    n.second = 7;
    n.utc_offset_hours = -1;
    return n;
}

// Sends one command and returns the reply. A caller that passes no out thereby states that the
// command must ask nothing of the program, and the test fails if it does. With out, the old
// content is always overwritten, so an empty result cannot be mistaken for the request of an
// earlier command.
std::string say(Lx200Session& s, const char* cmd, const Lx200Now& n, std::optional<LinkRequest>* out = nullptr) {
    std::optional<LinkRequest> r;
    std::string reply = lx200_reply(s, cmd, n, r);
    if (out) {
        *out = r;
    } else {
        EXPECT_FALSE(r) << cmd;
    }
    return reply;
}
}  // namespace

// Precision belongs to the session: it starts high, and each U switches it, with no reply to show
// for it. The following GR and GD are the only evidence of the switch.
TEST(Lx200Reply, PositionInBothPrecisions) {
    Lx200Session s;
    Lx200Now n = aligned_now();
    EXPECT_EQ(say(s, "GR", n), "06:45:12#");
    EXPECT_EQ(say(s, "GD", n), "-16*42:58#");
    EXPECT_EQ(say(s, "U", n), "");
    EXPECT_EQ(say(s, "GR", n), "06:45.2#");
    EXPECT_EQ(say(s, "GD", n), "-16*43#");
    say(s, "U", n);
    EXPECT_EQ(say(s, "GR", n), "06:45:12#");
    // Before an alignment there is no sky position to give.
    Lx200Now none;
    EXPECT_EQ(say(s, "GR", none), "00:00:00#");
    EXPECT_EQ(say(s, "GD", none), "+00*00:00#");
}

TEST(Lx200Reply, TargetGotoAndSync) {
    Lx200Now n = aligned_now();
    std::optional<LinkRequest> r;
    {
        Lx200Session s;
        EXPECT_EQ(say(s, "MS", n, &r), "1") << "no target yet";
        EXPECT_FALSE(r);
        // Mind the digits: for Sr and Sd "1" means accepted and "0" refused, while for MS "0"
        // means the slew starts and "1" that it does not.
        EXPECT_EQ(say(s, "Sr 06:00:00", n), "1");
        EXPECT_EQ(say(s, "Sd +20*00:00", n), "1");
        EXPECT_EQ(say(s, "Sr 25:00:00", n), "0");
        // One field too many. Both refused values must leave the stored target alone, which the
        // request below proves by still carrying 6 h and +20 degrees.
        EXPECT_EQ(say(s, "Sd +20*00:00:00", n), "0");
        // Hour angle 2 h, 57 degrees up: the slew may start.
        EXPECT_EQ(say(s, "MS", n, &r), "0");
        // An assertion that ends the test, because the next lines dereference r.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->kind, LinkRequest::GOTO);
        EXPECT_NEAR(r->ra_hours, 6, 1e-9);
        EXPECT_NEAR(r->dec_deg, 20, 1e-9);
        std::string sync = say(s, "CM", n, &r);
        EXPECT_EQ(sync.back(), '#');
        ASSERT_TRUE(r);
        EXPECT_EQ(r->kind, LinkRequest::SYNC);
        EXPECT_EQ(say(s, "Q", n, &r), "");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->kind, LinkRequest::STOP);
    }
    {
        // Below the horizon, and without an alignment: a bare "1", nothing asked of the program.
        Lx200Session s;
        say(s, "Sr 20:00:00", n);
        // At 12 h from the meridian, declination -60 lies about 70 degrees below the horizon at
        // latitude 40.
        say(s, "Sd -60*00", n);
        EXPECT_EQ(say(s, "MS", n, &r), "1");
        EXPECT_FALSE(r);
        say(s, "Sd +20*00", n);
        Lx200Now none;
        EXPECT_EQ(say(s, "MS", none, &r), "1");
        EXPECT_FALSE(r);
        // Without an alignment a sync still gets its text ending in '#', so the client is not left
        // waiting, but no request goes out.
        std::string sync = say(s, "CM", none, &r);
        EXPECT_EQ(sync.back(), '#');
        EXPECT_FALSE(r);
    }
}

// The commands that set date, time, site and offset are answered like accepted ones, yet they ask
// nothing of the program: say() fails on any request. A date that cannot exist, month 13, still
// gets "0".
TEST(Lx200Reply, ConnectQueriesAndTheRest) {
    Lx200Session s;
    Lx200Now n = aligned_now();
    struct Case {
        const char* cmd;
        const char* reply;
    } cases[] = {
        {"Gt", "+40*00#"},
        {"Gg", "-011*30#"},
        {"GC", "01/02/27#"},
        {"GL", "21:05:07#"},
        {"GG", "-01.0#"},
        {"Gc", "24#"},
        {"GT", "60.1#"},
        {"D", "#"},
        {"SC 01/02/27", "1Updating Planetary Data#                              #"},
        {"SC01/02/27", "1Updating Planetary Data#                              #"},
        {"SC 13/45/27", "0"},
        {"SL 21:05:07", "1"},
        {"St +51*28", "1"},
        {"Sg 000*00", "1"},
        {"SG -01.0", "1"},
        // Anything else: no reply at all.
        {"X", ""},
        {"AP", ""},
        {"Mx", ""},
        {"Qnn", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(say(s, c.cmd, n), c.reply) << c.cmd;
    for (const char* q : {"GVP", "GVN", "GVD", "GVT", "GVF", "GM"}) {
        std::string r = say(s, q, n);
        ASSERT_GE(r.size(), 2u) << q;
        // The first '#' being the last character means there is exactly one, so a client reading
        // up to '#' leaves nothing behind for its next reply.
        EXPECT_EQ(r.find('#'), r.size() - 1) << q;
    }
    n.busy = true;
    // While the telescope is busy a bar character precedes the '#'; the table above has the idle
    // answer, '#' alone.
    EXPECT_EQ(say(s, "D", n), "\x7F#");
    // The site stays unknown until the alignment has found it.
    Lx200Now none;
    EXPECT_EQ(say(s, "Gt", none), "+00*00#");
    EXPECT_EQ(say(s, "Gg", none), "+000*00#");
}

TEST(Lx200Reply, HorizonSiderealTimeAlignmentAndTarget) {
    Lx200Now n = aligned_now();
    n.alt_deg = hms(57, 29, 6.3);
    n.az_deg = hms(119, 3, 40.4);
    n.tracking = true;
    Lx200Now none;
    // Copied after the fields above are set, so the two moments differ in tracking alone and the
    // GW rows show T against N.
    Lx200Now untracked = n;
    untracked.tracking = false;
    struct Case {
        const char* cmd;
        const Lx200Now* now;
        const char* high;
        const char* low;
    } cases[] = {
        {"GA", &n, "+57*29:06#", "+57*29#"},
        {"GZ", &n, "119*03:40#", "119*04#"},
        {"GS", &n, "08:00:00#", "08:00:00#"},
        {"GW", &n, "AT2#", "AT2#"},
        {"GW", &untracked, "AN2#", "AN2#"},
        // Before an alignment: 0 h and 0 degrees, no stars; the clock runs.
        {"GA", &none, "+00*00:00#", "+00*00#"},
        {"GZ", &none, "000*00:00#", "000*00#"},
        {"GS", &none, "00:00:00#", "00:00:00#"},
        {"GW", &none, "AN0#", "AN0#"},
        // No target set yet.
        {"Gr", &n, "00:00:00#", "00:00.0#"},
        {"Gd", &n, "+00*00:00#", "+00*00#"},
    };
    for (bool high : {true, false}) {
        Lx200Session s;
        // A new session is in high precision, so one U gives the short forms. GS and GW have the
        // same text in both.
        if (!high) say(s, "U", n);
        for (const auto& c : cases) EXPECT_EQ(say(s, c.cmd, *c.now), high ? c.high : c.low) << c.cmd << " " << high;
    }
    // The target reads back as set, in the precision asked for now.
    Lx200Session s;
    say(s, "Sr 06:01:23", n);
    say(s, "Sd -20*05:07", n);
    EXPECT_EQ(say(s, "Gr", n), "06:01:23#");
    EXPECT_EQ(say(s, "Gd", n), "-20*05:07#");
    say(s, "U", n);
    // The target is kept as a value and formatted on each query: 1 min 23 s is 1.38 minutes and
    // shows as 01.4, and 5'07" shows as 05.
    EXPECT_EQ(say(s, "Gr", n), "06:01.4#");
    EXPECT_EQ(say(s, "Gd", n), "-20*05#");
    // A value refused leaves the old one.
    EXPECT_EQ(say(s, "Sd -95*00", n), "0");
    EXPECT_EQ(say(s, "Gd", n), "-20*05#");
}

// The meaning of on depends on the kind. For MOVE it is button pressed or released, for TRACKING
// it is tracking on or off, and for RATE it separates RM and RS (true) from RG and RC (false).
TEST(Lx200Reply, ArrowButtonsRatesAndTracking) {
    Lx200Now n = aligned_now();
    struct Case {
        const char* cmd;
        LinkRequest::Kind kind;
        char direction;
        bool on;
    } cases[] = {
        {"Mn", LinkRequest::MOVE, 'n', true},  {"Ms", LinkRequest::MOVE, 's', true},
        {"Me", LinkRequest::MOVE, 'e', true},  {"Mw", LinkRequest::MOVE, 'w', true},
        {"Qn", LinkRequest::MOVE, 'n', false}, {"Qs", LinkRequest::MOVE, 's', false},
        {"Qe", LinkRequest::MOVE, 'e', false}, {"Qw", LinkRequest::MOVE, 'w', false},
        {"RG", LinkRequest::RATE, 0, false},   {"RC", LinkRequest::RATE, 0, false},
        {"RM", LinkRequest::RATE, 0, true},    {"RS", LinkRequest::RATE, 0, true},
        {"AL", LinkRequest::TRACKING, 0, false}, {"AA", LinkRequest::TRACKING, 0, true},
        {"Q", LinkRequest::STOP, 0, false},
    };
    for (const auto& c : cases) {
        Lx200Session s;
        std::optional<LinkRequest> r;
        EXPECT_EQ(say(s, c.cmd, n, &r), "") << c.cmd << ": no reply, as a real LX200";
        ASSERT_TRUE(r) << c.cmd;
        EXPECT_EQ(r->kind, c.kind) << c.cmd;
        // Direction carries meaning for a move only; the 0 in the other rows is filler and is not
        // compared.
        if (c.kind == LinkRequest::MOVE) {
            EXPECT_EQ(r->direction, c.direction) << c.cmd;
        }
        // A stop has no on or off, so its filler is left out as well.
        if (c.kind != LinkRequest::STOP) {
            EXPECT_EQ(r->on, c.on) << c.cmd;
        }
    }
}

TEST(Lx200Reply, RefusedGotoOverTheSerialLink) {
    // Over TCP a refusal is the bare digit; over the pseudo-terminal the
    // digit, a short reason and '#', read by Stellarium up to the '#'.
    Lx200Now n = aligned_now();
    Lx200Now none;
    struct Case {
        const char* ra;
        const char* dec;
        const Lx200Now* now;
        const char* tcp;
        const char* serial;
    } cases[] = {
        {nullptr, nullptr, &n, "1", "1No target#"},
        {"Sr 20:00:00", "Sd -60*00", &n, "1", "1Below horizon#"},
        {"Sr 06:00:00", "Sd +20*00", &none, "1", "1No alignment#"},
        {"Sr 06:00:00", "Sd +20*00", &n, "0", "0"},
    };
    for (const auto& c : cases) {
        for (bool serial : {false, true}) {
            Lx200Session s;
            // Set before the first command, so the whole exchange runs as on that link. Only the
            // refusals differ: an accepted goto is a bare "0" on both.
            s.serial = serial;
            // The first row has null for both coordinates and so reaches MS without a target. The
            // others are set with the aligned moment, and only MS sees the moment of the row.
            if (c.ra) {
                say(s, c.ra, n);
                say(s, c.dec, n);
            }
            std::optional<LinkRequest> r;
            // The request is taken into r because the accepted row produces one, which say() would
            // otherwise count as a failure. A dash stands in for the null coordinate in the
            // message.
            EXPECT_EQ(say(s, "MS", *c.now, &r), serial ? c.serial : c.tcp) << (c.ra ? c.ra : "-") << " " << serial;
        }
    }
}
