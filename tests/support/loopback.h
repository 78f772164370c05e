// Loopback sockets for the end-to-end tests: a free port, a connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

// A port nobody listens on just now.
inline int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// A connection to 127.0.0.1:port, or -1.
inline int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A raw LX200 client: sends commands, reads the replies up to '#'.
class Lx200Socket {
public:
    explicit Lx200Socket(int port) : fd_(connect_to(port)) {
        timeval tv{3, 0};
        if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Lx200Socket() { close_now(); }
    Lx200Socket(const Lx200Socket&) = delete;
    Lx200Socket& operator=(const Lx200Socket&) = delete;
    bool ok() const { return fd_ >= 0; }
    void send_text(const std::string& s) { (void)!::send(fd_, s.data(), s.size(), MSG_NOSIGNAL); }
    std::string ask(const std::string& cmd) {
        send_text(cmd);
        std::string out;
        char c;
        while (recv(fd_, &c, 1, 0) == 1) {
            out.push_back(c);
            if (c == '#') break;
        }
        return out;
    }
    void close_now() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};
