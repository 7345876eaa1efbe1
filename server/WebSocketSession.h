// The WebSocket side of a connection the HTTP server hands over after an upgrade it accepted:
// the handshake's answer, then text frames both ways (Boost.Beast), pings when quiet, and the
// frames waiting to go out held to a bound.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstddef>
#include <memory>

#include "server/WebSocket.h"

namespace server {

struct WebSocketLimits {
    std::size_t maxMessageBytes = 4096;  // from the peer; a larger frame closes it (1008)
    std::size_t maxQueued = 64;          // frames waiting to go out; past them the peer is closed
    // Quiet this long, the socket is pinged; quiet twice as long, pongs included, it is closed.
    std::chrono::seconds pingAfter{30};
};

// Answers `request` and runs the socket until either side closes it. `keepAlive` is held until
// then: the connection it came on, whose place in the limits it keeps.
std::weak_ptr<WebSocketPeer> StartWebSocket(boost::asio::ip::tcp::socket socket,
                                            boost::beast::http::request<boost::beast::http::string_body> request,
                                            WebSocketAccept accept, const WebSocketLimits& limits,
                                            std::shared_ptr<void> keepAlive);

}  // namespace server
