// What an HTTP conversation with a session-keeping server needs: the cookies to replay as
// headers on each request, the session id from the "JSESSIONID" cookie, a test that tells
// whether a finished exchange failed, and coloured log lines. Main thread only. Posting
// through it sends nothing yet: both Post operations accept their arguments and return.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "platform/HttpRequest.h"
#include "engine/Singleton.h"

class HttpRequestToServer : public Singleton<HttpRequestToServer> {
public:
    enum class eLogType : std::int32_t { Post = 0, Recv = 1, Normal = 2, Error = 3 };

    // The names are the colour words of the log's markup, written into lines as they are.
    enum class eColor : std::int32_t {
        aqua = 0, black, blue, brown, cyan, darkblue, fuchsia, green, grey, lightblue, lime,
        magenta, maroon, navy, olive, orange, purple, red, silver, teal, white, yellow,
    };
    [[nodiscard]] static std::string_view ColorName(eColor color);

    void NetLog(const std::string& log);
    void Post(const std::string& toPage, bool useEncrypt);
    void Post(const std::string& toPage, std::function<void(const rapidjson::Value&)> requestCallback,
              bool useEncrypt);
    void UpdateJSesstionId(const std::optional<std::string>& jsId = std::nullopt);
    [[nodiscard]] std::string GetLogString(std::string_view text, eColor color) const;

private:
    friend class HttpRequestToServerProbe;

    struct RequestInfo {
        RequestInfo(std::string _toPage, bool _useEncrypt, std::shared_ptr<platform::HttpRequest> _httpRequest)
            : useEncrypt(_useEncrypt), httpRequest(std::move(_httpRequest)), toPage(std::move(_toPage)) {}
        bool useEncrypt;
        std::shared_ptr<platform::HttpRequest> httpRequest;
        std::string toPage;
    };

    void InitCookies();
    void UpdateCookies(platform::HttpRequest* request);
    void UpdateCookies(const platform::HttpResponse* response);
    bool HasSystemError(const platform::HttpRequest& request, const platform::HttpResponse* response);
    [[nodiscard]] std::string jsessionId_16() const;

    // Header name and value pairs, kept in the order they were first set.
    std::vector<std::pair<std::string, std::string>> Cookies;
    std::queue<RequestInfo> httpRequestQueue;
    std::string jsessionId;
};
