// The reference game server as a component: HTTP on 127.0.0.1 in front of the request
// handler. The app embeds it and the `sicbo-server` binary wraps it; both start it on a port
// (0 picks a free one), read the port back and stop it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "server/DiceSource.h"
#include "server/RequestHandler.h"
#include "server/ServerClock.h"

namespace server {

struct ServerOptions {
    int port = 0;
    std::string dbPath;
    // Else a missing database is refused rather than made.
    bool createDatabase = true;
    GameRules rules;
    // Each open keep-alive connection holds one worker, so this bounds the players served at once.
    std::size_t threads = 64;
    std::shared_ptr<DiceSource> dice;          // the secure source when empty
    std::shared_ptr<const ServerClock> clock;  // the system clock when empty
};

class GameServer {
public:
    // Opens the database; making it and its folder when missing and allowed. Throws
    // StorageError, NoDatabaseError when it is missing.
    explicit GameServer(ServerOptions options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds and starts answering; returns the port. Throws std::runtime_error.
    int Start();
    // Stops answering and waits for the workers; safe to call twice.
    void Stop();

    [[nodiscard]] int port() const { return port_; }
    // The database this server owns; no other connection may open the file while it runs.
    [[nodiscard]] PlayerStore& storage() { return *storage_; }
    // "http://127.0.0.1:PORT/"
    [[nodiscard]] std::string url() const;

private:
    struct Http;
    ServerOptions options_;
    std::unique_ptr<PlayerStore> storage_;
    std::unique_ptr<RequestHandler> handler_;
    std::unique_ptr<Http> http_;
    int port_ = 0;
};

}  // namespace server
