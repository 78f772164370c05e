#include "link/link_server.h"

std::string LinkServer::start() { return {}; }
void LinkServer::stop() {}
