// One HTTP exchange as the game sees it: what to send, and how it ended. A transport (the
// libcurl client, or a fake in tests) sends it and completes it once, on the main thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Uri.h"

namespace platform {

enum class HttpMethod { Get, Post };

enum class HttpRequestState {
    Initial,
    Queued,
    Processing,
    Finished,            // an HTTP response arrived, whatever its status
    Error,               // no response; error() says why
    Untrusted,           // no response: the server's certificate was not trusted; error() says why
    Aborted,
    ConnectionTimedOut,  // no connection within connectTimeout
    TimedOut,            // connected, but the whole exchange took longer than timeout
};

[[nodiscard]] std::string_view ToString(HttpRequestState state);

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpCookie {
    std::string name;
    std::string value;
};

struct HttpResponse {
    int statusCode = 0;
    std::vector<HttpHeader> headers;  // of the final response, in order
    std::string body;                 // the bytes as received, read as UTF-8 text
    std::vector<HttpCookie> cookies;  // from its Set-Cookie headers, in order
};

class HttpRequest {
public:
    // Runs once when the exchange ends; response is null when none was received.
    using Completion = std::function<void(HttpRequest& request, HttpResponse* response)>;

    HttpRequest(Uri uri, HttpMethod method, Completion onFinished);
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    [[nodiscard]] const Uri& uri() const { return uri_; }
    [[nodiscard]] HttpMethod method() const { return method_; }

    void SetBody(std::string body) { body_ = std::move(body); }
    [[nodiscard]] const std::string& body() const { return body_; }

    // False, and nothing added, for a name that is not a header token or a value holding a
    // line break or NUL: such a header would smuggle others into the request.
    bool AddHeader(std::string_view name, std::string_view value);
    [[nodiscard]] const std::vector<HttpHeader>& headers() const { return headers_; }

    std::chrono::milliseconds connectTimeout{std::chrono::seconds{20}};
    std::chrono::milliseconds timeout{std::chrono::seconds{60}};
    // Sent on a connection of its own: libcurl sends a request again by itself when a
    // kept-alive connection it reused dies before the answer, which a request that changes
    // something must never be.
    bool sendOnce = false;

    [[nodiscard]] HttpRequestState state() const { return state_; }
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    [[nodiscard]] HttpResponse* response() const { return response_.get(); }

    // For transports.
    void SetState(HttpRequestState state) { state_ = state; }
    // Records how the exchange ended and runs the completion; later calls do nothing.
    void Complete(HttpRequestState state, std::unique_ptr<HttpResponse> response,
                  std::optional<std::string> error = std::nullopt);
    [[nodiscard]] bool completed() const { return completed_; }

private:
    Uri uri_;
    HttpMethod method_;
    Completion onFinished_;
    std::string body_;
    std::vector<HttpHeader> headers_;
    HttpRequestState state_ = HttpRequestState::Initial;
    std::optional<std::string> error_;
    std::unique_ptr<HttpResponse> response_;
    bool completed_ = false;
};

}  // namespace platform
