// A small HTTP endpoint on 127.0.0.1 for tests: answers every request with what the test's
// script returns and keeps every request it received.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

// What a script returns for one request. The constructor is not explicit and has defaults for
// everything, so a script can return just a status, such as 404, and get an empty body.
struct ScriptedAnswer {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    ScriptedAnswer(int status_ = 200, std::string body_ = {}, std::string contentType_ = "text/json",
                   Headers headers_ = {})
        : status(status_), body(std::move(body_)), contentType(std::move(contentType_)), headers(std::move(headers_)) {}

    int status;
    std::string body;
    std::string contentType;
    Headers headers;
};

// A copy of what the handler was given, so it stays valid after the exchange ends.
struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
    int clientPort = 0;  // one a connection
};

// Runs an httplib server on its own thread. The script is called on the server's threads, perhaps
// for several requests at once, so state it shares with the test needs its own guard.
class ScriptedHttpServer {
public:
    using Script = std::function<ScriptedAnswer(const ReceivedRequest&)>;

    explicit ScriptedHttpServer(Script script) : script_(std::move(script)) {
        server_.set_tcp_nodelay(true);
        auto handle = [this](const httplib::Request& request, httplib::Response& response) {
            ReceivedRequest received{request.method, request.path, request.body, request.headers, request.remote_port};
            {
                // Held only while recording. The script runs outside the lock, so a script that
                // waits does not block received(), and its request is already listed.
                std::lock_guard lock(mutex_);
                received_.push_back(received);
            }
            ScriptedAnswer answer = script_(received);
            response.status = answer.status;
            for (const auto& [name, value] : answer.headers) response.set_header(name, value);
            response.set_content(answer.body, answer.contentType);
        };
        server_.Post(".*", handle);
        server_.Get(".*", handle);
        // Bound before the thread starts, so the port is known when the constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    }
    ~ScriptedHttpServer() {
        // Stopping ends the listen call, which lets join return before the members the thread uses
        // are destroyed.
        server_.stop();
        thread_.join();
    }
    // The handlers and the thread hold this, so the object must stay where it was built.
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Returns a copy made under the lock, as further requests may arrive while the test reads it.
    [[nodiscard]] std::vector<ReceivedRequest> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    Script script_;
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> received_;
};

}  // namespace testing_support
