#include "server/HttpServer.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <sched.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include "protocol/WireNames.h"
#include "server/ConnectionLimits.h"
#include "server/RequestBudget.h"
#include "server/TransferCoding.h"
#include "server/WebSocketSession.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Each I/O thread runs an event loop of its own, and a connection lives on one loop from accept
// to close: its reads, writes, timer and (with no handler threads) its handler run on that one
// thread, so a request is never handed between threads and the loops share no queue or lock.
// Connections are taken on a loop of their own, which a handler that waits never holds up.
struct HttpServer::State {
    struct Loop {
        asio::io_context io{1};  // run by one thread
        std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
        std::thread thread;
    };

    State(HttpOptions o, HttpHandler h, HttpErrorBody e)
        : options(std::move(o)), handler(std::move(h)), errorBody(std::move(e)),
          limits({options.maxConnections, options.maxConnectionsPerAddress, options.trustedProxies, options.ipv6Prefix}),
          budget(options.maxBufferedBytes) {
        for (std::size_t i = 0; i < options.ioThreads; ++i) loops.push_back(std::make_unique<Loop>());
        acceptor.emplace(accepting.io);
        acceptRetry.emplace(accepting.io);
    }

    const HttpOptions options;
    const HttpHandler handler;
    const HttpErrorBody errorBody;
    std::atomic<bool> stopping{false};
    ConnectionLimits limits;
    RequestBudget budget;
    std::atomic<std::uint64_t> refusedConnections{0};

    // Declared before the loops: a connection their destruction frees still unlists itself.
    mutable std::mutex mutex;
    std::condition_variable closed;
    std::unordered_map<Connection*, std::weak_ptr<Connection>> connections;

    std::vector<std::unique_ptr<Loop>> loops;
    Loop accepting;
    std::size_t nextLoop = 0;  // the loop the next connection goes to; used while accepting
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> acceptRetry;
    tcp::endpoint accepted;  // the peer of the connection being accepted
    std::optional<asio::thread_pool> workers;
    // Pending answers not yet ready: the loops they go to outlive them.
    std::mutex pendingMutex;
    std::condition_variable pendingReady;
    std::size_t pendingAnswers = 0;
    bool running = false;
    bool started = false;

    void Accept();
    [[nodiscard]] std::vector<Loop*> AllLoops() {
        std::vector<Loop*> all{&accepting};
        for (auto& loop : loops) all.push_back(loop.get());
        return all;
    }
    void Register(Connection* connection, const std::shared_ptr<Connection>& shared) {
        std::lock_guard lock(mutex);
        connections.emplace(connection, shared);
    }
    void Unregister(Connection* connection) {
        {
            std::lock_guard lock(mutex);
            connections.erase(connection);
        }
        closed.notify_all();
    }
};

namespace {

// The status line and fields Beast would write for the answer, built in one string with the
// body so that most answers leave in a single send.
void AppendHead(std::string& out, const HttpReply& reply, bool keepAlive) {
    const beast::string_view reason = http::obsolete_reason(static_cast<http::status>(reply.status));
    out += "HTTP/1.1 ";
    out += std::to_string(reply.status);
    out += ' ';
    out.append(reason.data(), reason.size());
    out += "\r\nContent-Type: ";
    out += reply.contentType;
    for (const auto& [name, value] : reply.headers) {
        out += "\r\n";
        out += name;
        out += ": ";
        out += value;
    }
    if (!keepAlive) out += "\r\nConnection: close";
    out += "\r\nContent-Length: ";
    // A HEAD answer says the length of what GET would send, and sends no body.
    out += std::to_string(reply.headLength ? *reply.headLength : reply.file ? reply.file->size() : reply.body.size());
    out += "\r\n\r\n";
}

}  // namespace

class HttpServer::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, State& state, asio::ip::address peer)
        : state_(state), socket_(std::move(socket)), timer_(socket_.get_executor()),
          buffer_(state.options.maxHeaderBytes + kChunk),
          tick_(std::min(state.options.idleTimeout, state.options.requestTimeout)), peer_(std::move(peer)) {}
    ~Connection() {
        state_.budget.Give(charged_);
        state_.limits.Closed(peer_);
        state_.Unregister(this);
    }

    void Start() {
        state_.Register(this, shared_from_this());
        beast::error_code ignored;
        // An answer is written at once and waited for only when it would block.
        socket_.non_blocking(true, ignored);
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->NewRequest(); });
    }

    // From Stop: a connection between requests or in the middle of one goes now; one whose
    // request is being answered goes once the answer is out.
    void Shutdown() {
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            if (self->phase_ == Phase::Upgraded) {
                if (auto peer = self->upgraded_.lock()) peer->Close();
                return;
            }
            if (self->phase_ != Phase::Handling && self->phase_ != Phase::Writing) self->Close();
        });
    }

private:
    static constexpr std::size_t kChunk = 16 * 1024;
    enum class Phase { Waiting, Reading, Handling, Writing, Lingering, Upgraded, Closed };

    void NewRequest() {
        if (state_.stopping) return Close();
        state_.budget.Give(std::exchange(charged_, 0));
        // Between requests a connection holds no buffer.
        if (buffer_.size() == 0) buffer_.shrink_to_fit();
        parser_.emplace();
        parser_->eager(true);
        parser_->body_limit(state_.options.maxBodyBytes);
        parser_->header_limit(static_cast<std::uint32_t>(state_.options.maxHeaderBytes));
        continueSent_ = false;
        if (buffer_.size() == 0) {
            phase_ = Phase::Waiting;
            Arm(state_.options.idleTimeout);
            return ReadMore();
        }
        BeginRequest();  // the next request came in with the last one
        Parse();
    }

    void BeginRequest() {
        phase_ = Phase::Reading;
        started_ = Clock::now();
        Arm(state_.options.requestTimeout);
    }

    void ReadMore() {
        const std::size_t room = std::min(kChunk, buffer_.max_size() - buffer_.size());
        if (room == 0) return Refuse(431, "request header is over " + std::to_string(state_.options.maxHeaderBytes) + " bytes");
        socket_.async_read_some(buffer_.prepare(room), [self = shared_from_this()](beast::error_code error, std::size_t got) {
            self->OnRead(error, got);
        });
    }

    void OnRead(beast::error_code error, std::size_t got) {
        if (phase_ == Phase::Closed) return;
        // The peer's end of sending, a reset, or a timeout: a request not complete by then
        // cannot be answered, and a complete one was taken before this read began.
        if (error) return Close();
        buffer_.commit(got);
        if (phase_ == Phase::Waiting) BeginRequest();
        if (!state_.budget.Take(got)) return Refuse(503, "the server holds as many requests as it may; try again shortly");
        charged_ += got;
        Parse();
    }

    void Parse() {
        beast::error_code error;
        while (buffer_.size() > 0 && !parser_->is_done()) {
            const std::size_t used = parser_->put(buffer_.data(), error);
            buffer_.consume(used);
            if (error == http::error::need_more) {
                error = {};
                break;
            }
            if (error) break;
        }
        if (error == http::error::body_limit) {
            return Refuse(413, "request body is over " + std::to_string(state_.options.maxBodyBytes) + " bytes");
        }
        if (error == http::error::header_limit) {
            return Refuse(431, "request header is over " + std::to_string(state_.options.maxHeaderBytes) + " bytes");
        }
        if (error) return Refuse(400, "bad HTTP request");
        if (parser_->is_header_done()) {
            const auto& fields = parser_->get();
            const beast::string_view coding = fields[http::field::transfer_encoding];
            if (!IsReadableTransferCoding({coding.data(), coding.size()}, fields.count(http::field::transfer_encoding))) {
                return Refuse(400, "Transfer-Encoding must be chunked alone");
            }
        }
        if (parser_->is_done()) return Dispatch();
        if (parser_->is_header_done() && !continueSent_ && beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
            continueSent_ = true;
            static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(socket_, asio::buffer(kContinue, sizeof kContinue - 1),
                              [self = shared_from_this()](beast::error_code failed, std::size_t) {
                                  if (failed) return self->Close();
                                  self->ReadMore();
                              });
            return;
        }
        ReadMore();
    }

    void Dispatch() {
        phase_ = Phase::Handling;
        Disarm();
        auto& message = parser_->get();
        keepAlive_ = message.keep_alive();
        const beast::string_view realIp = message["X-Real-IP"];
        HttpRequest request{std::string(message.method_string()), std::string(message.target()),
                            std::move(message.body()), std::string(message[wire::header::authorization]),
                            std::string(message[wire::header::idempotency_key]),
                            state_.limits.ClientAddress(peer_, {realIp.data(), realIp.size()}),
                            std::string(message[http::field::accept_encoding]),
                            std::string(message[http::field::if_none_match]),
                            std::string(message[wire::header::new_device_secret])};
        request.roundAttempt = std::string(message[wire::header::round_attempt]);
        if (state_.options.webSocket && beast::websocket::is_upgrade(message)) return Upgrade(std::move(request));
        if (!state_.workers) return Answer(Handle(request));
        asio::post(*state_.workers, [self = shared_from_this(), request = std::move(request)] {
            HttpReply reply = self->Handle(request);
            if (reply.pending) return self->Answer(std::move(reply));
            asio::post(self->socket_.get_executor(),
                       [self, reply = std::move(reply)]() mutable { self->Write(std::move(reply), false); });
        });
    }

    // A pending answer waits, and is made, where its handler ran: on a pool's thread when there
    // is a pool, so that the loop is never held by the work the answer waits for.
    void Answer(HttpReply reply) {
        if (!reply.pending) return Write(std::move(reply), false);
        {
            std::lock_guard lock(state_.pendingMutex);
            ++state_.pendingAnswers;
        }
        // Held through the call: `ready` may come before it returns.
        const std::shared_ptr<Pending<HttpReply>> waited = std::move(reply.pending);
        waited->whenReady([self = shared_from_this(), pending = waited]() mutable {
            State& state = self->state_;
            if (state.workers) {
                asio::dispatch(state.workers->get_executor(), [self, pending] {
                    asio::post(self->socket_.get_executor(),
                               [self, done = self->Finished(*pending)]() mutable { self->Write(std::move(done), false); });
                });
            } else {
                asio::post(self->socket_.get_executor(), [self, pending] { self->Write(self->Finished(*pending), false); });
            }
            // The loop holds the connection now; this thread lets go of it before the count says so.
            self.reset();
            pending.reset();
            {
                std::lock_guard lock(state.pendingMutex);
                --state.pendingAnswers;
            }
            state.pendingReady.notify_all();
        });
    }

    HttpReply Finished(Pending<HttpReply>& pending) {
        try {
            return pending.finish();
        } catch (const std::exception& error) {
            return {500, state_.errorBody(500, std::string("server failed: ") + error.what())};
        }
    }

    HttpReply Handle(const HttpRequest& request) {
        try {
            return state_.handler(request);
        } catch (const std::exception& error) {
            return {500, state_.errorBody(500, std::string("server failed: ") + error.what())};
        }
    }

    // The request's own answer, or the connection handed to a WebSocket that keeps it (and its
    // place in the limits) until it closes.
    void Upgrade(HttpRequest request) {
        request.webSocketProtocols = std::string(parser_->get()[http::field::sec_websocket_protocol]);
        if (!state_.workers) return Upgraded(Decide(request));
        asio::post(*state_.workers, [self = shared_from_this(), request = std::move(request)] {
            asio::post(self->socket_.get_executor(),
                       [self, answer = self->Decide(request)]() mutable { self->Upgraded(std::move(answer)); });
        });
    }

    std::variant<HttpReply, WebSocketAccept> Decide(const HttpRequest& request) {
        try {
            return state_.options.webSocket(request);
        } catch (const std::exception& error) {
            return HttpReply{500, state_.errorBody(500, std::string("server failed: ") + error.what())};
        }
    }

    void Upgraded(std::variant<HttpReply, WebSocketAccept> answer) {
        if (phase_ == Phase::Closed) return;
        if (auto* refused = std::get_if<HttpReply>(&answer)) return Write(std::move(*refused), true);
        phase_ = Phase::Upgraded;
        Disarm();
        timer_.cancel();
        state_.budget.Give(std::exchange(charged_, 0));
        // What came after the request is dropped: a client sends no frame before the answer.
        buffer_ = beast::flat_buffer();
        answer_ = std::string();
        upgraded_ = StartWebSocket(std::move(socket_), parser_->release(), std::move(std::get<WebSocketAccept>(answer)),
                                   WebSocketLimits{}, shared_from_this());
        parser_.reset();
    }

    void Refuse(int status, const std::string& message) {
        refused_ = true;
        Write({status, state_.errorBody(status, message)}, true);
    }

    void Write(HttpReply reply, bool closeAfter) {
        if (phase_ == Phase::Closed) return;
        if (phase_ == Phase::Waiting) started_ = Clock::now();
        phase_ = Phase::Writing;
        keepAfterWrite_ = keepAlive_ && !closeAfter && !state_.stopping;
        status_ = reply.status;
        answer_.clear();
        AppendHead(answer_, reply, keepAfterWrite_);
        answer_ += reply.body;
        file_ = std::move(reply.file);
        fileSent_ = 0;
        // Most answers fit the socket's buffer and go at once, without a trip through the loop.
        beast::error_code error;
        const std::size_t sent = socket_.write_some(asio::buffer(answer_), error);
        if (error == asio::error::would_block || error == asio::error::try_again) error = {};
        if (error) return Written(error);
        if (sent == answer_.size()) return SendFile();
        // A client that does not read its answer is let go on a fixed deadline, whatever the size.
        Arm(state_.options.answerTimeout);
        asio::async_write(socket_, asio::buffer(answer_.data() + sent, answer_.size() - sent),
                          [self = shared_from_this()](beast::error_code failed, std::size_t) {
                              if (self->phase_ == Phase::Closed) return;
                              if (failed) return self->Written(failed);
                              self->SendFile();
                          });
    }

    // The file body after the head, as fast as the socket takes it.
    void SendFile() {
        while (file_ && fileSent_ < file_->size()) {
            auto offset = static_cast<off_t>(fileSent_);
            const ssize_t sent = ::sendfile(socket_.native_handle(), file_->fd(), &offset,
                                            static_cast<std::size_t>(file_->size() - fileSent_));
            if (sent > 0) {
                fileSent_ += static_cast<std::uint64_t>(sent);
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (deadline_ == Clock::time_point::max()) Arm(state_.options.answerTimeout);
                socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](beast::error_code failed) {
                    if (self->phase_ == Phase::Closed) return;
                    if (failed) return self->Written(failed);
                    self->SendFile();
                });
                return;
            }
            // The file shrank or cannot be read: the length sent can no longer be kept to.
            return Written(sent < 0 ? beast::error_code(errno, beast::system_category()) : asio::error::eof);
        }
        file_.reset();
        Written({});
    }

    void Written(beast::error_code error) {
        if (state_.options.onAnswered) state_.options.onAnswered(status_, Clock::now() - started_);
        if (error) return Close();
        if (keepAfterWrite_) {
            if (buffer_.size() == 0) return NewRequest();
            // Requests sent ahead are answered one a turn of the loop: no connection keeps the
            // thread to itself, and the stack stays flat.
            return asio::post(socket_.get_executor(), [self = shared_from_this()] {
                if (self->phase_ != Phase::Closed) self->NewRequest();
            });
        }
        beast::error_code unknown;
        if (refused_ || socket_.available(unknown) > 0) return Linger();
        socket_.shutdown(tcp::socket::shutdown_send, unknown);
        Close();
    }

    // Closing with bytes unread resets the connection, which can lose the answer just sent (a
    // refused body may still be arriving), so the rest is read and dropped first.
    void Linger() {
        phase_ = Phase::Lingering;
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        Arm(std::min<std::chrono::milliseconds>(state_.options.requestTimeout, std::chrono::seconds(2)));
        Drain();
    }

    void Drain() {
        buffer_.clear();
        socket_.async_read_some(buffer_.prepare(kChunk), [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error || self->phase_ == Phase::Closed) return self->Close();
            self->Drain();
        });
    }

    // A deadline moves with every request, but the timer is set again only when it would go
    // off too late: a wait never runs past `tick_`, the shortest timeout, from when it was set,
    // so a later deadline is met by waiting once more when it goes off. A round then costs no
    // change to the loop's timers.
    void Arm(std::chrono::milliseconds after) {
        deadline_ = Clock::now() + after;
        if (!timerSet_ || timer_.expiry() > deadline_) Wait();
    }

    void Disarm() { deadline_ = Clock::time_point::max(); }

    void Wait() {
        const unsigned round = ++timerRound_;
        timerSet_ = true;
        const Clock::time_point now = Clock::now();
        timer_.expires_at(std::min(deadline_, now + tick_));
        timer_.async_wait([self = shared_from_this(), round](beast::error_code error) {
            if (round != self->timerRound_) return;
            self->timerSet_ = false;
            if (error || self->phase_ == Phase::Closed) return;
            if (Clock::now() >= self->deadline_) return self->Close();
            self->Wait();
        });
    }

    void Close() {
        if (phase_ == Phase::Closed) return;
        phase_ = Phase::Closed;
        Disarm();
        timer_.cancel();
        beast::error_code ignored;
        socket_.close(ignored);
    }

    State& state_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string answer_;  // head and body of the answer being sent
    std::shared_ptr<const FileBody> file_;  // the body of the answer being sent, when a file's
    std::uint64_t fileSent_ = 0;
    const std::chrono::milliseconds tick_;
    Phase phase_ = Phase::Waiting;
    bool keepAlive_ = false;
    bool keepAfterWrite_ = false;
    bool continueSent_ = false;
    bool refused_ = false;
    bool timerSet_ = false;
    int status_ = 0;
    Clock::time_point started_ = Clock::now();
    Clock::time_point deadline_ = Clock::time_point::max();
    unsigned timerRound_ = 0;
    const asio::ip::address peer_;
    std::size_t charged_ = 0;  // bytes of the request taken from the budget
    std::weak_ptr<WebSocketPeer> upgraded_;
};

FileBody::~FileBody() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t DefaultIoThreads() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 4;
    return static_cast<std::size_t>(std::clamp(usable, 1, 32));
}

void HttpServer::State::Accept() {
    // Connections are dealt to the loops in turn.
    Loop& loop = *loops[nextLoop];
    nextLoop = (nextLoop + 1) % loops.size();
    acceptor->async_accept(loop.io, accepted, [this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || stopping) return;
        if (error) {
            // Out of file descriptors, most likely: try again once some are let go.
            acceptRetry->expires_after(std::chrono::milliseconds(50));
            acceptRetry->async_wait([this](beast::error_code cancelled) {
                if (!cancelled) Accept();
            });
            return;
        }
        // A connection refused is closed as it goes, without a word: refusing costs no more
        // than accepting.
        if (limits.TryOpen(accepted.address())) {
            beast::error_code ignored;
            // Without it every kept-alive answer waits for the client's delayed ACK.
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<Connection>(std::move(socket), *this, accepted.address())->Start();
        } else {
            refusedConnections.fetch_add(1, std::memory_order_relaxed);
        }
        Accept();
    });
}

HttpServer::HttpServer(HttpOptions options, HttpHandler handler, HttpErrorBody errorBody) {
    if (options.ioThreads == 0) throw std::invalid_argument("the HTTP server needs an I/O thread");
    state_ = std::make_unique<State>(std::move(options), std::move(handler), std::move(errorBody));
}

HttpServer::~HttpServer() { Stop(); }

int HttpServer::Start() {
    State& s = *state_;
    if (s.started) throw std::runtime_error("the HTTP server was started before; make a new one");
    const std::string where = s.options.host + ":" + std::to_string(s.options.port);
    beast::error_code error;
    const asio::ip::address address = asio::ip::make_address(s.options.host, error);
    if (error) throw std::runtime_error("cannot listen on " + where + ": not an IP address");
    const tcp::endpoint endpoint(address, static_cast<std::uint16_t>(s.options.port));
    tcp::acceptor& acceptor = *s.acceptor;
    acceptor.open(endpoint.protocol(), error);
    // Not SO_REUSEPORT, which would let a second server share a taken port.
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        beast::error_code ignored;
        acceptor.close(ignored);
        // Below 1024 a port is root's, or a program's given CAP_NET_BIND_SERVICE.
        const bool privileged = error == asio::error::access_denied && s.options.port > 0 && s.options.port < 1024;
        throw std::runtime_error("cannot listen on " + where + ": " + error.message() +
                                 (privileged ? "; ports below 1024 need root, pick one from 1024 up"
                                             : "; pick another port, or stop what uses it"));
    }
    const int port = acceptor.local_endpoint().port();
    if (s.options.handlerThreads > 0) s.workers.emplace(s.options.handlerThreads);
    s.Accept();
    for (State::Loop* loop : s.AllLoops()) {
        loop->work.emplace(loop->io.get_executor());
        loop->thread = std::thread([&io = loop->io] { io.run(); });
    }
    s.running = true;
    s.started = true;
    return port;
}

void HttpServer::Stop() {
    State& s = *state_;
    if (!s.running) return;
    s.running = false;
    s.stopping = true;
    asio::post(s.acceptor->get_executor(), [&s] {
        beast::error_code ignored;
        s.acceptor->close(ignored);
        s.acceptRetry->cancel();
    });
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(s.mutex);
        for (const auto& [raw, weak] : s.connections) {
            if (auto connection = weak.lock()) open.push_back(std::move(connection));
        }
    }
    for (const auto& connection : open) connection->Shutdown();
    open.clear();  // a connection's last owner unlists it, under the lock
    {
        std::unique_lock lock(s.mutex);
        s.closed.wait_for(lock, s.options.stopTimeout, [&s] { return s.connections.empty(); });
    }
    // Handlers still running finish; the connections still open are freed with the queues of
    // the loops, when the server is destroyed.
    if (s.workers) s.workers->join();
    for (State::Loop* loop : s.AllLoops()) {
        loop->work.reset();
        loop->io.stop();
    }
    for (State::Loop* loop : s.AllLoops()) loop->thread.join();
    std::unique_lock lock(s.pendingMutex);
    s.pendingReady.wait(lock, [&s] { return s.pendingAnswers == 0; });
}

std::size_t HttpServer::openConnections() const {
    std::lock_guard lock(state_->mutex);
    return state_->connections.size();
}

std::uint64_t HttpServer::refusedConnections() const { return state_->refusedConnections.load(std::memory_order_relaxed); }
std::size_t HttpServer::bufferedBytes() const { return state_->budget.held(); }
std::uint64_t HttpServer::bufferRefusals() const { return state_->budget.refusals(); }

}  // namespace server
