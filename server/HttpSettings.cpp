#include "server/HttpSettings.h"

#include "server/RequestHandler.h"

namespace server {

void ApplyHttpSettings(httplib::Server& server, std::size_t threads) {
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Without it every keep-alive answer waits for the client's delayed ACK.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1'000'000);
    server.set_keep_alive_timeout(1);
    server.set_payload_max_length(kMaxBodyBytes);
}

// The library listens with a backlog of 5, too short for many players connecting at once;
// listening again on the bound socket widens it.
int BindLoopback(httplib::Server& server, int port) {
    auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
    // The library's default adds SO_REUSEPORT, which would let a second server share a taken port.
    server.set_socket_options([listening](socket_t socket) {
        const int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        *listening = socket;
    });
    constexpr const char* kHost = "127.0.0.1";
    if (port == 0) {
        port = server.bind_to_any_port(kHost);
    } else if (!server.bind_to_port(kHost, port)) {
        port = -1;
    }
    if (port > 0 && *listening != INVALID_SOCKET) ::listen(*listening, SOMAXCONN);
    return port;
}

}  // namespace server
