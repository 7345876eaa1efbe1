// A relay on 127.0.0.1 between a client and a server, for faults no real network gives on
// demand: it passes bytes both ways, and when the server's first bytes after a request arrive
// and the test's rule says so, closes both sides instead of passing them on, so the server has
// done the work and the client never hears of it.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace server_test {

// A socket listening on a free port of 127.0.0.1, for a relay a test puts in front of a server.
// Throws std::runtime_error.
inline int ListenOnLoopback(int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return listener;
}


class AnswerDroppingRelay {
public:
    // `connect` opens a connection to the server (-1 when it cannot); `drop` is asked once for
    // each answer, on the relay's thread.
    AnswerDroppingRelay(std::function<int()> connect, std::function<bool()> drop)
        : connect_(std::move(connect)), drop_(std::move(drop)) {
        listener_ = ListenOnLoopback(port_);
        if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
        thread_ = std::thread([this] { Serve(); });
    }
    ~AnswerDroppingRelay() {
        (void)!::write(stop_[1], "x", 1);
        thread_.join();
        for (const Pair& pair : pairs_) Close(pair);
        ::close(listener_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    AnswerDroppingRelay(const AnswerDroppingRelay&) = delete;
    AnswerDroppingRelay& operator=(const AnswerDroppingRelay&) = delete;

    [[nodiscard]] int port() const { return port_; }

    // A connection to a server listening on 127.0.0.1:port.
    static int ConnectToLoopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        return -1;
    }

private:
    struct Pair {
        int client, server;
        bool asked = false;  // a request went through and its answer has not started yet
    };

    static void Close(const Pair& pair) {
        ::close(pair.client);
        ::close(pair.server);
    }
    static bool Pass(int from, int to) {
        char buffer[16384];
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        return got > 0 && ::send(to, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) == got;
    }

    void Serve() {
        for (;;) {
            std::vector<pollfd> waits{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const Pair& pair : pairs_) {
                waits.push_back({pair.client, POLLIN, 0});
                waits.push_back({pair.server, POLLIN, 0});
            }
            if (::poll(waits.data(), waits.size(), -1) < 0) continue;
            if (waits[0].revents != 0) return;
            std::vector<Pair> kept;
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                Pair pair = pairs_[i];
                bool open = true;
                if (waits[2 + 2 * i].revents != 0) {
                    open = Pass(pair.client, pair.server);
                    pair.asked = true;
                }
                if (open && waits[3 + 2 * i].revents != 0) {
                    open = !(pair.asked && drop_()) && Pass(pair.server, pair.client);
                    pair.asked = false;
                }
                if (open) {
                    kept.push_back(pair);
                } else {
                    Close(pair);
                }
            }
            pairs_ = std::move(kept);
            if (waits[1].revents != 0) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = client >= 0 ? connect_() : -1;
                if (server >= 0) {
                    pairs_.push_back({client, server});
                } else if (client >= 0) {
                    ::close(client);
                }
            }
        }
    }

    std::function<int()> connect_;
    std::function<bool()> drop_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::vector<Pair> pairs_;  // the relay's thread alone
    std::thread thread_;
};

}  // namespace server_test
