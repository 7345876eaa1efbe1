#include "protocol/NetworkManager.h"

#include <exception>
#include <utility>

#include "engine/Log.h"
#include "platform/Crypto.h"
#include "protocol/WireNames.h"
#include "protocol/ResponseDecoder.h"
#include "platform/GamesServicesClient.h"

namespace {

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
    engine::Log::Info(line);
}

bool NetworkManager::Send(const BaseRequest& baseRequest, ResponseCallback cbResponse, FailureCallback cbFailed) {
    auto self = engine::MakeHandle(this);
    auto handler = [self, cbResponse = std::move(cbResponse), cbFailed = std::move(cbFailed)](
                       platform::HttpRequest& request, platform::HttpResponse* response) {
        // An answer that arrives after the manager left the scene has no one to go to.
        if (NetworkManager* manager = self.get()) manager->OnResponse(request, response, cbResponse, cbFailed);
    };
    std::optional<platform::Uri> uri = GetURI();
    if (!uri) {
        engine::Log::Error("NetworkManager: the server address \"" + GetURL() + "\" is not an absolute URI");
        return false;
    }
    auto request = std::make_shared<platform::HttpRequest>(std::move(*uri), platform::HttpMethod::Post,
                                                           std::move(handler));
    std::string json = baseRequest.ToJson();
    Log(json);
    std::string length = std::to_string(json.size());
    request->SetBody(std::move(json));
    request->AddHeader("Content-Type", "text/json");
    request->AddHeader("Content-Length", length);
    // A round is named, so that the server books it once however often it arrives; the key
    // also keeps the HTTP client from sending it again by itself.
    if (baseRequest.cmd == wire::cmd::game) request->AddHeader(kRoundKeyHeader, platform::NewUuid());
    // Who the player is travels beside the body, signed by games services; never logged.
    if (GamesServicesClient* games = GamesServicesClient::Active()) {
        if (std::string token = games->IdentityToken(); !token.empty()) {
            request->AddHeader("Authorization", "Bearer " + token);
        }
    }
    if (sender_ == nullptr) {
        engine::Log::Error("NetworkManager: no HTTP client is set; the request was not sent");
        return false;
    }
    sender_->Send(std::move(request));
    return true;
}

void NetworkManager::OnResponse(const platform::HttpRequest& request, const platform::HttpResponse* response,
                                const ResponseCallback& cbResponse, const FailureCallback& cbFailed) {
    auto failed = [&cbFailed](Failure failure) {
        if (cbFailed) cbFailed(failure);
    };
    // A failure in here ends the handler; it never reaches the table.
    try {
        Log(platform::ToString(request.state()));
        if (response == nullptr) {
            failed(Failure::NotReached);
            return;
        }
        engine::Log::Info("response.StatusCode : " + std::to_string(response->statusCode));
        std::string_view text = TrimWhiteSpace(response->body);
        Log(text);
        if (!cbResponse) return;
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
