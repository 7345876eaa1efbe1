#include "server/GameServer.h"

#include <filesystem>
#include <stdexcept>

#include "server/PostgresStorage.h"
#include "server/Storage.h"

namespace server {

GameServer::GameServer(ServerOptions options) : options_(std::move(options)) {
    if (!options_.clock) options_.clock = std::make_shared<SystemServerClock>();
    if (IsPostgresConnection(options_.dbPath)) {
        PostgresOptions postgres;
        postgres.connections = options_.databaseConnections;
        storage_ = std::make_unique<PostgresStorage>(options_.dbPath, postgres);
    } else {
        const std::filesystem::path folder = std::filesystem::path(options_.dbPath).parent_path();
        std::error_code ignored;
        if (!folder.empty() && options_.createDatabase) std::filesystem::create_directories(folder, ignored);
        storage_ = std::make_unique<SqliteStorage>(options_.dbPath, options_.createDatabase
                                                                        ? SqliteStorage::Open::CreateIfMissing
                                                                        : SqliteStorage::Open::ExistingOnly);
    }
    handler_ = options_.dice ? std::make_unique<RequestHandler>(*storage_, *options_.dice, *options_.clock,
                                                                options_.rules, &metrics_)
                             : std::make_unique<RequestHandler>(*storage_, *options_.clock, options_.rules, &metrics_);
}

GameServer::~GameServer() { Stop(); }

// A SQLite request waits on nothing but its file's lock and the page cache (the checkpoint
// threads do the disk syncs), so it runs where it was read: a hand-over to a pool and back
// cost more than the request. A PostgreSQL one waits a round trip to the database, through
// which a pool keeps the I/O threads reading and writing the other connections.
std::size_t GameServer::HandlerThreads(const ServerOptions& options) {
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
    http.maxBodyBytes = kMaxBodyBytes;
    http.requestTimeout = options_.requestTimeout;
    http.idleTimeout = options_.idleTimeout;
    http.onAnswered = [this](int, std::chrono::nanoseconds took) { metrics_.ObserveRequest(took); };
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

HttpReply GameServer::Answer(const HttpRequest& request) {
    if (request.method == "POST") {
        Reply reply = handler_->Handle(request.body, request.authorization);
        return {reply.status, std::move(reply.body)};
    }
    const std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
    if (request.method == "GET" && path == "/healthz") return Health();
    if (request.method == "GET" && path == "/metrics") {
        return {200, metrics_.Text(http_ ? http_->openConnections() : 0, storage_->BackgroundErrors()),
                "text/plain; version=0.0.4"};
    }
    metrics_.CountRefusal(static_cast<int>(ErrCode::UNKNOW_PARAMETER));
    return {405, ErrorDocument("", ErrCode::UNKNOW_PARAMETER, "only POST requests are answered, and GET /healthz and /metrics")};
}

HttpReply GameServer::Health() {
    try {
        storage_->Check();
        return {200, "ok\n", "text/plain"};
    } catch (const std::exception& error) {
        metrics_.CountDatabaseError();
        return {503, std::string(error.what()) + "\n", "text/plain"};
    }
}

void GameServer::Stop() {
    if (!http_) return;
    http_->Stop();
    http_.reset();
}

std::string GameServer::url() const {
    const bool v6 = options_.host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + options_.host + "]" : options_.host) + ":" + std::to_string(port_) + "/";
}

}  // namespace server
