#include "server/GameServer.h"

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "server/HttpSettings.h"
#include "server/Storage.h"

namespace server {

namespace {
constexpr const char* kHost = "127.0.0.1";
constexpr const char* kJson = "application/json";
}  // namespace

struct GameServer::Http {
    httplib::Server server;
    std::thread listener;
    std::atomic<bool> finished{false};
};

GameServer::GameServer(ServerOptions options) : options_(std::move(options)) {
    if (!options_.dice) options_.dice = std::make_shared<SecureDiceSource>();
    if (!options_.clock) options_.clock = std::make_shared<SystemServerClock>();
    if (options_.threads == 0) throw std::invalid_argument("the server needs at least one thread");
    const std::filesystem::path folder = std::filesystem::path(options_.dbPath).parent_path();
    std::error_code ignored;
    if (!folder.empty() && options_.createDatabase) std::filesystem::create_directories(folder, ignored);
    storage_ = std::make_unique<SqliteStorage>(options_.dbPath, options_.createDatabase
                                                                    ? SqliteStorage::Open::CreateIfMissing
                                                                    : SqliteStorage::Open::ExistingOnly);
    handler_ = std::make_unique<RequestHandler>(*storage_, *options_.dice, *options_.clock, options_.rules);
}

GameServer::~GameServer() { Stop(); }

int GameServer::Start() {
    if (http_) throw std::runtime_error("the server is already running");
    auto http = std::make_unique<Http>();
    httplib::Server& server = http->server;
    ApplyHttpSettings(server, options_.threads);

    server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Reply reply = handler_->Handle(request.body, request.get_header_value("Authorization"));
        response.status = reply.status;
        response.set_content(std::move(reply.body), kJson);
    });
    // Everything the handler never saw (other methods, oversized or malformed HTTP) still
    // gets an error document.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        std::string message = "bad HTTP request";
        if (response.status == 404) {
            response.status = 405;
            message = "only POST requests are answered";
        } else if (response.status == 413) {
            message = "request body is over " + std::to_string(kMaxBodyBytes) + " bytes";
        }
        response.set_content(ErrorDocument("", ErrCode::UNKNOW_PARAMETER, message), kJson);
        return httplib::Server::HandlerResponse::Handled;
    }));

    const int port = BindLoopback(server, options_.port);
    if (port <= 0) {
        throw std::runtime_error("cannot listen on " + std::string(kHost) + ":" + std::to_string(options_.port));
    }
    http->listener = std::thread([http = http.get()] {
        http->server.listen_after_bind();
        http->finished = true;
    });
    // stop() is lost on a server that has not begun listening, so wait for that first.
    while (!server.is_running()) {
        if (http->finished) {
            http->listener.join();
            throw std::runtime_error("the HTTP listener stopped at once");
        }
        std::this_thread::yield();
    }
    http_ = std::move(http);
    port_ = port;
    return port_;
}

void ApplyHttpSettings(httplib::Server& server, std::size_t threads) {
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Without it every keep-alive answer waits for the client's delayed ACK.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1'000'000);
    // An idle keep-alive connection holds its worker, and Stop waits for it, this long.
    server.set_keep_alive_timeout(1);
    server.set_payload_max_length(kMaxBodyBytes);
}

// The library listens with a backlog of 5, too short for many players connecting at once;
// listening again on the bound socket widens it.
int BindLoopback(httplib::Server& server, int port) {
    auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
    // The library's default adds SO_REUSEPORT, which would let a second server share a taken port.
    server.set_socket_options([listening](socket_t socket) {
        const int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        *listening = socket;
    });
    if (port == 0) {
        port = server.bind_to_any_port(kHost);
    } else if (!server.bind_to_port(kHost, port)) {
        port = -1;
    }
    if (port > 0 && *listening != INVALID_SOCKET) ::listen(*listening, SOMAXCONN);
    return port;
}

void GameServer::Stop() {
    if (!http_) return;
    http_->server.stop();
    if (http_->listener.joinable()) http_->listener.join();
    http_.reset();
}

std::string GameServer::url() const { return "http://" + std::string(kHost) + ":" + std::to_string(port_) + "/"; }

}  // namespace server
