// The one gateway between the table and the game server. Send writes a request as JSON,
// posts it to the configured address and, when the exchange completes, reads the answer's
// cmd, decodes the answer into the class that cmd names and calls the callback with it,
// once. A failed or undecodable exchange never calls the answer's callback; it tells the
// failure's callback, when one is given, what went wrong, at once. A round is never sent
// twice, not even by the HTTP client on a connection that died. The log shows, in order: the
// request, the final state, the status code and the answer text.
//
// Who the player is travels beside the body, never logged: the session the server gave this
// device ("Authorization: Bearer"), else the device's secret ("Authorization: Device"), from
// which the server makes a session and sends it back in a "Session-Token" header. A request
// refused with 401 on a session that ran out is sent once more with the secret (a round under
// its same key), which the server refused before booking anything; nothing else is retried here
// (the table asks for a lost round again itself, under the round's key). A
// login gives the server the device's new secret when one waits ("New-Device-Secret", proven
// with the old), which the device keeps once the server has taken it. A server that knows
// nothing of these headers plays as before.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/MonoSingleton.h"
#include "platform/HttpRequest.h"
#include "platform/Uri.h"
#include "protocol/BaseRequest.h"
#include "protocol/BaseResponse.h"
#include "protocol/HttpSender.h"
#include "protocol/WireNames.h"

class NetworkManager : public MonoSingleton<NetworkManager> {
public:
    enum eServerType : std::int32_t {
        Local = 0,
        Aamazon = 1,
    };

    // Takes the decoded answer: a BaseResponse subclass chosen by the answer's cmd.
    using ResponseCallback = std::function<void(std::unique_ptr<BaseResponse>)>;
    // How an exchange failed: no answer came (refused, unreachable, cut off), none came from a
    // server whose certificate was not trusted, or one came that is no answer of the game.
    enum class Failure { NotReached, Untrusted, Unreadable };
    using FailureCallback = std::function<void(Failure)>;

    // Carries a key of its own on every round request, and on no other.
    static constexpr const char* kRoundKeyHeader = wire::header::idempotency_key;

    // Settings of the scene object: complete addresses, posted to as they are.
    std::string local_url;
    std::string amazon_url;
    eServerType server_type = Local;

    [[nodiscard]] std::string GetURL() const;
    // None when GetURL() is not an absolute URI.
    [[nodiscard]] std::optional<platform::Uri> GetURI() const;
    static void Log(std::string_view text);

    // False, with nothing logged or sent but one error line, when the address is not a valid
    // absolute URI or no HTTP client is set; the answer arrives later on the main thread.
    // roundKey: a round asked for again goes under its first key, its try (2, 3, ...) said in
    // a Round-Attempt header; empty, a round gets a new one.
    bool Send(const BaseRequest& baseRequest, ResponseCallback cbResponse, FailureCallback cbFailed = {},
              std::string roundKey = {}, int attempt = 1);

    void SetHttpSender(HttpSender* sender) { sender_ = sender; }

    // The session the server last gave, and the player it is for; empty when none.
    [[nodiscard]] const std::string& sessionToken() const { return session_.token; }

private:
    struct Session {
        std::string playerId;
        std::string token;
    };
    // `login`: a login, which gives the server the device's new secret when one waits.
    bool Post(std::string json, std::string roundKey, int attempt, bool withSession, bool login,
              ResponseCallback cbResponse, FailureCallback cbFailed);
    void OnResponse(const platform::HttpRequest& request, const platform::HttpResponse* response,
                    const ResponseCallback& cbResponse, const FailureCallback& cbFailed);
    // Takes a session the answer carries.
    void KeepSession(const platform::HttpResponse& response);

    HttpSender* sender_ = nullptr;
    Session session_;
};
