// A WebSocket to the game server: one text document a message, both ways. The desktop's runs
// on a thread of its own (Boost.Beast), the page's is the browser's; either way every
// handler runs on the engine's main thread and no frame waits on the network.
//
// Live on the main thread, inside the engine's life: destroying the socket closes it, and no
// handler runs after that.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/HttpRequest.h"

namespace engine {
class Engine;
}

namespace platform {

class LiveSocket {
public:
    struct Handlers {
        std::function<void()> opened;
        std::function<void(std::string text)> message;
        // Once, when the socket closes or cannot open: why, in a line of English for the log.
        std::function<void(std::string why)> closed;
    };

    virtual ~LiveSocket() = default;
    // url: ws:// or wss://, with its path and query. The headers go with the opening request.
    virtual void Open(const std::string& url, const std::vector<HttpHeader>& headers, Handlers handlers) = 0;
    // Sent in order once open; dropped when the socket is closed.
    virtual void Send(std::string text) = 0;
};

// This build's socket: Boost.Beast on the desktop (caFile as the HTTP client's), the browser's in a page.
[[nodiscard]] std::unique_ptr<LiveSocket> MakeLiveSocket(engine::Engine& engine, const std::string& caFile = {});

}  // namespace platform
