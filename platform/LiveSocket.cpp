/*
 * Carries a WebSocket, plain or over TLS, on one background thread running its own io_context.
 * Open reads the address on the caller's thread, starts the background one and posts the first
 * step to it; name lookup, TCP connection, TLS where asked for and the WebSocket handshake follow,
 * each begun by the handler of the one before. Then a chain of reads and a chain of writes run
 * side by side over the same stream. A socket is opened once: assigning a second thread over a
 * running one would end the program.
 */
#include "platform/LiveSocket.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include "engine/Engine.h"
#include "platform/Uri.h"

namespace platform {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// The socket's state lives on its thread; the main thread only posts to it. What the thread
// learns goes back through the engine, and is dropped once the socket is gone.
class DesktopLiveSocket final : public LiveSocket {
public:
    DesktopLiveSocket(engine::Engine& engine, std::string caFile) : engine_(engine), caFile_(std::move(caFile)) {}

    // The flag goes down first, so work already handed to the engine finds it false and calls no
    // handler. Stopping io_ makes run return without waiting for pending operations, and the join
    // comes before the members they use are destroyed.
    ~DesktopLiveSocket() override {
        alive_->store(false);
        work_.reset();
        io_.stop();  // what is left open closes with the stream
        if (thread_.joinable()) thread_.join();
    }

    // The fields are filled before the thread starts, which lets it read them without a lock. A
    // bad address starts no thread and is reported through the engine like any later failure.
    void Open(const std::string& url, const std::vector<HttpHeader>& headers, Handlers handlers) override {
        handlers_ = std::move(handlers);
        std::optional<Uri> uri = Uri::Parse(url);
        if (!uri || (uri->scheme() != "ws" && uri->scheme() != "wss")) {
            ToMain([this, url] { Closed("not a WebSocket address: " + url); });
            return;
        }
        tls_ = uri->scheme() == "wss";
        host_ = uri->host();
        port_ = std::to_string(uri->port().value_or(tls_ ? 443 : 80));
        target_ = TargetOf(url);
        headers_ = headers;
        thread_ = std::thread([this] { io_.run(); });
        asio::post(io_, [this] { Connect(); });
    }

    // A text alone in the queue means no write is under way, so it starts one; otherwise the
    // running chain gets to it. Three texts sent quickly on an open socket make sizes 1, 2 and 3
    // and start one write.
    void Send(std::string text) override {
        asio::post(io_, [this, text = std::move(text)]() mutable {
            if (failed_) return;
            outbox_.push_back(std::move(text));
            if (open_ && outbox_.size() == 1) WriteNext();
        });
    }

private:
    // The path and query of an absolute URL.
    static std::string TargetOf(const std::string& url) {
        // The search starts 3 characters on, past the mark's own two slashes, so the first slash
        // found ends the host. An address that stops at the host gives "/".
        const std::size_t scheme = url.find("://");
        const std::size_t path = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
        return path == std::string::npos ? "/" : url.substr(path);
    }

    template <class Work>
    void ToMain(Work work) {
        // The copy of alive_ keeps the flag in being after the socket is gone. It is tested when
        // the work runs, on the thread that destroys the socket, so the socket cannot vanish
        // between test and call.
        engine_.RunOnMainThread([alive = alive_, work = std::move(work)]() mutable {
            if (alive->load()) work();
        });
    }

    // A lost connection can fail both the read and the write; the first reason reaches the handler
    // and the second stops here.
    void Closed(const std::string& why) {
        if (closedTold_) return;
        closedTold_ = true;
        if (handlers_.closed) handlers_.closed(why);
    }

    void Fail(const std::string& what, const beast::error_code& error) {
        open_ = false;
        failed_ = true;
        outbox_.clear();
        const std::string why = what + ": " + error.message();
        ToMain([this, why] { Closed(why); });
    }

    template <class Stream>
    void Decorate(Stream& stream) {
        // The decorator runs while the opening request is built, so it has to be set before
        // async_handshake. Of two headers named alike, set keeps the last.
        stream.set_option(websocket::stream_base::decorator([headers = headers_](websocket::request_type& request) {
            for (const HttpHeader& header : headers) request.set(header.name, header.value);
        }));
        stream.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    }

    void Connect() {
        // An exception leaving a handler would come out of run and end the program; a CA file that
        // cannot be loaded throws one.
        try {
            if (tls_) {
                tlsContext_ = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
                tlsContext_->set_verify_mode(asio::ssl::verify_peer);
                if (caFile_.empty()) {
                    tlsContext_->set_default_verify_paths();
                } else {
                    tlsContext_->load_verify_file(caFile_);
                }
                stream_.emplace<TlsStream>(io_, *tlsContext_);
            } else {
                stream_.emplace<PlainStream>(io_);
            }
        } catch (const std::exception& error) {
            const std::string why = std::string("cannot set up TLS: ") + error.what();
            ToMain([this, why] { Closed(why); });
            return;
        }
        resolver_.async_resolve(host_, port_, [this](beast::error_code error, tcp::resolver::results_type found) {
            if (error) return Fail("cannot find " + host_, error);
            std::visit([&](auto& stream) { Connect(stream, found); }, stream_);
        });
    }

    void Connect(std::monostate&, const tcp::resolver::results_type&) {}

    void Connect(PlainStream& stream, const tcp::resolver::results_type& found) {
        beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(15));
        beast::get_lowest_layer(stream).async_connect(found, [this, &stream](beast::error_code error, auto) {
            if (error) return Fail("cannot connect to " + host_, error);
            // The WebSocket layer has its own timeouts from here, and the TCP stream's must not
            // run beside them.
            beast::get_lowest_layer(stream).expires_never();
            Handshake(stream);
        });
    }

    void Connect(TlsStream& stream, const tcp::resolver::results_type& found) {
        // One span of 15 seconds covers both the TCP connection and the TLS handshake, as it is
        // lifted only after the latter.
        beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(15));
        beast::get_lowest_layer(stream).async_connect(found, [this, &stream](beast::error_code error, auto) {
            if (error) return Fail("cannot connect to " + host_, error);
            // Both names must be set before the handshake: one goes out in its first message, and
            // without SSL_set1_host a trusted certificate made out to another host would pass.
            SSL* ssl = stream.next_layer().native_handle();
            // The server's name, both to pick its certificate and to check it.
            if (!SSL_set_tlsext_host_name(ssl, host_.c_str()) || !SSL_set1_host(ssl, host_.c_str())) {
                return Fail("cannot name " + host_ + " for TLS",
                            beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
            }
            stream.next_layer().async_handshake(asio::ssl::stream_base::client, [this, &stream](beast::error_code tls) {
                if (tls) return Fail("TLS with " + host_ + " failed", tls);
                beast::get_lowest_layer(stream).expires_never();
                Handshake(stream);
            });
        });
    }

    template <class Stream>
    void Handshake(Stream& stream) {
        Decorate(stream);
        stream.async_handshake(host_ + ":" + port_, target_, [this, &stream](beast::error_code error) {
            if (error) return Fail("the server did not take the live table's socket", error);
            // The news of opening is handed over before the first read starts, so no message goes
            // ahead of it. Send started no write for texts queued until now, hence the WriteNext
            // at the end.
            open_ = true;
            ToMain([this] {
                if (handlers_.opened) handlers_.opened();
            });
            Read(stream);
            if (!outbox_.empty()) WriteNext();
        });
    }

    template <class Stream>
    void Read(Stream& stream) {
        stream.async_read(inbox_, [this, &stream](beast::error_code error, std::size_t) {
            if (error) return Fail("the live table's socket closed", error);
            std::string text = beast::buffers_to_string(inbox_.data());
            // async_read appends to the buffer, so an unconsumed message would turn up again at
            // the front of the next.
            inbox_.consume(inbox_.size());
            ToMain([this, text = std::move(text)]() mutable {
                if (handlers_.message) handlers_.message(std::move(text));
            });
            Read(stream);
        });
    }

    // Call with a text in the queue and no write running, as Beast allows one write at a time on a
    // stream. The handler goes on until the queue is empty; the next Send then starts the chain
    // again.
    void WriteNext() {
        std::visit(
            [this](auto& stream) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(stream)>, std::monostate>) {
                    stream.text(true);
                    // asio::buffer copies nothing but points at the deque's front; a push_back by
                    // Send leaves that reference valid.
                    stream.async_write(asio::buffer(outbox_.front()), [this](beast::error_code error, std::size_t) {
                        if (error) return Fail("the live table's socket closed", error);
                        outbox_.pop_front();
                        if (!outbox_.empty()) WriteNext();
                    });
                }
            },
            stream_);
    }

    engine::Engine& engine_;
    const std::string caFile_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    Handlers handlers_;  // main thread
    bool closedTold_ = false;

    // The socket's thread from here on.
    asio::io_context io_;
    // Keeps run from returning while there is nothing to do, such as before Open's post arrives.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{asio::make_work_guard(io_)};
    tcp::resolver resolver_{io_};
    std::unique_ptr<asio::ssl::context> tlsContext_;
    std::variant<std::monostate, PlainStream, TlsStream> stream_;
    beast::flat_buffer inbox_;
    std::deque<std::string> outbox_;
    bool open_ = false;
    bool failed_ = false;
    bool tls_ = false;
    std::string host_;
    std::string port_;
    std::string target_;
    std::vector<HttpHeader> headers_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<LiveSocket> MakeLiveSocket(engine::Engine& engine, const std::string& caFile) {
    return std::make_unique<DesktopLiveSocket>(engine, caFile);
}

}  // namespace platform
