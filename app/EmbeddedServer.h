// The game server the game starts inside itself, on 127.0.0.1, when it is given no address to
// play against. A page embeds none (NoEmbeddedServer.cpp): it plays against the server that
// served it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace server {
class GameServer;
class ServerClock;
}  // namespace server

struct EmbeddedServer {
    // Stopped as it goes; deleted where it is made, so that a page, which links no server, need not.
    std::unique_ptr<server::GameServer, void (*)(server::GameServer*)> server{nullptr, nullptr};
    std::string url;
};

// Started on the server's own flags, and clock (tests'; none: the real one). Throws
// std::invalid_argument for flags the server does not take, and what starting it throws.
[[nodiscard]] EmbeddedServer StartEmbeddedServer(const std::vector<std::string>& flags,
                                                 std::shared_ptr<const server::ServerClock> clock);
