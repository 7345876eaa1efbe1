// The live tables a server runs, beside its stateless requests: the thread that steps their
// clocks, the threads that run their players' messages, and the WebSocket at /live that seats
// a player at one of them (docs/live.md).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "server/HttpServer.h"
#include "server/LiveLink.h"
#include "server/LiveSocket.h"
#include "server/LiveStore.h"
#include "server/LiveTable.h"
#include "server/RequestHandler.h"

namespace server {

// 1 to 32 of a-z, 0-9, '-' and '_'.
[[nodiscard]] bool IsLiveTableName(std::string_view name);

// Milliseconds since the epoch by the system's clock, which every server of a table shares.
[[nodiscard]] std::int64_t SystemMilliseconds();

class LiveHall {
public:
    // `workers` threads run the players' messages; 0 runs them on the sockets' threads.
    LiveHall(std::vector<LiveTableOptions> tables, LiveStore& store, LiveLink& link, RequestHandler& requests,
             std::function<std::int64_t()> now, std::size_t workers);
    ~LiveHall();
    LiveHall(const LiveHall&) = delete;
    LiveHall& operator=(const LiveHall&) = delete;

    // Steps the tables on a thread of its own whenever one has something to do, until Stop,
    // which also waits for the players' messages in hand; safe to call twice.
    void Start();
    void Stop();
    // Every table's step at `now`: what that thread does, for tests that keep the time.
    void Step(std::int64_t now);
    // Another server moved `table` on.
    void Heard(const std::string& table);

    // GET /live?table=ID&user_id=PLAYER: the upgrade refused, or the socket taken.
    [[nodiscard]] std::variant<HttpReply, WebSocketAccept> Upgrade(const HttpRequest& request);

    [[nodiscard]] LiveTable* Find(std::string_view name);
    [[nodiscard]] const std::vector<std::unique_ptr<LiveTable>>& tables() const { return tables_; }
    // Prometheus lines: each table's seats here, whether this server leads it, its last roll.
    [[nodiscard]] std::string MetricsText() const;

private:
    void Loop();
    void LogOnce(const std::string& table, const std::string& why);

    std::vector<std::unique_ptr<LiveTable>> tables_;
    LiveLink& link_;
    RequestHandler& requests_;
    LiveSocketContext context_;
    struct Workers;
    std::unique_ptr<Workers> workers_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool heard_ = false;
    std::thread stepper_;
    std::vector<std::string> lastFailure_;  // by table, logged once until it changes
};

}  // namespace server
