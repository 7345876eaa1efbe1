// What the server tests share: a temporary folder, request bodies as the client writes them,
// a live server on 127.0.0.1 with a scripted dice source and a clock the test moves, on either
// engine, and a fixture that runs a test on each.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <rapidjson/document.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/GameServer.h"
#include "server/PayTable.h"
#include "server/PostgresStorage.h"
#include "server/ServerClock.h"
#include "server/Storage.h"
#include "tests/server/PostgresTestSupport.h"
#include "tests/server/RequestBodies.h"
#include "tests/support/TempDir.h"

namespace server_test {

inline constexpr std::int64_t kStart = 1'798'000'000;  // 2026-12-23 04:26:40 UTC

using testing_support::TempDir;

struct Answer {
    int status = 0;
    std::string body;
    rapidjson::Document json;

    [[nodiscard]] const rapidjson::Value& Data() const { return json["data"]; }
    [[nodiscard]] std::int64_t Int(const char* name) const { return Data()[name].GetInt64(); }
    [[nodiscard]] std::string Text(const char* name) const { return Data()[name].GetString(); }
};

inline httplib::Client MakeClient(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_write_timeout(10);
    return client;
}

inline Answer Post(httplib::Client& client, const std::string& body) {
    Answer answer;
    auto result = client.Post("/", body, "text/json");
    if (!result) return answer;
    answer.status = result->status;
    answer.body = result->body;
    answer.json.Parse(answer.body.c_str());
    return answer;
}

// A bare TCP connection to 127.0.0.1, for what an HTTP client library would not send: part of
// a request, nothing at all, or a request and then the end of sending. `from` is the loopback
// address it comes from (127.0.0.2 is another client), 127.0.0.1 unless given.
class RawConnection {
public:
    explicit RawConnection(int port, const char* from = nullptr) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool bound = true;
        if (from != nullptr && fd_ >= 0) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            bound = ::inet_pton(AF_INET, from, &source.sin_addr) == 1 &&
                    ::bind(fd_, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0;
        }
        connected_ = fd_ >= 0 && bound && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    [[nodiscard]] bool connected() const { return connected_; }
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    void CloseSending() { ::shutdown(fd_, SHUT_WR); }

    // What arrives until the server closes the connection or `within` has passed; `closed`
    // says which.
    std::string Read(std::chrono::milliseconds within, bool* closed = nullptr) {
        const auto end = std::chrono::steady_clock::now() + within;
        std::string text;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) break;
            char buffer[4096];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                if (closed != nullptr) *closed = true;
                return text;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
        if (closed != nullptr) *closed = false;
        return text;
    }
    // At most `bytes` of what arrives within `within`, the first that come.
    std::string ReadUpTo(std::size_t bytes, std::chrono::milliseconds within) {
        std::string text(bytes, '\0');
        pollfd wait{fd_, POLLIN, 0};
        const ssize_t got = ::poll(&wait, 1, static_cast<int>(within.count())) == 1 ? ::recv(fd_, text.data(), bytes, 0) : 0;
        text.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        return text;
    }
    // Whether the server closed the connection within `within`.
    bool ClosedWithin(std::chrono::milliseconds within) {
        bool closed = false;
        (void)Read(within, &closed);
        return closed;
    }

private:
    int fd_;
    bool connected_ = false;
};

// Sends `request` and reads one answer: its header, then as many bytes as it says; less when
// the server closes first, or after 5 s.
inline std::string Answered(RawConnection& raw, const std::string& request) {
    using namespace std::chrono_literals;
    raw.Send(request);
    std::string text;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
        bool closed = false;
        text += raw.Read(50ms, &closed);
        const std::size_t head = text.find("\r\n\r\n");
        const std::size_t length = text.find("Content-Length: ");
        if (head != std::string::npos && length != std::string::npos &&
            text.size() >= head + 4 + std::stoul(text.substr(length + 16))) {
            break;
        }
        if (closed) break;
    }
    return text;
}

inline std::string BodyOf(const std::string& answer) {
    const std::size_t head = answer.find("\r\n\r\n");
    return head == std::string::npos ? std::string() : answer.substr(head + 4);
}

inline std::string RawPost(const std::string& body, const std::string& headers = "") {
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/json\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// No dice script: the rolls come from the players' seeds.
inline const std::vector<server::Roll> kDiceFromSeeds;

enum class Engine { Sqlite, Postgres };

inline std::string EngineName(const testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}
inline void PrintTo(Engine engine, std::ostream* out) { *out << (engine == Engine::Sqlite ? "SQLite" : "PostgreSQL"); }

// A test of what storage does, run on each engine:
//   TEST_P(Fixture, ...) { LiveServer live(..., GetParam()); }
//   INSTANTIATE_TEST_SUITE_P(, Fixture, testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);
class OnEachEngine : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Postgres) SKIP_WITHOUT_POSTGRES();
    }
};

// One database for one test: SQLite files in a folder of its own, or a PostgreSQL database of
// its own.
class EngineDatabase {
public:
    explicit EngineDatabase(Engine engine) {
        if (engine == Engine::Postgres) postgres.emplace();
        location = postgres ? postgres->connection() : dir.File("server.db");
    }

    // A storage on it, as a server opens one.
    [[nodiscard]] std::unique_ptr<server::PlayerStore> Open() const {
        if (!postgres) return std::make_unique<server::SqliteStorage>(location);
        server::PostgresOptions options;
        options.connections = 2;
        return std::make_unique<server::PostgresStorage>(location, options);
    }

    TempDir dir;
    std::optional<TestDatabase> postgres;
    std::string location;  // what --db takes
};

// Few connections a server: tests of many servers run side by side on one PostgreSQL.
inline constexpr std::size_t kTestDatabaseConnections = 4;

// What a test changes of a live server's options beyond its rules.
struct ServerTuning {
    std::function<void(server::ServerOptions&)> options;
    server::GameRules rules = {};
};

// A real server on a free port, its own database, dice from a script (or the seeds), a manual
// clock.
class LiveServer {
public:
    explicit LiveServer(const ServerTuning& tuning)
        : database(Engine::Sqlite), dir(database.dir), clock(std::make_shared<server::ManualServerClock>(kStart)) {
        Start(database.location, {{6, 2, 4}}, tuning.rules, 8, tuning.options);
    }
    explicit LiveServer(std::vector<server::Roll> rolls = {{6, 2, 4}}, server::GameRules rules = {},
                        std::size_t threads = 8, Engine engine = Engine::Sqlite)
        : database(engine), dir(database.dir), clock(std::make_shared<server::ManualServerClock>(kStart)) {
        Start(database.location, std::move(rolls), std::move(rules), threads);
    }
    // On a database given by what --db takes, which other servers may share.
    LiveServer(const std::string& db, std::vector<server::Roll> rolls, server::GameRules rules = {},
               std::size_t threads = 8)
        : database(Engine::Sqlite), dir(database.dir), clock(std::make_shared<server::ManualServerClock>(kStart)) {
        Start(db, std::move(rolls), std::move(rules), threads);
    }

    Answer Send(const std::string& body) { return Post(*client, body); }

    // The player as stored, and the number of rounds on file.
    std::pair<server::PlayerRow, std::size_t> Stored(const std::string& id) {
        auto player = game->storage().FindPlayer(id);
        if (!player) return {};
        return {*player, game->storage().Rounds(*player).size()};
    }

    EngineDatabase database;  // unused when given one
    TempDir& dir;
    std::shared_ptr<server::ManualServerClock> clock;
    std::unique_ptr<server::GameServer> game;
    std::unique_ptr<httplib::Client> client;

private:
    void Start(const std::string& db, std::vector<server::Roll> rolls, server::GameRules rules, std::size_t threads,
               const std::function<void(server::ServerOptions&)>& tune = {}) {
        server::ServerOptions options;
        options.dbPath = db;
        options.databaseConnections = kTestDatabaseConnections;
        options.rules = std::move(rules);
        options.threads = threads;
        options.clock = clock;
        options.liveTables.clear();  // the request path's tests run no live table, which holds connections of its own
        if (!rolls.empty()) options.dice = std::make_shared<server::ScriptedDiceSource>(std::move(rolls));
        if (tune) tune(options);
        game = std::make_unique<server::GameServer>(std::move(options));
        game->Start();
        client = std::make_unique<httplib::Client>(MakeClient(game->port()));
    }
};

}  // namespace server_test
