#include "server/WebSocketSession.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <deque>
#include <optional>
#include <utility>

namespace server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Everything runs on the socket's own event loop; Send, Post and Close hop onto it.
class Session final : public WebSocketPeer, public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, const WebSocketLimits& limits, std::shared_ptr<void> keepAlive)
        : ws_(std::move(socket)), limits_(limits), keepAlive_(std::move(keepAlive)), buffer_(limits.maxMessageBytes) {}

    void Start(http::request<http::string_body> request, WebSocketAccept accept) {
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(5);
        timeout.idle_timeout = limits_.pingAfter * 2;  // a ping goes out at half of it
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.set_option(websocket::stream_base::decorator([protocol = accept.protocol](websocket::response_type& answer) {
            answer.set(http::field::server, "sicbo-server");
            if (!protocol.empty()) answer.set(http::field::sec_websocket_protocol, protocol);
        }));
        ws_.read_message_max(limits_.maxMessageBytes);
        // A message goes out as one unmasked frame in one write: fragments of the write buffer's
        // size would each wait for the write before to complete, behind every other socket of
        // the loop. The buffer then serves only control frames.
        ws_.auto_fragment(false);
        ws_.write_buffer_bytes(512);
        open_ = std::move(accept.open);
        request_ = std::move(request);
        ws_.async_accept(request_, [self = shared_from_this()](beast::error_code error) { self->Accepted(error); });
    }

    // On the socket's own thread at once, else after what was posted to it before.
    void Send(std::shared_ptr<const std::string> text) override { Send(std::move(text), {}, nullptr); }

    void Send(std::shared_ptr<const std::string> before, std::string own,
              std::shared_ptr<const std::string> after) override {
        asio::dispatch(ws_.get_executor(), [self = shared_from_this(),
                                            frame = Frame{std::move(before), std::move(own), std::move(after)}]() mutable {
            self->Queue(std::move(frame));
        });
    }

    [[nodiscard]] asio::any_io_executor executor() override { return ws_.get_executor(); }

    void Post(std::function<void()> work) override {
        asio::post(ws_.get_executor(), [self = shared_from_this(), work = std::move(work)] {
            if (!self->ended_) work();
        });
    }

    void Close() override {
        asio::post(ws_.get_executor(), [self = shared_from_this()] { self->StartClose(websocket::close_code::going_away); });
    }

private:
    void Accepted(beast::error_code error) {
        request_ = {};
        if (error) return End();
        listener_ = open_(shared_from_this());
        open_ = nullptr;
        Read();
    }

    void Read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->End();
            if (!self->ws_.got_text()) return self->StartClose(websocket::close_code::policy_error);
            std::string text = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            if (self->listener_) self->listener_->OnText(std::move(text));
            if (!self->ended_) self->Read();
        });
    }

    // The parts of one frame; the shared ones are not copied.
    struct Frame {
        std::shared_ptr<const std::string> before;
        std::string own;
        std::shared_ptr<const std::string> after;
    };

    static asio::const_buffer Bytes(const std::shared_ptr<const std::string>& part) {
        return part ? asio::buffer(*part) : asio::const_buffer();
    }

    void Queue(Frame frame) {
        if (ended_ || closing_) return;
        // A peer that does not read what it is sent is let go, not kept in memory.
        if (queue_.size() >= limits_.maxQueued) return StartClose(websocket::close_code::policy_error);
        queue_.push_back(std::move(frame));
        if (!writing_) WriteNext();
    }

    void WriteNext() {
        writing_ = true;
        const Frame& frame = queue_.front();
        const std::array<asio::const_buffer, 3> parts{Bytes(frame.before), asio::buffer(frame.own), Bytes(frame.after)};
        ws_.async_write(parts, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->writing_ = false;
            if (error) return self->End();
            if (!self->queue_.empty()) self->queue_.pop_front();
            if (self->closeCode_) return self->SendClose();
            if (!self->queue_.empty()) self->WriteNext();
        });
    }

    // Once the write under way is out: a close frame goes after it, never beside it.
    void StartClose(websocket::close_code code) {
        if (ended_ || closing_) return;
        closing_ = true;
        closeCode_ = code;
        DropWaiting();
        if (!writing_) SendClose();
    }

    void SendClose() {
        const websocket::close_reason reason(*closeCode_);
        closeCode_.reset();
        // The read under way ends once the peer answers, or the handshake's time runs out.
        ws_.async_close(reason, [self = shared_from_this()](beast::error_code error) {
            if (error) self->End();
        });
    }

    void End() {
        if (ended_) return;
        ended_ = true;
        DropWaiting();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).close(ignored);
        if (listener_) listener_->OnClosed();
        listener_.reset();
        open_ = nullptr;
        keepAlive_.reset();
    }

    // The frame being written stays until its write ends.
    void DropWaiting() {
        if (writing_ && !queue_.empty()) {
            queue_.erase(queue_.begin() + 1, queue_.end());
        } else {
            queue_.clear();
        }
    }

    websocket::stream<tcp::socket> ws_;
    const WebSocketLimits limits_;
    std::shared_ptr<void> keepAlive_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;  // until the handshake is answered
    std::function<std::shared_ptr<WebSocketListener>(std::shared_ptr<WebSocketPeer>)> open_;
    std::shared_ptr<WebSocketListener> listener_;
    std::deque<Frame> queue_;  // the front is being written
    std::optional<websocket::close_code> closeCode_;
    bool writing_ = false;
    bool closing_ = false;
    bool ended_ = false;
};

}  // namespace

std::weak_ptr<WebSocketPeer> StartWebSocket(tcp::socket socket, http::request<http::string_body> request,
                                            WebSocketAccept accept, const WebSocketLimits& limits,
                                            std::shared_ptr<void> keepAlive) {
    auto session = std::make_shared<Session>(std::move(socket), limits, std::move(keepAlive));
    session->Start(std::move(request), std::move(accept));
    return session;
}

}  // namespace server
