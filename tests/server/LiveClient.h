// A player's WebSocket at a live table, as a test drives it: Boost.Beast's client, blocking,
// each read bounded in time. A refused upgrade keeps the HTTP status and body it got.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <rapidjson/document.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "protocol/WireNames.h"

namespace server_test {

using Stakes = std::array<std::int64_t, 52>;

// A seat's fate is settled in the constructor: either open() is true and ws_ can carry messages,
// or open() is false and status() and body() tell how the upgrade was refused. Next, Bet, Clear
// and Send are for an open seat. All calls block on the caller's thread; io_ is never run, because
// only synchronous operations are used.
class LiveClient {
public:
    LiveClient(int port, const std::string& userId, const std::string& authorization = {},
               const std::string& query = {}, const std::string& protocols = {})
        : ws_(io_) {
        namespace beast = boost::beast;
        namespace websocket = beast::websocket;
        // The TCP socket under the WebSocket is connected and set up first, since the handshake
        // travels over it. A failed connect throws out of the constructor, unlike a refused
        // upgrade.
        auto& socket = ws_.next_layer();
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
        // Every read of the test ends within 10 s, answered or not.
        const timeval wait{10, 0};
        ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // Called while handshake() builds its request, still inside this constructor, so the
        // arguments captured by reference are alive. An empty argument leaves its header out
        // altogether, which is how a test sends no credential.
        ws_.set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
            if (!authorization.empty()) request.set(beast::http::field::authorization, authorization);
            if (!protocols.empty()) request.set(beast::http::field::sec_websocket_protocol, protocols);
        }));
        websocket::response_type answer;
        beast::error_code error;
        // `query` is appended as it stands, so it must start with '&' and be percent-encoded
        // already: "&table=high" for hal gives /live?user_id=hal&table=high.
        const std::string target = "/live?user_id=" + userId + query;
        // Passing `error` turns a refusal into a value to branch on; the overload without it would
        // throw, and the status could not be asked for.
        ws_.handshake(answer, "127.0.0.1", target, error);
        open_ = !error;
        if (open_) {
            // A completed upgrade is a 101. The protocol header is the server's choice, empty when
            // it names none.
            status_ = answer.result_int();
            protocol_ = std::string(answer[beast::http::field::sec_websocket_protocol]);
            return;
        }
        // Beast keeps no answer it declined: the upgrade is asked again by hand to read it.
        boost::asio::ip::tcp::socket plain(io_);
        // A new connection, because the handshake has already used the first one.
        plain.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
        beast::http::request<beast::http::empty_body> request(beast::http::verb::get, target, 11);
        // The headers of a WebSocket upgrade, set by hand here, so that the server judges this
        // request as it did the first. The key can be a fixed text: the accept value computed from
        // it is not looked at.
        request.set(beast::http::field::host, "127.0.0.1");
        request.set(beast::http::field::connection, "Upgrade");
        request.set(beast::http::field::upgrade, "websocket");
        request.set(beast::http::field::sec_websocket_version, "13");
        request.set(beast::http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
        // The credentials have to be repeated too, or the refusal read could have another reason
        // than the first.
        if (!authorization.empty()) request.set(beast::http::field::authorization, authorization);
        if (!protocols.empty()) request.set(beast::http::field::sec_websocket_protocol, protocols);
        beast::http::write(plain, request, error);
        beast::flat_buffer buffer;
        beast::http::response<beast::http::string_body> refused;
        // `error` still holds the result of the write: a request that did not go out is not waited
        // on.
        if (!error) beast::http::read(plain, buffer, refused, error);
        // Status 0 stands for no readable HTTP answer, so it cannot be mistaken for a real
        // refusal.
        status_ = error ? 0 : refused.result_int();
        body_ = refused.body();
    }

    [[nodiscard]] bool open() const { return open_; }
    [[nodiscard]] int status() const { return status_; }  // of the upgrade's answer
    [[nodiscard]] const std::string& body() const { return body_; }
    [[nodiscard]] const std::string& protocol() const { return protocol_; }

    // The next message; throws when none comes within the read's time.
    rapidjson::Document Next() {
        // One read fills the buffer with one whole message, however many frames it came in; a
        // fresh buffer keeps messages apart.
        boost::beast::flat_buffer buffer;
        boost::beast::error_code error;
        ws_.read(buffer, error);
        if (error) throw std::runtime_error("no live message: " + error.message());
        rapidjson::Document document;
        const std::string text = boost::beast::buffers_to_string(buffer.data());
        document.Parse(text.c_str());
        if (document.HasParseError() || !document.IsObject()) throw std::runtime_error("not a JSON object: " + text);
        return document;
    }
    // The next message of `cmd`, skipping others.
    rapidjson::Document Next(const char* cmd) {
        // Messages passed over are gone: a later call cannot return them, so a test must ask for
        // messages in the order they arrive. The limit ends the search when other messages keep
        // coming.
        for (int skipped = 0; skipped < 50; ++skipped) {
            rapidjson::Document document = Next();
            // Relies on the message having a string under cmd; RapidJSON asserts on a missing
            // member.
            if (std::string(document[wire::key::cmd].GetString()) == cmd) return document;
        }
        throw std::runtime_error(std::string("no ") + cmd + " among 50 messages");
    }

    // No error code is passed, so a failed write throws.
    void Send(const std::string& text) { ws_.write(boost::asio::buffer(text)); }
    // Sends all 52 amounts, zeros included, since a bet type is known only by its place: 5000 on
    // type 0 becomes [5000,0,0,...]. The answer is not awaited; the caller reads it with Next.
    void Bet(std::int64_t round, const Stakes& stakes) {
        std::string text = "{\"cmd\":\"live_bet\",\"round\":" + std::to_string(round) + ",\"stakes\":[";
        for (std::size_t type = 0; type < stakes.size(); ++type) {
            if (type > 0) text += ',';
            text += std::to_string(stakes[type]);
        }
        Send(text + "]}");
    }
    void Clear(std::int64_t round) { Send("{\"cmd\":\"live_clear\",\"round\":" + std::to_string(round) + "}"); }
    void Close() {
        boost::beast::error_code ignored;
        // The error is dropped because the server may already have gone.
        ws_.close(boost::beast::websocket::close_code::normal, ignored);
    }

private:
    // Declared before ws_, which is built on it and must be destroyed first.
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
    bool open_ = false;
    int status_ = 0;
    std::string body_;
    std::string protocol_;
};

// Places missing from a short array stay 0 and entries past the 52nd are ignored, so a wrong
// length shows only as different stakes.
inline Stakes StakesOf(const rapidjson::Value& array) {
    Stakes stakes{};
    for (rapidjson::SizeType type = 0; type < array.Size() && type < stakes.size(); ++type) stakes[type] = array[type].GetInt64();
    return stakes;
}

inline std::int64_t Sum(const Stakes& stakes) {
    std::int64_t sum = 0;
    for (const std::int64_t amount : stakes) sum += amount;
    return sum;
}

}  // namespace server_test
