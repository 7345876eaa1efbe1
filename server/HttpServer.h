// HTTP/1.1 in front of one handler function. Each I/O thread runs an event loop that reads and
// writes its share of the connections without blocking, and runs the handler too unless a pool
// is asked for (for a handler that waits long); so a slow or idle connection costs a socket and
// a timer, never a thread, and keeps no one waiting. A request has a deadline from its first
// byte to its last, a kept-alive connection an idle timeout, and the number of connections a
// cap, of which one client address may hold a share and new addresses have a reserve
// (server/ConnectionLimits.h); what the
// requests being read hold in all has a bound too (server/RequestBudget.h). A request the
// handler never sees (a body over the limit, broken HTTP, a transfer coding other than
// chunked) is answered with the error document the owner makes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "server/Pending.h"
#include "server/WebSocket.h"

namespace server {

struct HttpRequest {
    std::string method;  // "POST", "GET", ...
    std::string target;  // "/", "/metrics", ...
    std::string body;
    std::string authorization;
    std::string idempotencyKey;
    std::string peer = {};  // the client's address: the peer's, or the one a trusted proxy names
    std::string acceptEncoding{};
    std::string ifNoneMatch{};
    std::string newDeviceSecret{};
    std::string webSocketProtocols{};  // Sec-WebSocket-Protocol, of an upgrade to a WebSocket
    std::string roundAttempt{};
};

// A body sent from an open file, straight from the kernel's cache to the socket: an answer of
// megabytes holds no memory of the server's however slowly it is read.
class FileBody {
public:
    // Takes `fd`, closed with the body; sends its first `size` bytes.
    FileBody(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~FileBody();
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] std::uint64_t size() const { return size_; }

private:
    int fd_;
    std::uint64_t size_;
};

struct HttpReply {
    int status = 200;
    std::string body;  // unless `file`
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers = {};  // besides those of every answer
    // Sent as Content-Length with no body: a HEAD answer's length of what GET would send.
    std::optional<std::uint64_t> headLength{};
    std::shared_ptr<const FileBody> file{};  // the body, in place of `body`
    // An answer that comes once work elsewhere is done; the connection waits for it, its loop
    // does not. Stop waits for every one to be ready.
    std::shared_ptr<Pending<HttpReply>> pending{};
};

// A request to become a WebSocket, refused with an answer or taken over. Runs where the handler
// runs.
using WebSocketHandler = std::function<std::variant<HttpReply, WebSocketAccept>(const HttpRequest&)>;

// One I/O thread a core this process may run on, at most 32.
[[nodiscard]] std::size_t DefaultIoThreads();

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // 0 picks a free one
    // 0 runs the handler on the I/O threads: no hand-over, but a handler that waits holds up
    // the connections of its thread.
    std::size_t handlerThreads = 16;
    std::size_t ioThreads = DefaultIoThreads();
    std::size_t maxConnections = 10'000;
    // 0: no cap of its own. Else the last tenth of maxConnections is kept for addresses that
    // hold none (server/ConnectionLimits.h).
    std::size_t maxConnectionsPerAddress = 0;
    int ipv6Prefix = 64;  // the bits of an IPv6 address that count as one client
    // Exempt from the cap per address; the X-Real-IP they send names the client.
    std::vector<std::string> trustedProxies;
    // What the requests being read may hold in all, headers and bodies; 0: no bound.
    std::size_t maxBufferedBytes = 0;
    std::size_t maxBodyBytes = 64 * 1024;
    std::size_t maxHeaderBytes = 16 * 1024;
    std::chrono::milliseconds requestTimeout{10'000};  // first byte to last of a request
    std::chrono::milliseconds idleTimeout{5'000};      // a kept-alive connection between requests
    // An answer that does not go at once must be taken whole within this, however large: the
    // game's page over a slow link takes seconds, a reader that stops is let go.
    std::chrono::milliseconds answerTimeout{60'000};
    std::chrono::milliseconds stopTimeout{3'000};      // Stop waits this long for answers in flight
    // Told of every answer sent, with the time from the request's first byte.
    std::function<void(int status, std::chrono::nanoseconds took)> onAnswered;
    // Takes the requests to become a WebSocket (server/WebSocketSession.h); without it they
    // reach the handler as any other.
    WebSocketHandler webSocket;
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;
// The body of an answer to a request the handler never saw.
using HttpErrorBody = std::function<std::string(int status, const std::string& message)>;

class HttpServer {
public:
    HttpServer(HttpOptions options, HttpHandler handler, HttpErrorBody errorBody);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts answering; returns the port. Throws std::runtime_error naming the address.
    int Start();
    // Takes no more connections, closes those between requests, finishes the answers in
    // flight (for stopTimeout at most) and joins the threads; safe to call twice.
    void Stop();

    [[nodiscard]] std::size_t openConnections() const;
    // Connections closed as they came, the server or their address holding all it may.
    [[nodiscard]] std::uint64_t refusedConnections() const;
    // Bytes of requests being read or answered now, and the requests refused for passing
    // maxBufferedBytes.
    [[nodiscard]] std::size_t bufferedBytes() const;
    [[nodiscard]] std::uint64_t bufferRefusals() const;

private:
    struct State;
    class Connection;
    std::unique_ptr<State> state_;
};

}  // namespace server
