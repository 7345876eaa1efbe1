/*
 * Carries requests to the game server and its answers back to callbacks. Send checks the address,
 * writes the JSON and settles the round's key; Post chooses the credentials, builds the request
 * and hands it to the sender with a handler. When the exchange completes, the handler may post
 * once more after a 401, and otherwise passes the outcome to OnResponse, which keeps a new
 * session, decodes the body and calls one of the callbacks. session_ links the exchanges:
 * KeepSession fills it, Post reads it, and a change of player or a refusal empties it.
 */
#include "protocol/NetworkManager.h"

#include <strings.h>

#include <exception>
#include <utility>

#include "engine/Log.h"
#include "platform/Crypto.h"
#include "protocol/WireNames.h"
#include "protocol/ResponseDecoder.h"
#include "platform/GamesServicesClient.h"

namespace {

// The sizes are compared first, and strncasecmp is bounded by them because a view need not end in
// a NUL.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The result is a view into the given text. For "  ab \n" the first kept place is 2 and the last
// 3, so the length is 3 - 2 + 1 = 2; text of nothing but white space gives an empty view.
std::string_view TrimWhiteSpace(std::string_view text) {
    constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
    std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

}  // namespace

std::string NetworkManager::GetURL() const { return server_type != Local ? amazon_url : local_url; }

std::optional<platform::Uri> NetworkManager::GetURI() const { return platform::Uri::Parse(GetURL()); }

void NetworkManager::Log(std::string_view text) {
    std::string line = "<color=lime>:: NET :: </color>";
    line += text;
    engine::Log::Debug(line);
}

bool NetworkManager::Send(const BaseRequest& baseRequest, ResponseCallback cbResponse, FailureCallback cbFailed,
                          std::string roundKey, int attempt) {
    // Returning false means that neither callback will be called, so the caller has to deal with
    // it at once.
    if (!GetURI()) {
        engine::Log::Error("NetworkManager: the server address \"" + GetURL() + "\" is not an absolute URI");
        return false;
    }
    std::string json = baseRequest.ToJson();
    Log(json);
    // A round is named, so that the server books it once however often it arrives; the key
    // also keeps the HTTP client from sending it again by itself.
    if (baseRequest.cmd != wire::cmd::game) {
        // Post takes an empty key to mean that this is no round, and then sends neither the key
        // nor the try.
        roundKey.clear();
    } else if (roundKey.empty()) {
        // A new key has no earlier try, so whatever attempt the caller gave is set back to 1.
        roundKey = platform::NewUuid();
        attempt = 1;
    }
    const bool login = baseRequest.cmd == wire::cmd::login;
    return Post(std::move(json), std::move(roundKey), attempt, true, login, std::move(cbResponse), std::move(cbFailed));
}

bool NetworkManager::Post(std::string json, std::string roundKey, int attempt, bool withSession, bool login,
                          ResponseCallback cbResponse, FailureCallback cbFailed) {
    std::optional<platform::Uri> uri = GetURI();
    if (!uri) return false;
    std::string authorization;
    bool sentSession = false;
    std::string newSecret;
    if (GamesServicesClient* games = GamesServicesClient::Active()) {
        const std::string playerId = games->PlayerId();
        // A session belongs to one player; it is dropped here before it could be sent for another.
        if (session_.playerId != playerId) session_ = {};
        // A new secret is given with a proof of the device, never with a session alone.
        if (login) newSecret = games->NewDeviceSecret();
        // A login with a new secret waiting passes over a session that is still held, and goes out
        // with the old secret below.
        if (withSession && !session_.token.empty() && newSecret.empty()) {
            authorization = std::string(wire::scheme::bearer) + ' ' + session_.token;
            sentSession = true;
        } else if (std::string secret = games->DeviceSecret(); !secret.empty()) {
            authorization = std::string(wire::scheme::device) + ' ' + secret;
        } else {
            // With no old secret to prove the device, the new one is held back, and the handler
            // will not keep it either.
            newSecret.clear();
        }
    }
    auto self = engine::MakeHandle(this);
    // The body and key are copied into the handler because a second post needs them after this
    // call has returned.
    auto handler = [self, json, roundKey, attempt, sentSession, login, newSecret, cbResponse = std::move(cbResponse),
                    cbFailed = std::move(cbFailed)](
                       platform::HttpRequest& request, platform::HttpResponse* response) mutable {
        // An answer that arrives after the manager left the scene has no one to go to.
        NetworkManager* manager = self.get();
        if (manager == nullptr) return;
        // The second post goes without the session, so sentSession is false in its handler and
        // another 401 ends in OnResponse. The callbacks are passed as copies: if that post cannot
        // be sent, this answer is still reported through them.
        if (response != nullptr && response->statusCode == 401 && sentSession) {
            manager->session_ = {};
            if (manager->Post(std::move(json), std::move(roundKey), attempt, false, login, cbResponse, cbFailed)) return;
        }
        // The new secret replaces the old only on a 200; on any other outcome it is not kept here.
        if (response != nullptr && response->statusCode == 200 && !newSecret.empty()) {
            if (GamesServicesClient* games = GamesServicesClient::Active()) games->KeepNewDeviceSecret(newSecret);
        }
        manager->OnResponse(request, response, cbResponse, cbFailed);
    };
    auto request = std::make_shared<platform::HttpRequest>(std::move(*uri), platform::HttpMethod::Post,
                                                           std::move(handler));
    std::string length = std::to_string(json.size());
    request->SetBody(json);
    request->AddHeader("Content-Type", "text/json");
    request->AddHeader("Content-Length", length);
    // A round goes on a kept-alive connection: its key gets a copy that libcurl sends again,
    // when the connection died before the answer, the answer of the first and books nothing.
    if (!roundKey.empty()) {
        request->AddHeader(kRoundKeyHeader, roundKey);
        if (attempt > 1) request->AddHeader(wire::header::round_attempt, std::to_string(attempt));
    }
    if (!authorization.empty()) request->AddHeader(wire::header::authorization, authorization);
    if (!newSecret.empty()) request->AddHeader(wire::header::new_device_secret, newSecret);
    // On this return the request is dropped together with its handler, so no callback runs.
    if (sender_ == nullptr) {
        engine::Log::Error("NetworkManager: no HTTP client is set; the request was not sent");
        return false;
    }
    sender_->Send(std::move(request));
    return true;
}

void NetworkManager::KeepSession(const platform::HttpResponse& response) {
    for (const platform::HttpHeader& header : response.headers) {
        if (!EqualsIgnoreCase(header.name, wire::header::session_token)) continue;
        const std::string token(TrimWhiteSpace(header.value));
        // A blank token does not wipe out the session already held.
        if (token.empty()) continue;
        if (GamesServicesClient* games = GamesServicesClient::Active()) session_ = {games->PlayerId(), token};
    }
}

void NetworkManager::OnResponse(const platform::HttpRequest& request, const platform::HttpResponse* response,
                                const ResponseCallback& cbResponse, const FailureCallback& cbFailed) {
    auto failed = [&cbFailed](Failure failure) {
        if (cbFailed) cbFailed(failure);
    };
    // A failure in here ends the handler; it never reaches the table.
    try {
        // The callbacks run inside this try too, so a std::exception thrown by one of them is
        // logged below and goes no further.
        Log(platform::ToString(request.state()));
        if (response == nullptr) {
            const bool untrusted = request.state() == platform::HttpRequestState::Untrusted;
            if (untrusted) engine::Log::Warning("the game server's certificate is not trusted: " + request.error().value_or(""));
            failed(untrusted ? Failure::Untrusted : Failure::NotReached);
            return;
        }
        engine::Log::Debug("response.StatusCode : " + std::to_string(response->statusCode));
        // Done before the callback and the body are looked at, so a session is kept even when
        // nobody waits for the answer or it cannot be decoded.
        KeepSession(*response);
        std::string_view text = TrimWhiteSpace(response->body);
        Log(text);
        if (!cbResponse) return;
        // The status code plays no part in this choice: a body that decodes goes to cbResponse,
        // and one that does not is Unreadable.
        std::unique_ptr<BaseResponse> answer = protocol::DecodeAnswer(text);
        if (!answer) {
            failed(Failure::Unreadable);
            return;
        }
        cbResponse(std::move(answer));
    } catch (const std::exception& error) {
        engine::Log::Error(std::string("NetworkManager: the answer handler ended by an error: ") + error.what());
    }
}
