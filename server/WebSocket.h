// A WebSocket the HTTP server took over from one of its connections, as its owner sees it: a
// peer to send text to, and a listener the owner gives it, told of every text frame that comes
// and of the end. The socket stays on the event loop its connection lived on, and counts as
// that connection against the server's limits until it closes.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <string>

namespace server {

class WebSocketPeer {
public:
    virtual ~WebSocketPeer() = default;
    // Queues a text frame; safe from any thread, and at once on the socket's own. A peer whose
    // frames pile up unread is closed.
    virtual void Send(std::shared_ptr<const std::string> text) = 0;
    // Queues a text frame of three parts sent as one: the first and the last may be shared by
    // many frames, so that a message most sockets are sent alike is held once, not once a socket.
    virtual void Send(std::shared_ptr<const std::string> before, std::string own,
                      std::shared_ptr<const std::string> after) = 0;
    // The event loop the socket lives on, which outlives it.
    [[nodiscard]] virtual boost::asio::any_io_executor executor() = 0;
    // Runs `work` on the socket's own thread, where the listener is told of everything.
    virtual void Post(std::function<void()> work) = 0;
    // Closes the socket with 1001 (going away); safe from any thread.
    virtual void Close() = 0;
};

class WebSocketListener {
public:
    virtual ~WebSocketListener() = default;
    // On the socket's thread, one at a time, in the order they came.
    virtual void OnText(std::string text) = 0;
    // Once, on the socket's thread; nothing is sent after it.
    virtual void OnClosed() = 0;
};

// What an accepted upgrade becomes: the protocol the handshake answers with, if any, and the
// listener, made on the socket's thread once the handshake is done.
struct WebSocketAccept {
    std::string protocol;
    std::function<std::shared_ptr<WebSocketListener>(std::shared_ptr<WebSocketPeer>)> open;
};

}  // namespace server
