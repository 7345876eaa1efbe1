/*
 * Carries cookies and a session id from one HTTP exchange to the next, and builds colour-tagged
 * text. The Cookies list is the shared state: its entries are added to a request as headers, and
 * HasSystemError merges a good response's cookies back into it before the session id is refreshed
 * from it.
 */
#include "protocol/HttpRequestToServer.h"

#include <algorithm>

namespace {

// The position of a name is the number of its eColor value, so the order here must follow that
// enumeration.
constexpr std::string_view kColorNames[] = {
    "aqua", "black", "blue", "brown", "cyan", "darkblue", "fuchsia", "green", "grey", "lightblue", "lime",
    "magenta", "maroon", "navy", "olive", "orange", "purple", "red", "silver", "teal", "white", "yellow",
};

}  // namespace

std::string_view HttpRequestToServer::ColorName(eColor color) {
    auto index = static_cast<std::size_t>(color);
    // A value beyond the table gives an empty name instead of reading past the end.
    return index < std::size(kColorNames) ? kColorNames[index] : std::string_view{};
}

void HttpRequestToServer::NetLog(const std::string&) {}

void HttpRequestToServer::Post(const std::string&, bool) {}

void HttpRequestToServer::Post(const std::string&, std::function<void(const rapidjson::Value&)>, bool) {}

void HttpRequestToServer::InitCookies() {
    // Acts only on an empty list, so repeated calls add no duplicate and keep stored cookies. It
    // has to run before the first response stores a cookie, or this entry is not added.
    if (Cookies.empty()) Cookies.emplace_back("accept-encoding", "compress,deflate");
}

void HttpRequestToServer::UpdateCookies(platform::HttpRequest* request) {
    if (request == nullptr) return;
    for (const auto& [name, value] : Cookies) request->AddHeader(name, value);
}

void HttpRequestToServer::UpdateCookies(const platform::HttpResponse* response) {
    if (response == nullptr) return;
    for (const platform::HttpCookie& cookie : response->cookies) {
        // Cookies are matched by exact name alone, and a known one is overwritten in place, so
        // merging adds no second entry for a name.
        auto found = std::find_if(Cookies.begin(), Cookies.end(),
                                  [&](const auto& pair) { return pair.first == cookie.name; });
        if (found != Cookies.end()) {
            found->second = cookie.value;
        } else {
            Cookies.emplace_back(cookie.name, cookie.value);
        }
    }
}

// A given id wins and leaves Cookies untouched. Without one, the id comes from the JSESSIONID
// entry, and if there is none the previous id stays.
void HttpRequestToServer::UpdateJSesstionId(const std::optional<std::string>& jsId) {
    if (!jsId || jsId->empty()) {
        auto found = std::find_if(Cookies.begin(), Cookies.end(),
                                  [](const auto& pair) { return pair.first == "JSESSIONID"; });
        if (found != Cookies.end()) jsessionId = found->second;
    } else {
        jsessionId = *jsId;
    }
    NetLog("UPDATE JSESSION ID : <color=green>" + jsessionId + "</color>");
}

// Returns true on failure. A finished request without a response also counts as one, described by
// the request's error or, failing that, its state.
bool HttpRequestToServer::HasSystemError(const platform::HttpRequest& request,
                                         const platform::HttpResponse* response) {
    std::string errorText;
    if (request.state() == platform::HttpRequestState::Finished && response != nullptr) {
        // Redirects count as success: 302 passes, 404 becomes the error text "404".
        if (response->statusCode < 400) {
            // Cookies must be merged first, because the next call looks up the session id among
            // them.
            UpdateCookies(response);
            UpdateJSesstionId();
            return false;
        }
        errorText = std::to_string(response->statusCode);
    } else if (request.error()) {
        errorText = *request.error();
    } else {
        errorText = platform::ToString(request.state());
    }
    NetLog("<color=magenta>ERROR</color> : <color=magenta>" + errorText + "</color>");
    return true;
}

std::string HttpRequestToServer::jsessionId_16() const {
    // An id of 16 characters or fewer is returned whole, without padding.
    return jsessionId.size() > 16 ? jsessionId.substr(0, 16) : jsessionId;
}

// With the colour name red, "hi" becomes "<color=red>hi</color>". The text goes in unescaped, so
// tags inside it stay tags.
std::string HttpRequestToServer::GetLogString(std::string_view text, eColor color) const {
    std::string line = "<color=";
    line += ColorName(color);
    line += '>';
    line += text;
    line += "</color>";
    return line;
}
