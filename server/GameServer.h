// The reference game server as a component: HTTP (on 127.0.0.1 unless told otherwise) in
// front of the request handler. The app embeds it and the `sicbo-server` binary wraps it; both
// start it on a port (0 picks a free one), read the port back and stop it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol/WireNames.h"
#include "server/DiceSource.h"
#include "server/HttpServer.h"
#include "server/LiveHall.h"
#include "server/Metrics.h"
#include "server/RequestHandler.h"
#include "server/ServerClock.h"
#include "server/WebRoot.h"

namespace server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;
    // The SQLite files at a path, or a PostgreSQL database named by a postgresql:// URL or a
    // libpq connection string (IsPostgresConnection).
    std::string dbPath;
    // Else a missing SQLite database is refused rather than made. A PostgreSQL database must
    // be there; the server makes its tables.
    bool createDatabase = true;
    // Connections to a PostgreSQL database, each serving one statement at a time.
    std::size_t databaseConnections = 16;
    GameRules rules;
    // Where the key that signs the sessions is kept, made when missing; with none, and no key
    // in `rules`, one is made for this run alone.
    std::string sessionKeyFile;
    // Threads running requests; connections hold none. 0 runs them on the I/O threads. When
    // empty, none with SQLite and kPostgresThreads with PostgreSQL (GameServer::HandlerThreads).
    std::optional<std::size_t> threads;
    std::size_t ioThreads = DefaultIoThreads();
    std::size_t maxConnections = 10'000;
    // Of which one client address may hold this many; the last tenth is kept for addresses
    // that hold none.
    std::size_t maxConnectionsPerAddress = 64;
    // Proxies in front (nginx), exempt from the cap per address; the X-Real-IP they send
    // names the client, for the limit on new players.
    std::vector<std::string> trustedProxies;
    // What the requests being read may hold in all, headers and bodies.
    std::size_t maxBufferedBytes = 256 << 20;
    std::chrono::milliseconds requestTimeout{10'000};  // first byte to last of a request
    std::chrono::milliseconds idleTimeout{5'000};      // a kept-alive connection between requests
    // Rolls derived from each player's seeds when empty, which the answers let them check.
    std::shared_ptr<DiceSource> dice;
    std::shared_ptr<const ServerClock> clock;  // the system clock when empty
    // The game's page, answered to GET and HEAD at "/"; none when empty.
    std::string webRoot;
    // The live tables (docs/live.md) this server runs, each timed as `liveTable` says; none
    // when empty.
    std::vector<std::string> liveTables = {wire::live::default_table};
    LiveTableOptions liveTable;
    // The live tables' clock, in milliseconds since the epoch. When given, nothing steps the
    // tables but the test that gives it (GameServer::live()->Step); else the system's clock and
    // a thread of their own.
    std::function<std::int64_t()> liveClock;
};

class GameServer {
public:
    // Opens the database; making a SQLite one and its folder when missing and allowed, and
    // the tables of a PostgreSQL one. Throws StorageError, NoDatabaseError when it is missing.
    explicit GameServer(ServerOptions options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds and starts answering; returns the port. Throws std::runtime_error.
    int Start();
    // Takes no more connections and finishes the requests in flight; safe to call twice.
    void Stop();

    [[nodiscard]] int port() const { return port_; }
    // The database this server uses; no other connection may open a SQLite file while it runs.
    [[nodiscard]] PlayerStore& storage() { return *storage_; }
    // The live tables; none when the options name none.
    [[nodiscard]] LiveHall* live() { return live_.get(); }
    // "http://HOST:PORT/"
    [[nodiscard]] std::string url() const;

    static constexpr std::size_t kPostgresThreads = 16;
    // The threads that run requests with these options.
    [[nodiscard]] static std::size_t HandlerThreads(const ServerOptions& options);

private:
    void StartLive();
    HttpReply Answer(const HttpRequest& request);
    static HttpReply AsHttp(Reply reply);
    HttpReply Health();
    // Once for each new reason, not for every check that fails alike; "" once healthy again.
    // Under healthMutex_.
    void LogHealthFailure(const std::string& why);

    ServerOptions options_;
    ServerMetrics metrics_;
    std::unique_ptr<PlayerStore> storage_;
    std::unique_ptr<RequestHandler> handler_;
    std::unique_ptr<LiveLink> liveLink_;
    std::unique_ptr<LiveHall> live_;
    std::unique_ptr<WebRoot> webRoot_;
    std::unique_ptr<HttpServer> http_;
    int port_ = 0;
    std::mutex healthMutex_;
    std::string lastHealthFailure_;
    std::optional<HttpReply> healthKept_;  // the last check's answer, given again within its second
    std::int64_t healthCheckedAt_ = 0;     // on the clock's steady seconds
};

}  // namespace server
