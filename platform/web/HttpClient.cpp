// The HTTP client of the page, on the browser's fetch (emscripten_fetch): the browser sends
// the exchange while the frame loop runs, and each completion is handed to the engine's next
// frame (RunOnMainThread), as the desktop client hands its completions over.
//
// The browser tells a time-out and a refused connection apart from an answer, not whether a
// timed-out exchange had connected: one whose headers had not arrived counts as not
// connected, as libcurl counts one still connecting. It refuses to let a page set
// Content-Length or Accept-Encoding; it sets them itself, so they are left out.
#include "platform/HttpClient.h"

#include <emscripten/fetch.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Engine.h"

namespace platform {
namespace {

constexpr unsigned short kHeadersReceived = 2;

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool BrowserSetsItself(std::string_view name) {
    return EqualsIgnoreCase(name, "Content-Length") || EqualsIgnoreCase(name, "Accept-Encoding");
}

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::vector<HttpHeader> ResponseHeaders(emscripten_fetch_t* fetch) {
    std::vector<HttpHeader> headers;
    std::string text(emscripten_fetch_get_response_headers_length(fetch) + 1, '\0');
    text.resize(emscripten_fetch_get_response_headers(fetch, text.data(), text.size()));
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        headers.push_back({std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1)))});
    }
    return headers;
}

}  // namespace

struct HttpClient::Impl {
    // What a fetch in flight keeps alive until the browser is done with it.
    struct Exchange {
        std::shared_ptr<HttpRequest> request;
        std::string method;
        std::string url;
        std::string body;
        std::vector<std::string> headerText;  // names and values, in turn
        std::vector<const char*> headerPointers;
        std::chrono::steady_clock::time_point started;
        std::chrono::milliseconds timeout{0};
        bool headersArrived = false;
        emscripten_fetch_t* fetch = nullptr;
    };

    engine::Engine& engine;
    std::unordered_map<std::uint64_t, Exchange> open;  // by id, as userData carries it
    std::uint64_t nextId = 1;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    explicit Impl(engine::Engine& owner) : engine(owner) {}

    ~Impl() {
        *alive = false;
        for (auto& [id, exchange] : open) {
            if (exchange.fetch != nullptr) emscripten_fetch_close(exchange.fetch);
        }
    }

    static Impl*& Current() {
        static Impl* current = nullptr;
        return current;
    }

    static std::uint64_t IdOf(emscripten_fetch_t* fetch) {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(fetch->userData));
    }

    void HandOver(std::uint64_t id, HttpRequestState state, std::unique_ptr<HttpResponse> response,
                  std::optional<std::string> error) {
        auto found = open.find(id);
        if (found == open.end()) return;
        std::shared_ptr<HttpRequest> request = std::move(found->second.request);
        open.erase(found);
        auto shared = std::make_shared<std::unique_ptr<HttpResponse>>(std::move(response));
        engine.RunOnMainThread([alive = alive, request, state, shared, error]() mutable {
            if (*alive) request->Complete(state, std::move(*shared), std::move(error));
        });
    }

    void Finished(emscripten_fetch_t* fetch, bool failed) {
        const std::uint64_t id = IdOf(fetch);
        auto found = open.find(id);
        if (found == open.end()) {
            emscripten_fetch_close(fetch);
            return;
        }
        Exchange& exchange = found->second;
        exchange.fetch = nullptr;
        if (fetch->status != 0) {
            // An answer, whatever its status: its body comes with it.
            if (fetch->numBytes > kMaxResponseBytes) {
                HandOver(id, HttpRequestState::Error, nullptr,
                         "the response is larger than " + std::to_string(kMaxResponseBytes) + " bytes");
            } else {
                auto response = std::make_unique<HttpResponse>();
                response->statusCode = fetch->status;
                response->headers = ResponseHeaders(fetch);
                if (fetch->data != nullptr) response->body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
                HandOver(id, HttpRequestState::Finished, std::move(response), std::nullopt);
            }
        } else if (failed && std::chrono::steady_clock::now() - exchange.started >= exchange.timeout) {
            HandOver(id, exchange.headersArrived ? HttpRequestState::TimedOut : HttpRequestState::ConnectionTimedOut, nullptr,
                     "the exchange took longer than " + std::to_string(exchange.timeout.count()) + " ms");
        } else {
            HandOver(id, HttpRequestState::Error, nullptr, std::string("the server could not be reached"));
        }
        emscripten_fetch_close(fetch);
    }

    static void OnSuccess(emscripten_fetch_t* fetch) {
        if (Impl* impl = Current()) impl->Finished(fetch, false); else emscripten_fetch_close(fetch);
    }
    static void OnError(emscripten_fetch_t* fetch) {
        if (Impl* impl = Current()) impl->Finished(fetch, true); else emscripten_fetch_close(fetch);
    }
    static void OnStateChange(emscripten_fetch_t* fetch) {
        Impl* impl = Current();
        if (impl == nullptr) return;
        auto found = impl->open.find(IdOf(fetch));
        // A time-out ends the exchange with state DONE too, but with no status.
        if (found != impl->open.end() && fetch->readyState >= kHeadersReceived && fetch->status != 0)
            found->second.headersArrived = true;
    }
};

// The browser runs every exchange itself and checks certificates against its own authorities:
// the threading and the authority file are the desktop's.
HttpClient::HttpClient(engine::Engine& engine, Threading, std::string) : impl_(std::make_unique<Impl>(engine)) {
    Impl::Current() = impl_.get();
}

HttpClient::~HttpClient() {
    if (Impl::Current() == impl_.get()) Impl::Current() = nullptr;
}

void HttpClient::Send(std::shared_ptr<HttpRequest> request) {
    if (request == nullptr || request->completed()) return;
    for (const auto& [id, exchange] : impl_->open) {
        if (exchange.request == request) return;
    }
    const std::uint64_t id = impl_->nextId++;
    Impl::Exchange& exchange = impl_->open[id];
    exchange.method = request->method() == HttpMethod::Post ? "POST" : "GET";
    exchange.url = request->uri().text();
    exchange.body = request->body();
    for (const HttpHeader& header : request->headers()) {
        if (BrowserSetsItself(header.name)) continue;
        exchange.headerText.push_back(header.name);
        exchange.headerText.push_back(header.value);
    }
    for (const std::string& text : exchange.headerText) exchange.headerPointers.push_back(text.c_str());
    exchange.headerPointers.push_back(nullptr);
    // The browser has one limit for the whole exchange: the longer of the two.
    exchange.timeout = std::max(request->connectTimeout, request->timeout);
    exchange.started = std::chrono::steady_clock::now();
    request->SetState(HttpRequestState::Queued);
    exchange.request = std::move(request);

    emscripten_fetch_attr_t attributes;
    emscripten_fetch_attr_init(&attributes);
    std::snprintf(attributes.requestMethod, sizeof attributes.requestMethod, "%s", exchange.method.c_str());
    attributes.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attributes.timeoutMSecs = static_cast<unsigned long>(exchange.timeout.count());
    attributes.requestHeaders = exchange.headerPointers.data();
    if (exchange.method == "POST") {
        attributes.requestData = exchange.body.data();
        attributes.requestDataSize = exchange.body.size();
    }
    attributes.userData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    attributes.onsuccess = &Impl::OnSuccess;
    attributes.onerror = &Impl::OnError;
    attributes.onreadystatechange = &Impl::OnStateChange;
    const std::string url = exchange.url;
    emscripten_fetch_t* fetch = emscripten_fetch(&attributes, url.c_str());
    // The browser may have ended it already.
    auto found = impl_->open.find(id);
    if (found == impl_->open.end()) return;
    found->second.fetch = fetch;
    if (fetch == nullptr) {
        impl_->HandOver(id, HttpRequestState::Error, nullptr, std::string("the transfer could not be started"));
    }
}

void HttpClient::Abort(const HttpRequest& request) {
    for (auto& [id, exchange] : impl_->open) {
        if (exchange.request.get() != &request) continue;
        if (exchange.fetch != nullptr) emscripten_fetch_close(exchange.fetch);
        exchange.fetch = nullptr;
        impl_->HandOver(id, HttpRequestState::Aborted, nullptr, std::nullopt);
        return;
    }
}

void HttpClient::Pump(std::chrono::milliseconds) {}

bool HttpClient::WaitUntilIdle(std::chrono::milliseconds) {
    // The page cannot block: answers arrive between frames.
    return impl_->open.empty();
}

}  // namespace platform
