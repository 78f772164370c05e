// A pseudo-terminal for programs that speak to a telescope only over a
// serial device (Stellarium's LX200 client): the program keeps the master
// side, and a symbolic link at a path the user chose names the slave side,
// which such a program opens as it would a serial port.
#pragma once

#include <string>

struct PtyLink {
    int master = -1;     // non-blocking; what the client writes is read here
    std::string path;    // the symbolic link
    std::string target;  // the slave device it names (/dev/pts/N)
};

// Opens a pseudo-terminal in raw mode and makes path a symbolic link to its
// slave side (a symbolic link already there is replaced; anything else at
// path is left alone and told). Returns a problem to show, or empty.
std::string open_pty_link(const std::string& path, PtyLink& out);
// Removes the link (when it still names our slave) and closes the master.
void close_pty_link(PtyLink& p);
// Whether a client has the slave side open now. While none has, the master
// reports a hang-up at every poll: leave it out of the poll set and ask
// this again now and then.
bool pty_client_present(const PtyLink& p);
// Drops what a client that has gone left unread, so that the next one
// does not take old answers for its own.
void drop_unread_pty_output(const PtyLink& p);
