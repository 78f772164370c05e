// The network link for planetarium programs (LX200 and Stellarium's
// telescope protocol).
#pragma once

#include <string>

class LinkServer {
public:
    // Starts listening as VX54.INI says; returns a problem to show, or empty.
    std::string start();
    void stop();
};
