/*
 * Turns LX200 bytes into commands and commands into reply texts, with no input or output of its
 * own. Lx200Framer::feed collects one command at a time; lx200_reply matches its text, answers
 * from the Lx200Now it is given, and leaves work for the main program in request. Targets stay in
 * the session as the client sent them, of the date, and become J2000 only when a goto or sync
 * needs them. The formatters round to a whole count of the smallest unit shown before splitting
 * it, so carries come out right.
 */
#include "protocols/lx200_protocol.h"

#include <cmath>
#include <cstdio>

#include "sky/angles.h"
#include "sky/transform.h"
#include "console/text_format.h"

namespace {

// Rounds a non-negative value to whole units, held inside [0, limit].
long long round_units(double v, long long limit) {
    if (!(v >= 0)) return 0;  // also NaN
    double r = std::floor(v + 0.5);
    // Compared before the cast, because converting a double too large for long long is undefined.
    if (r > static_cast<double>(limit)) return limit;
    return static_cast<long long>(r);
}

// A small reader over a value text.
struct Reader {
    std::string_view s;
    size_t i = 0;
    bool at_end() const { return i == s.size(); }
    bool take(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // 'min' to 'max' decimal digits as a whole number.
    bool digits(int min, int max, int& value) {
        // Stops at max digits even if more follow, leaving them for the next check to reject. On
        // failure the digits read stay consumed, so callers give up rather than try another form.
        int n = 0;
        value = 0;
        while (n < max && i < s.size() && s[i] >= '0' && s[i] <= '9') {
            value = value * 10 + (s[i] - '0');
            ++i;
            ++n;
        }
        return n >= min;
    }
    // Seconds: two digits and optionally '.' with one or two decimals.
    bool seconds(double& value) {
        int whole;
        if (!digits(2, 2, whole)) return false;
        value = whole;
        if (take('.')) {
            int frac;
            size_t start = i;
            if (!digits(1, 2, frac)) return false;
            // The digit count sets the scale: ".5" gives 5 / 10, while ".05" also reads as 5 but
            // gives 5 / 100.
            value += frac / (i - start == 1 ? 10.0 : 100.0);
        }
        return true;
    }
    void skip_blanks() {
        while (i < s.size() && s[i] == ' ') ++i;
    }
};

// substr cuts p's length down to what s holds, so a shorter command compares unequal instead of
// throwing. A match also guarantees that cmd.substr(2) below is within range.
bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
}  // namespace

std::string format_lx200_ra(double hours, bool high) {
    const double h = fold(hours, 24, 0, Upper::OUT);
    if (high) {
        // The remainder catches a value rounded up to a full day: 23.9999 h is 86399.64 s, rounds
        // to 86400 and shows as 00:00:00.
        long long t = round_units(h * 3600.0, 86400) % 86400;
        return format_text("%02lld:%02lld:%02lld#", t / 3600, t / 60 % 60, t % 60);
    }
    // 12.5 h is 7500 tenths: 7500 / 600 = 12 hours, 750 % 60 = 30 minutes, 0 tenths, so
    // "12:30.0#".
    long long t = round_units(h * 600.0, 14400) % 14400;  // tenths of a minute
    return format_text("%02lld:%02lld.%lld#", t / 600, t / 10 % 60, t % 10);
}

std::string format_lx200_dec(double deg, bool high) {
    double a = std::fabs(deg);
    if (high) {
        long long t = round_units(a * 3600.0, 90 * 3600);
        // The sign is chosen after rounding, so a tiny negative angle does not show as minus zero:
        // -0.0001 degrees is 0.36 seconds, rounds to 0 and gets '+'.
        char sign = deg < 0 && t > 0 ? '-' : '+';
        return format_text("%c%02lld*%02lld:%02lld#", sign, t / 3600, t / 60 % 60, t % 60);
    }
    long long t = round_units(a * 60.0, 90 * 60);
    char sign = deg < 0 && t > 0 ? '-' : '+';
    return format_text("%c%02lld*%02lld#", sign, t / 60, t % 60);
}

std::string format_lx200_azimuth(double deg, bool high) {
    const double a = fold(deg, 360, 0, Upper::OUT);
    if (high) {
        // Rounding can reach the full circle, which must show as 000: 359.99999 degrees is
        // 1295999.964 seconds, rounds to 1296000 and wraps to 0.
        long long t = round_units(a * 3600.0, 360 * 3600) % (360 * 3600);
        return format_text("%03lld*%02lld:%02lld#", t / 3600, t / 60 % 60, t % 60);
    }
    long long t = round_units(a * 60.0, 360 * 60) % (360 * 60);
    return format_text("%03lld*%02lld#", t / 60, t % 60);
}

std::string format_lx200_time(double hours) { return format_lx200_ra(hours, true); }

std::string format_lx200_latitude(double deg) {
    long long t = round_units(std::fabs(deg) * 60.0, 90 * 60);
    return format_text("%c%02lld*%02lld#", deg < 0 && t > 0 ? '-' : '+', t / 60, t % 60);
}

std::string format_lx200_longitude(double east_deg) {
    // The protocol counts west as positive. 15.25 degrees east becomes -15.25, or 915 minutes, and
    // gives "-015*15#".
    double west = -east_deg;
    long long t = round_units(std::fabs(west) * 60.0, 180 * 60);
    return format_text("%c%03lld*%02lld#", west < 0 && t > 0 ? '-' : '+', t / 60, t % 60);
}

bool parse_lx200_ra(std::string_view text, double& hours) {
    Reader r{text};
    r.skip_blanks();
    int h, m;
    if (!r.digits(1, 2, h) || !r.take(':') || !r.digits(2, 2, m)) return false;
    double v;
    // The character after the minutes decides the form: '.' means tenths of a minute, ':' means
    // seconds. "05:30.5" gives 5 + 30.5 / 60, about 5.508 hours.
    if (r.take('.')) {
        int tenths;
        if (!r.digits(1, 1, tenths)) return false;
        v = h + (m + tenths / 10.0) / 60.0;
    } else {
        double s;
        if (!r.take(':') || !r.seconds(s) || s >= 60) return false;
        v = h + m / 60.0 + s / 3600.0;
    }
    // The output is written only after every check has passed, so a refused text leaves the
    // caller's value alone.
    if (!r.at_end() || h > 23 || m > 59) return false;
    hours = v;
    return true;
}

bool parse_lx200_dec(std::string_view text, double& deg) {
    Reader r{text};
    r.skip_blanks();
    // The sign is kept apart from the degrees because a whole number cannot hold minus zero:
    // "-00*30" must give -0.5, not +0.5.
    bool negative = r.take('-');
    if (!negative) r.take('+');
    int d, m;
    if (!r.digits(1, 2, d)) return false;
    if (!(r.take('*') || r.take(':') || r.take('\xDF'))) return false;
    if (!r.digits(2, 2, m) || m > 59) return false;
    double s = 0;
    if (r.take(':') || r.take('\'')) {
        if (!r.seconds(s) || s >= 60) return false;
    }
    if (!r.at_end()) return false;
    double v = d + m / 60.0 + s / 3600.0;
    // Tested on the sum, so "90*00" passes while "90*00:01" is refused.
    if (v > 90) return false;
    deg = negative ? -v : v;
    return true;
}

// Only ':' opens a command; inside one it is ordinary text, as in "Sr05:30:00". ACK is recognised
// between commands only, and the same byte inside a command closes the client. CLOSE does not
// reset the state.
Lx200Framer::Event Lx200Framer::feed(unsigned char c) {
    if (!inside_) {
        if (c == ':') {
            inside_ = true;
            buf_.clear();
            return NONE;
        }
        if (c == 0x06) return ACK;
        if (c == '#' || c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == 0) return NONE;
        return CLOSE;
    }
    if (c == '#') {
        inside_ = false;
        // A copy, so command() keeps this text while buf_ collects the next one.
        command_ = buf_;
        return COMMAND;
    }
    bool printable = (c >= 0x20 && c < 0x7F) || c == 0xDF;
    // ':' and '#' count towards the line, so a command text may hold 62.
    if (!printable || buf_.size() + 2 >= LX200_MAX_LINE) return CLOSE;
    buf_.push_back(static_cast<char>(c));
    return NONE;
}

double altitude_now(double ra_hours, double dec_deg, double lst_hours, double latitude_deg) {
    return radec_to_altaz(ra_hours, dec_deg, lst_hours, latitude_deg).alt_deg;
}

double altitude_now(const DateFrame& f, double ra_hours, double dec_deg, double lst_hours, double latitude_deg) {
    return sky_to_mount(f.road, ra_hours, dec_deg, lst_hours, latitude_deg).alt_deg;
}

bool goto_near_sun(const Lx200Now& now, double ra_hours, double dec_deg) {
    // Without alignment or an active guard no place counts as near the Sun, and the goto is not
    // held back here.
    if (!now.aligned || !now.sun.guarding) return false;
    const Horizontal h = sky_to_mount(now.frame.road, ra_hours, dec_deg, now.lst_hours, now.latitude_deg);
    return near_sun(now.sun, h.alt_deg, h.az_deg);
}

std::string lx200_reply(Lx200Session& s, std::string_view cmd, const Lx200Now& now,
                        std::optional<LinkRequest>& request) {
    // Cleared first, so a command that asks for nothing cannot leave an earlier request to be
    // carried out again.
    request.reset();
    if (cmd == "GR" || cmd == "GD") {
        double ra = 0, dec = 0;
        // The counters are in J2000 but the client expects the date's coordinates. Unaligned, both
        // values stay 0.
        if (now.aligned) j2000_to_date(now.frame, now.ra_hours, now.dec_deg, ra, dec);
        return cmd == "GR" ? format_lx200_ra(ra, s.high_precision) : format_lx200_dec(dec, s.high_precision);
    }
    if (cmd == "GA") return format_lx200_dec(now.aligned ? now.alt_deg : 0, s.high_precision);
    if (cmd == "GZ") return format_lx200_azimuth(now.aligned ? now.az_deg : 0, s.high_precision);
    if (cmd == "GS") return format_lx200_time(now.lst_hours);
    // Alt-azimuth, tracking or not, and the stars of the alignment.
    if (cmd == "GW") return format_text("A%c%c#", now.tracking ? 'T' : 'N', now.aligned ? '2' : '0');
    if (cmd == "Gr") return format_lx200_ra(s.have_ra ? s.target_ra : 0, s.high_precision);
    if (cmd == "Gd") return format_lx200_dec(s.have_dec ? s.target_dec : 0, s.high_precision);
    if (cmd == "AL" || cmd == "AA") {
        LinkRequest r{LinkRequest::TRACKING};
        // "AA" switches tracking on, "AL" off.
        r.on = cmd == "AA";
        request = r;
        return {};
    }
    // 'M' with a direction presses the arrow button and 'Q' releases it. The lower-case letters
    // keep "MS", the goto, out of this branch; a bare "Q", which stops everything asked for, fails
    // the length test.
    if (cmd.size() == 2 && (cmd[0] == 'M' || cmd[0] == 'Q') &&
        (cmd[1] == 'n' || cmd[1] == 's' || cmd[1] == 'e' || cmd[1] == 'w')) {
        LinkRequest r{LinkRequest::MOVE};
        r.direction = cmd[1];
        r.on = cmd[0] == 'M';
        request = r;
        return {};
    }
    if (cmd == "RG" || cmd == "RC" || cmd == "RM" || cmd == "RS") {
        LinkRequest r{LinkRequest::RATE};
        // "RM" and "RS" share one rate, "RG" and "RC" the other.
        r.on = cmd == "RM" || cmd == "RS";
        request = r;
        return {};
    }
    if (cmd == "U") {
        s.high_precision = !s.high_precision;
        return {};
    }
    if (starts(cmd, "Sr") || starts(cmd, "Sd")) {
        double v;
        bool ra = cmd[1] == 'r';
        // A refused value leaves the earlier target and its have flag as they were.
        if (!(ra ? parse_lx200_ra(cmd.substr(2), v) : parse_lx200_dec(cmd.substr(2), v))) return "0";
        if (ra) {
            s.target_ra = v;
            s.have_ra = true;
        } else {
            s.target_dec = v;
            s.have_dec = true;
        }
        return "1";
    }
    if (cmd == "MS" || cmd == "CM") {
        bool go = cmd == "MS";
        double ra = 0, dec = 0;
        bool have = s.have_ra && s.have_dec;
        if (have) date_to_j2000(now.frame, s.target_ra, s.target_dec, ra, dec);
        // The tests run left to right, so the altitude is worked out only for a complete target on
        // an aligned mount. The horizon itself, 0 degrees, still counts as visible.
        bool visible = have && now.aligned && altitude_now(now.frame, ra, dec, now.lst_hours, now.latitude_deg) >= 0;
        // A bare digit on refusal over TCP: INDI's drivers read one byte and
        // flush the rest with a call that does nothing on a socket, so more
        // would be read as the next answer. A serial client reads up to '#'.
        if (!visible) {
            if (!go) return now.aligned ? "Target not set or below horizon#" : "No alignment#";
            if (!s.serial) return "1";
            return !now.aligned ? "1No alignment#" : !have ? "1No target#" : "1Below horizon#";
        }
        // The Sun's circle: a goto refused, a sync taken.
        if (go && goto_near_sun(now, ra, dec)) {
            // The refusal is also handed on as a request, so the main program learns of it as well
            // as the client.
            request = LinkRequest{LinkRequest::REFUSED_NEAR_SUN};
            return s.serial ? "1Sun#" : "1";
        }
        LinkRequest r{go ? LinkRequest::GOTO : LinkRequest::SYNC};
        r.ra_hours = ra;
        r.dec_deg = dec;
        request = r;
        return go ? "0" : "Coordinates     matched.        #";
    }
    if (cmd == "Q") {
        request = LinkRequest{LinkRequest::STOP};
        return {};
    }
    if (cmd == "D") return now.busy ? "\x7F#" : "#";
    if (cmd == "Gt") return format_lx200_latitude(now.aligned ? now.latitude_deg : 0);
    if (cmd == "Gg") return format_lx200_longitude(now.aligned ? now.east_longitude_deg : 0);
    if (cmd == "GC") return format_text("%02d/%02d/%02d#", now.month, now.day, now.year % 100);
    if (cmd == "GL") return format_text("%02d:%02d:%02d#", now.hour, now.minute, now.second);
    // The width of 5 includes the sign and pads with zeros: 2 gives "+02.0#" and -5.5 gives
    // "-05.5#".
    if (cmd == "GG") return format_text("%+05.1f#", now.utc_offset_hours);
    if (cmd == "Gc") return "24#";
    if (cmd == "GT") return "60.1#";
    if (cmd == "GM") return "Vantorix#";
    if (cmd == "GVP") return "Vantorix#";
    if (cmd == "GVN") return "5.4#";
    if (cmd == "GVD") return "Jan 01 2026#";
    if (cmd == "GVT") return "00:00:00#";
    if (cmd == "GVF") return "Vantorix 5.4#";
    if (starts(cmd, "SC")) {
        int mo, d, y;
        Reader r{cmd.substr(2)};
        r.skip_blanks();
        bool ok = r.digits(1, 2, mo) && r.take('/') && r.digits(1, 2, d) && r.take('/') && r.digits(2, 2, y) &&
                  r.at_end() && mo >= 1 && mo <= 12 && d >= 1 && d <= 31;
        // The date is checked for form and range, then dropped: neither the session nor request
        // changes.
        return ok ? "1Updating Planetary Data#                              #" : "0";
    }
    // Time, place and UTC offset: the program finds its own.
    if (starts(cmd, "SL") || starts(cmd, "St") || starts(cmd, "Sg") || starts(cmd, "SG")) return "1";
    // An unknown command gets the same empty reply as one that has no answer.
    return {};
}
