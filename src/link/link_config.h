// Where the network link listens: section "Link" of VX54.INI.
//
//   [Link]
//   ADDRESS=127.0.0.1       (numeric IPv4 or IPv6 address to listen on)
//   LX200_PORT=4030         (0 turns the LX200 server off)
//   STELLARIUM_PORT=10001   (0 turns the Stellarium server off)
//   LX200_PTY=/tmp/vantorix-lx200  (a symbolic link to a pseudo-terminal
//                           that speaks LX200 as the TCP port does; off
//                           when blank, the default)
#pragma once

#include <string>

// A port the system picks (tests and benchmarks: the bound port is read
// back from the server).
constexpr int ANY_PORT = -1;

struct LinkConfig {
    std::string address = "127.0.0.1";
    int lx200_port = 4030;
    int stellarium_port = 10001;
    std::string lx200_pty;  // empty: no pseudo-terminal
};

// Reads section "Link" from the text of VX54.INI into cfg (missing or
// blank keys keep their defaults). Returns a problem to show, or empty.
std::string parse_link_config(const std::string& ini_text, LinkConfig& cfg);

// Where the hand pad's web page is served: section "Web" of VX54.INI.
//
//   [Web]
//   PORT=0                  (0, the default, turns the pad off; 8080 say)
//   ADDRESS=127.0.0.1       (numeric IPv4 or IPv6 address to listen on)
struct PadConfig {
    std::string address = "127.0.0.1";
    int port = 0;
};

// Reads section "Web" into cfg. A port the link's servers use (as link
// gives them) is a problem to show; returns it, or empty.
std::string parse_pad_config(const std::string& ini_text, const LinkConfig& link, PadConfig& cfg);
