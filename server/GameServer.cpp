/*
 * Assembles the game server from its options and routes HTTP requests to its parts. The
 * constructor picks the storage, readies the session key, builds the request handler on top and
 * then the live tables; Start opens the port and hands the HTTP layer callbacks that lead back
 * here. A POST goes to the request handler and its reply, finished or pending, is turned into
 * HTTP; other methods reach the health check, the metrics, the web root or a refusal. The HTTP
 * threads share the metrics and, under a mutex, the last health answer. Stop ends the HTTP side
 * before the live tables.
 */
#include "server/GameServer.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "platform/IdentityToken.h"
#include "protocol/WireNames.h"
#include "server/PostgresLiveLink.h"
#include "server/PostgresStorage.h"
#include "server/Storage.h"

namespace server {

// The order matters: the handler is built on the storage, the clock and the rules, so the defaults
// and the session key are settled first, and the live tables come last because they need both
// storage and handler.
GameServer::GameServer(ServerOptions options) : options_(std::move(options)) {
    if (!options_.webRoot.empty()) webRoot_ = std::make_unique<WebRoot>(options_.webRoot);
    if (!options_.clock) options_.clock = std::make_shared<SystemServerClock>();
    if (IsPostgresConnection(options_.dbPath)) {
        PostgresOptions postgres;
        postgres.connections = options_.databaseConnections;
        storage_ = std::make_unique<PostgresStorage>(options_.dbPath, postgres);
    } else {
        const std::filesystem::path folder = std::filesystem::path(options_.dbPath).parent_path();
        std::error_code ignored;
        // A bare file name such as "game.db" has an empty parent path, so no folder is made for
        // it. An error here is not reported.
        if (!folder.empty() && options_.createDatabase) std::filesystem::create_directories(folder, ignored);
        storage_ = std::make_unique<SqliteStorage>(options_.dbPath, options_.createDatabase
                                                                        ? SqliteStorage::Open::CreateIfMissing
                                                                        : SqliteStorage::Open::ExistingOnly);
    }
    // A key already in the rules wins over the file, and with the owner check off the file is
    // neither read nor made.
    if (options_.rules.ownerCheck && options_.rules.sessionKey.empty() && !options_.sessionKeyFile.empty()) {
        try {
            const std::filesystem::path folder = std::filesystem::path(options_.sessionKeyFile).parent_path();
            std::error_code ignored;
            if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
            options_.rules.sessionKey = identity::ReadOrMakeKeyFile(options_.sessionKeyFile);
        } catch (const std::invalid_argument& error) {
            // Rethrown as StorageError, the type this constructor's callers are told to expect.
            throw StorageError(error.what());
        }
    }
    handler_ = options_.dice ? std::make_unique<RequestHandler>(*storage_, *options_.dice, *options_.clock,
                                                                options_.rules, &metrics_)
                             : std::make_unique<RequestHandler>(*storage_, *options_.clock, options_.rules, &metrics_);
    if (!options_.liveTables.empty()) StartLive();
}

// Needs storage_ and handler_ in place. Throws when the storage does not also implement LiveStore,
// or when a table name is malformed.
void GameServer::StartLive() {
    auto* store = dynamic_cast<LiveStore*>(storage_.get());
    if (store == nullptr) throw StorageError("this database keeps no live tables");
    std::vector<LiveTableOptions> tables;
    for (const std::string& name : options_.liveTables) {
        if (!IsLiveTableName(name)) throw std::invalid_argument("a live table is 1 to 32 of a-z, 0-9, - and _, not \"" + name + "\"");
        // Each table starts as a copy of the common timing options and differs from the others in
        // its name alone.
        tables.push_back(options_.liveTable);
        tables.back().name = name;
    }
    // The link's callback uses live_, which is set only further down, while LiveHall in turn needs
    // the link. So the link is built first, but started last, once live_ is there to be told. This
    // plain pointer keeps the PostgreSQL type at hand for that call after liveLink_ has taken
    // ownership.
    PostgresLiveLink* shared = nullptr;
    if (IsPostgresConnection(options_.dbPath)) {
        auto link = std::make_unique<PostgresLiveLink>(options_.dbPath, options_.liveTables,
                                                       [this](const std::string& table) { live_->Heard(table); });
        shared = link.get();
        liveLink_ = std::move(link);
    } else {
        liveLink_ = std::make_unique<SoloLiveLink>();
    }
    std::function<std::int64_t()> now = options_.liveClock ? options_.liveClock : std::function<std::int64_t()>(SystemMilliseconds);
    live_ = std::make_unique<LiveHall>(std::move(tables), *store, *liveLink_, *handler_, std::move(now),
                                       HandlerThreads(options_));
    if (shared != nullptr) shared->Start();
}

GameServer::~GameServer() { Stop(); }

// A SQLite request waits on nothing but its file's lock and the page cache (the checkpoint
// threads do the disk syncs), so it runs where it was read: a hand-over to a pool and back
// cost more than the request. A PostgreSQL one waits a round trip to the database, through
// which a pool keeps the I/O threads reading and writing the other connections.
std::size_t GameServer::HandlerThreads(const ServerOptions& options) {
    // Tests whether a value was given, not whether it is nonzero: an explicit 0 is returned as 0,
    // even with PostgreSQL.
    if (options.threads) return *options.threads;
    return IsPostgresConnection(options.dbPath) ? kPostgresThreads : 0;
}

int GameServer::Start() {
    if (http_) throw std::runtime_error("the server is already running");
    HttpOptions http;
    http.host = options_.host;
    http.port = options_.port;
    http.handlerThreads = HandlerThreads(options_);
    http.ioThreads = options_.ioThreads;
    http.maxConnections = options_.maxConnections;
    http.maxConnectionsPerAddress = options_.maxConnectionsPerAddress;
    http.ipv6Prefix = options_.rules.ipv6Prefix;
    http.trustedProxies = options_.trustedProxies;
    http.maxBufferedBytes = options_.maxBufferedBytes;
    http.maxBodyBytes = kMaxBodyBytes;
    http.requestTimeout = options_.requestTimeout;
    http.idleTimeout = options_.idleTimeout;
    http.onAnswered = [this](int, std::chrono::nanoseconds took) { metrics_.ObserveRequest(took); };
    if (live_) {
        http.webSocket = [this](const HttpRequest& request) { return live_->Upgrade(request); };
        // The tables open before the first player comes; a test's clock steps them itself after.
        live_->Step(options_.liveClock ? options_.liveClock() : SystemMilliseconds());
        if (!options_.liveClock) live_->Start();
    }
    // Kept in a local until it has started: if the port cannot be bound, Start throws and http_
    // stays empty, so a later call is not refused as already running.
    auto server = std::make_unique<HttpServer>(
        std::move(http), [this](const HttpRequest& request) { return Answer(request); },
        // Everything the handler never saw (oversized or malformed HTTP) still gets an error document.
        [this](int, const std::string& message) {
            metrics_.CountRefusal(static_cast<int>(ErrCode::UNKNOW_PARAMETER));
            return ErrorDocument("", ErrCode::UNKNOW_PARAMETER, message);
        });
    port_ = server->Start();
    http_ = std::move(server);
    return port_;
}

// Static, so that a pending answer can be converted later without holding on to the server.
HttpReply GameServer::AsHttp(Reply reply) {
    HttpReply answer{reply.status, std::move(reply.body)};
    if (reply.retryAfterSeconds > 0) answer.headers.emplace_back("Retry-After", std::to_string(reply.retryAfterSeconds));
    if (!reply.sessionToken.empty()) {
        answer.headers.emplace_back(wire::header::session_token, std::move(reply.sessionToken));
    }
    // HTTP asks a 401 to say how to prove oneself.
    if (reply.status == 401) {
        answer.headers.emplace_back("WWW-Authenticate", std::string(wire::scheme::device) + ", " + wire::scheme::bearer);
    }
    return answer;
}

HttpReply GameServer::Answer(const HttpRequest& request) {
    if (request.method == "POST") {
        // The path of a POST is not looked at. The last argument is true only for a round attempt
        // that is present and not "1": no header gives false, "1" false, "2" true.
        Reply reply = handler_->Begin(request.body, request.authorization, request.idempotencyKey, request.peer,
                                      request.newDeviceSecret, !request.roundAttempt.empty() && request.roundAttempt != "1");
        if (!reply.pending) return AsHttp(std::move(reply));
        HttpReply answer;
        // The HTTP server calls whenReady, then finish. The lambda's copy of the pointer keeps the
        // handler's pending reply alive until then.
        answer.pending = std::make_shared<Pending<HttpReply>>(Pending<HttpReply>{
            reply.pending->whenReady, [pending = reply.pending] { return AsHttp(pending->finish()); }});
        return answer;
    }
    // "/healthz?x=1" becomes "/healthz"; without a '?', find gives npos and substr keeps the whole
    // target.
    const std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
    if (request.method == "GET" && path == "/healthz") return Health();
    if (request.method == "GET" && path == "/metrics") {
        ConnectionFigures connections;
        if (http_) {
            connections = {http_->openConnections(), http_->refusedConnections(), http_->bufferedBytes(),
                           http_->bufferRefusals()};
        }
        std::string text = metrics_.Text(connections, storage_->BackgroundErrors());
        if (live_) text += live_->MetricsText();
        return {200, std::move(text), "text/plain; version=0.0.4"};
    }
    // With live tables running, an upgrade request goes to the webSocket callback instead, so a
    // GET that lands here is a plain one. Tested before the web root, which would otherwise take
    // the path.
    if (request.method == "GET" && path == wire::live::path) {
        return {426, ErrorDocument("", ErrCode::UNKNOW_PARAMETER, "GET /live is a WebSocket: send it with Upgrade: websocket"),
                "application/json", {{"Upgrade", "websocket"}}};
    }
    if (webRoot_ && (request.method == "GET" || request.method == "HEAD")) return webRoot_->Answer(request);
    metrics_.CountRefusal(static_cast<int>(ErrCode::UNKNOW_PARAMETER));
    // What this target would have been answered to.
    const bool readOnly = path == "/healthz" || path == "/metrics" || path == wire::live::path;
    // Without a web root, DELETE /metrics is told "GET, POST" and DELETE /other just "POST".
    const char* allow = webRoot_ ? "GET, HEAD, POST" : readOnly ? "GET, POST" : "POST";
    return {405, ErrorDocument("", ErrCode::UNKNOW_PARAMETER, "only POST requests are answered, and GET /healthz and /metrics"),
            "application/json", {{"Allow", allow}}};
}

// Anyone may ask, and each check writes every file: its answer is kept for the rest of the
// second, so that asking as fast as one can costs the files one write a second. The reason of
// a failure names files and hosts: the operator's log has it, the answer does not.
HttpReply GameServer::Health() {
    // Held through the check itself, so callers arriving together wait for one check rather than
    // each running their own. The clock is read after the lock, so a waiter compares the time at
    // which it got in.
    std::lock_guard lock(healthMutex_);
    const std::int64_t now = options_.clock->Steady();
    if (healthKept_ && healthCheckedAt_ == now) return *healthKept_;
    // The second in which the check began: one begun in second 100 and done in 102 is not reused
    // by a caller reading 102.
    healthCheckedAt_ = now;
    try {
        storage_->Check();
        // Clears the remembered reason, so the same failure is logged again if it returns after a
        // recovery.
        LogHealthFailure("");
        healthKept_ = HttpReply{200, "ok\n", "text/plain"};
    } catch (const DatabaseUnavailableError& error) {
        metrics_.CountDatabaseError();
        LogHealthFailure(error.what());
        healthKept_ = HttpReply{503, "the database cannot be reached\n", "text/plain"};
    } catch (const std::exception& error) {
        metrics_.CountDatabaseError();
        LogHealthFailure(error.what());
        healthKept_ = HttpReply{503, "a database file cannot be read or written; the server's log says which\n", "text/plain"};
    }
    return *healthKept_;
}

// Reasons A, A, "", A write two lines: the repeat is dropped, and the empty one resets without
// printing.
void GameServer::LogHealthFailure(const std::string& why) {
    if (why == lastHealthFailure_) return;
    lastHealthFailure_ = why;
    if (!why.empty()) std::cerr << "sicbo-server: /healthz: " << why << std::endl;
}

// HttpServer::Stop joins its threads, so no request is still using the handler or the tables
// afterwards. Resetting http_ makes a second call return at once.
void GameServer::Stop() {
    if (!http_) return;
    http_->Stop();
    // The tables' threads let go of the sockets they hold before the sockets' event loops go.
    if (live_) live_->Stop();
    http_.reset();
}

std::string GameServer::url() const {
    const bool v6 = options_.host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + options_.host + "]" : options_.host) + ":" + std::to_string(port_) + "/";
}

}  // namespace server
