// Fuzzes the LX200 side of the network link: a client's byte stream split
// into commands and answered. Replies stay short, a goto or sync named by
// a client is a real position above the horizon, and every coordinate the
// client may send reads back from its own format.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "protocols/lx200_protocol.h"
#include "protocols/sky_frames.h"
#include "sky/time_scales.h"

namespace {
Lx200Now make_now(bool aligned) {
    Lx200Now now;
    now.aligned = aligned;
    now.latitude_deg = 40;
    now.lst_hours = 17.3;
    now.ra_hours = 18.6;
    now.dec_deg = 38.8;
    now.frame = date_frame(julian_date_from_unix(1798848000.0));
    now.east_longitude_deg = -75;
    now.year = 2027;
    return now;
}

// The difference of two hours values around the day.
double hours_apart(double a, double b) { return std::fabs(std::remainder(a - b, 24.0)); }

void check_coordinates(std::string_view cmd) {
    if (cmd.size() < 2 || cmd[0] != 'S') return;
    std::string_view value = cmd.substr(2);
    double v, back;
    if (cmd[1] == 'r' && parse_lx200_ra(value, v)) {
        if (!(v >= 0 && v < 24)) __builtin_trap();
        for (bool high : {true, false}) {
            std::string text = format_lx200_ra(v, high);
            text.pop_back();  // the '#'
            if (!parse_lx200_ra(text, back)) __builtin_trap();
            if (hours_apart(v, back) > (high ? 0.5 / 3600 : 0.05 / 60) + 1e-9) __builtin_trap();
        }
    }
    if (cmd[1] == 'd' && parse_lx200_dec(value, v)) {
        if (!(v >= -90 && v <= 90)) __builtin_trap();
        for (bool high : {true, false}) {
            std::string text = format_lx200_dec(v, high);
            text.pop_back();
            if (!parse_lx200_dec(text, back)) __builtin_trap();
            if (std::fabs(v - back) > (high ? 0.5 / 3600 : 0.5 / 60) + 1e-9) __builtin_trap();
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Lx200Now aligned_now = make_now(true), unaligned_now = make_now(false);
    const Lx200Now& now = size > 0 && (data[0] & 1) ? unaligned_now : aligned_now;
    Lx200Framer framer;
    Lx200Session session;
    for (size_t i = 0; i < size; ++i) {
        Lx200Framer::Event e = framer.feed(data[i]);
        if (e == Lx200Framer::CLOSE) {
            // The server drops the client; the next bytes are a new one.
            framer = Lx200Framer();
            session = Lx200Session();
            continue;
        }
        if (e != Lx200Framer::COMMAND) continue;
        const std::string cmd = framer.command();
        if (cmd.size() + 2 > LX200_MAX_LINE) __builtin_trap();
        check_coordinates(cmd);
        std::optional<LinkRequest> request;
        std::string reply = lx200_reply(session, cmd, now, request);
        if (reply.size() > 64) __builtin_trap();
        if (session.have_ra && !(session.target_ra >= 0 && session.target_ra < 24)) __builtin_trap();
        if (session.have_dec && !(session.target_dec >= -90 && session.target_dec <= 90)) __builtin_trap();
        if (request && (request->kind == LinkRequest::GOTO || request->kind == LinkRequest::SYNC)) {
            if (!now.aligned) __builtin_trap();
            const double ra = request->ra_hours, dec = request->dec_deg;
            if (!(ra >= 0 && ra <= 24) || !(dec >= -90 && dec <= 90)) __builtin_trap();
            if (altitude_now(now.frame, ra, dec, now.lst_hours, now.latitude_deg) < -1e-9) __builtin_trap();
        }
    }
    return 0;
}
