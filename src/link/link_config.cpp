/*
 * Turns the text of VX54.INI into listening settings for the link's servers and the hand pad,
 * giving back an empty string or a sentence for the user. The link's section has to be read first,
 * because the pad's port is compared with the ports found there. Values stored before a problem is
 * met stay in cfg.
 */
#include "link/link_config.h"

#include "calib/cal_files.h"

namespace {
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A port number 0 to 65535; false for anything else.
bool parse_port(const std::string& text, int& port) {
    // Five digits at most keep v within 99999, so the sum cannot overflow; "004030" is refused for
    // its length.
    if (text.empty() || text.size() > 5) return false;
    int v = 0;
    for (char c : text) {
        // A sign is refused too, so ANY_PORT (-1) cannot come from the file.
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > 65535) return false;
    port = v;
    return true;
}
}  // namespace

std::string parse_link_config(const std::string& ini_text, LinkConfig& cfg) {
    std::string address = trim(ini_get(ini_text, "Link", "ADDRESS"));
    if (!address.empty()) cfg.address = address;
    for (auto [key, port] : {std::pair{"LX200_PORT", &cfg.lx200_port}, {"STELLARIUM_PORT", &cfg.stellarium_port}}) {
        std::string value = trim(ini_get(ini_text, "Link", key));
        if (!value.empty() && !parse_port(value, *port))
            return std::string("In section [Link] of VX54.INI, ") + key + " is \"" + value +
                   "\": a port is a whole number from 0 (off) to 65535.";
    }
    // Assigned even when blank, unlike the keys above.
    cfg.lx200_pty = trim(ini_get(ini_text, "Link", "LX200_PTY", nullptr, 4096));
    // Two servers both turned off (0 and 0) do not clash.
    if (cfg.lx200_port > 0 && cfg.lx200_port == cfg.stellarium_port)
        return "In section [Link] of VX54.INI, LX200_PORT and STELLARIUM_PORT are both " +
               std::to_string(cfg.lx200_port) + ": give each its own port.";
    return {};
}

std::string parse_pad_config(const std::string& ini_text, const LinkConfig& link, PadConfig& cfg) {
    std::string address = trim(ini_get(ini_text, "Web", "ADDRESS"));
    if (!address.empty()) cfg.address = address;
    std::string value = trim(ini_get(ini_text, "Web", "PORT"));
    if (!value.empty() && !parse_port(value, cfg.port))
        return "In section [Web] of VX54.INI, PORT is \"" + value + "\": a port is a whole number from 0 (off) to 65535.";
    // Leaves before the comparison, where 0 would match a link server that is also off.
    if (cfg.port == 0) return {};
    for (auto [key, port] : {std::pair{"LX200_PORT", link.lx200_port}, {"STELLARIUM_PORT", link.stellarium_port}})
        if (port == cfg.port)
            return "In VX54.INI, PORT of section [Web] and " + std::string(key) + " of section [Link] are both " +
                   std::to_string(cfg.port) + ": give each its own port.";
    return {};
}
