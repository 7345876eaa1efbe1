/*
 * Holds the state of one exchange: it checks headers as they are added, and Complete records the
 * result and runs the callback the first time it is called.
 */
#include "platform/HttpRequest.h"

#include <utility>

namespace platform {
namespace {

// The characters HTTP allows in a header name: "X-Id" passes, "X Id" and "X:" do not.
bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

std::string_view ToString(HttpRequestState state) {
    switch (state) {
        case HttpRequestState::Initial: return "Initial";
        case HttpRequestState::Queued: return "Queued";
        case HttpRequestState::Processing: return "Processing";
        case HttpRequestState::Finished: return "Finished";
        case HttpRequestState::Error: return "Error";
        case HttpRequestState::Untrusted: return "Untrusted";
        case HttpRequestState::Aborted: return "Aborted";
        case HttpRequestState::ConnectionTimedOut: return "ConnectionTimedOut";
        case HttpRequestState::TimedOut: return "TimedOut";
    }
    return "Unknown";
}

HttpRequest::HttpRequest(Uri uri, HttpMethod method, Completion onFinished)
    : uri_(std::move(uri)), method_(method), onFinished_(std::move(onFinished)) {}

bool HttpRequest::AddHeader(std::string_view name, std::string_view value) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!IsTokenChar(c)) return false;
    }
    // The length of 3 is given because the literal would otherwise end at its NUL, which would
    // then go unchecked.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    headers_.push_back({std::string(name), std::string(value)});
    return true;
}

void HttpRequest::Complete(HttpRequestState state, std::unique_ptr<HttpResponse> response,
                           std::optional<std::string> error) {
    if (completed_) return;
    // Set before the callback runs, so a nested Complete returns at once. State, response and
    // error are also in place by then for the callback to read.
    completed_ = true;
    state_ = state;
    response_ = std::move(response);
    error_ = std::move(error);
    // Released before the call returns, so what the completion captured dies with the exchange.
    Completion onFinished = std::move(onFinished_);
    // A moved-from std::function may still hold something, so it is emptied explicitly.
    onFinished_ = nullptr;
    if (onFinished) onFinished(*this, response_.get());
}

}  // namespace platform
