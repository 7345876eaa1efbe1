// The page's live socket: the browser's WebSocket. A browser cannot set headers on it, so the
// player's session goes as one of the protocols it offers, beside the table's own.
#include "platform/LiveSocket.h"

#include <emscripten/websocket.h>

#include <string_view>

#include "engine/Engine.h"
#include "protocol/WireNames.h"

namespace platform {

namespace {

// Wraps one browser WebSocket and reports through the handlers given to Open. Texts sent before
// the connection stands wait in pending_ and go out in order once it opens. An error and a close
// both end in Closed, which tells the handler once. The callbacks carry a raw pointer to this
// object, so it must live until its destructor deletes the socket.
class BrowserLiveSocket final : public LiveSocket {
public:
    explicit BrowserLiveSocket(engine::Engine& engine) : engine_(engine) {}

    ~BrowserLiveSocket() override {
        // Zero means that no socket was asked for, a negative value that creating one failed;
        // neither leaves anything to close. Code 1000 is WebSocket's normal closure.
        if (socket_ > 0) {
            emscripten_websocket_close(socket_, 1000, "");
            emscripten_websocket_delete(socket_);
        }
    }

    void Open(const std::string& url, const std::vector<HttpHeader>& headers, Handlers handlers) override {
        // Stored before the socket is created, because the failure path below already reports
        // through handlers_.closed.
        handlers_ = std::move(handlers);
        std::string protocols = wire::live::protocol;
        const std::string bearer = std::string(wire::scheme::bearer) + " ";
        for (const HttpHeader& header : headers) {
            if (header.name == wire::header::authorization && header.value.starts_with(bearer)) {
                protocols += ",";
                protocols += wire::live::session_protocol_prefix;
                // The prefix compared above includes the space, so what is left is the session
                // alone. It joins the list as a further protocol, separated by a comma.
                protocols += header.value.substr(bearer.size());
            }
        }
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        attributes.url = url.c_str();
        attributes.protocols = protocols.c_str();
        attributes.createOnMainThread = EM_TRUE;
        socket_ = emscripten_websocket_new(&attributes);
        if (socket_ <= 0) {
            Closed("the browser did not open the live table's socket");
            return;
        }
        // The browser delivers socket events from its event loop, so none can arrive between the
        // creation above and these registrations.
        emscripten_websocket_set_onopen_callback(socket_, this, &OnOpen);
        emscripten_websocket_set_onmessage_callback(socket_, this, &OnMessage);
        emscripten_websocket_set_onerror_callback(socket_, this, &OnError);
        emscripten_websocket_set_onclose_callback(socket_, this, &OnClose);
    }

    void Send(std::string text) override {
        if (!open_) {
            pending_.push_back(std::move(text));
            return;
        }
        emscripten_websocket_send_utf8_text(socket_, text.c_str());
    }

private:
    static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* data) {
        auto* self = static_cast<BrowserLiveSocket*>(data);
        self->open_ = true;
        // The waiting texts go out before the opened handler runs, so anything the handler sends
        // follows them. With open_ already set, its texts go straight to the socket.
        for (const std::string& text : self->pending_) emscripten_websocket_send_utf8_text(self->socket_, text.c_str());
        self->pending_.clear();
        if (self->handlers_.opened) self->handlers_.opened();
        return EM_TRUE;
    }
    static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* event, void* data) {
        auto* self = static_cast<BrowserLiveSocket*>(data);
        if (!event->isText || self->handlers_.message == nullptr) return EM_TRUE;
        // A text message's bytes end with a NUL the count includes.
        std::string_view text(reinterpret_cast<const char*>(event->data), event->numBytes);
        // For the message "ok" the count is 3 and the view shrinks to 2 characters.
        if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
        self->handlers_.message(std::string(text));
        return EM_TRUE;
    }
    static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* data) {
        static_cast<BrowserLiveSocket*>(data)->Closed("the live table's socket failed");
        return EM_TRUE;
    }
    static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* event, void* data) {
        static_cast<BrowserLiveSocket*>(data)->Closed("the live table's socket closed (" +
                                                      std::to_string(event->code) + ")");
        return EM_TRUE;
    }

    // A browser follows a failed connection's error event with a close event. closedTold_ lets the
    // first reason through and drops the later one, and it is set before the handler runs, so a
    // repeated call from inside the handler is dropped too.
    void Closed(const std::string& why) {
        open_ = false;
        if (closedTold_) return;
        closedTold_ = true;
        if (handlers_.closed) handlers_.closed(why);
    }

    [[maybe_unused]] engine::Engine& engine_;
    EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
    Handlers handlers_;
    std::vector<std::string> pending_;
    bool open_ = false;
    bool closedTold_ = false;
};

}  // namespace

std::unique_ptr<LiveSocket> MakeLiveSocket(engine::Engine& engine, const std::string&) {
    return std::make_unique<BrowserLiveSocket>(engine);
}

}  // namespace platform
