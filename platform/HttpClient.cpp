/*
 * Carries HttpRequests over one libcurl multi handle. Send copies a request into a Submission on
 * the main thread; Turn, run by the worker or by Pump, starts it as a Transfer, lets libcurl fill
 * the response through OnHeader and OnBody, and has Finish turn the result into an Outcome.
 * HandOver posts that outcome to the main thread, where the request is found by its id and
 * completed. The queues, the pending count and the stop flag are shared under one mutex, while the
 * request map stays with the main thread and the transfer map with whoever calls Turn.
 */
#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <condition_variable>
#include <cstdint>
#include <stdexcept>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace platform {
namespace {

// The result is a view into the caller's buffer, so it must not outlive it; text of nothing but
// blanks gives an empty view.
std::string_view Trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// Folds ASCII letters alone, whatever the locale, which is enough for header names.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// "name=value; attributes": the pair before the first ';', or none without a name.
std::optional<HttpCookie> ParseSetCookie(std::string_view header) {
    std::string_view pair = header.substr(0, header.find(';'));
    // Splits at the first '=', so a value may hold more of them: "a=b=c; Path=/" gives the name
    // "a" and the value "b=c".
    std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view name = Trim(pair.substr(0, equals));
    if (name.empty()) return std::nullopt;
    return HttpCookie{std::string(name), std::string(Trim(pair.substr(equals + 1)))};
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            engine::Log::Error("HTTP client: libcurl could not be initialised");
        }
    });
}

// What the worker needs of a request, copied on the main thread when it is sent.
struct Submission {
    // Key of the request in all the maps and queues; the worker side knows a request by this
    // number and never holds the HttpRequest itself.
    std::uint64_t id;
    std::string url;
    HttpMethod method;
    std::string body;
    std::vector<std::string> headerLines;
    long connectTimeoutMs;
    long timeoutMs;
    bool onceOnly = false;  // on a fresh connection: HttpRequest::sendOnce
};

struct Outcome {
    std::uint64_t id;
    HttpRequestState state;
    std::unique_ptr<HttpResponse> response;
    std::optional<std::string> error;
};

// Owned by the worker thread from start to end.
struct Transfer {
    // libcurl holds raw pointers to this object, its errorText and its header list, so it lives
    // behind a unique_ptr and must not move while the easy handle exists.
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::unique_ptr<HttpResponse> response = std::make_unique<HttpResponse>();
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    // The easy handle goes first because it still refers to the header list. It must have been
    // removed from the multi handle before this runs.
    ~Transfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (headers != nullptr) curl_slist_free_all(headers);
    }
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    if (transfer->response->body.size() + bytes > HttpClient::kMaxResponseBytes) {
        // Returning fewer bytes than were offered makes libcurl end the transfer with a write
        // error; the flag lets Finish tell this case from other failures. A body of exactly
        // kMaxResponseBytes still passes.
        transfer->tooLarge = true;
        return 0;
    }
    transfer->response->body.append(data, bytes);
    return bytes;
}

// libcurl calls this once for each header line, the blank one that ends the block included; that
// one has no colon and is skipped. The full byte count is returned even then, since a smaller one
// would end the transfer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    std::string_view line = Trim(std::string_view(data, bytes));
    HttpResponse& response = *transfer->response;
    if (line.starts_with("HTTP/")) {
        // A new status line (after 100 Continue, say): only the final response counts.
        response.headers.clear();
        response.cookies.clear();
        return bytes;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return bytes;
    HttpHeader header{std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1)))};
    // A cookie is kept twice: parsed in cookies, and as its raw line among the headers.
    if (EqualsIgnoreCase(header.name, "Set-Cookie")) {
        if (auto cookie = ParseSetCookie(header.value)) response.cookies.push_back(std::move(*cookie));
    }
    response.headers.push_back(std::move(header));
    return bytes;
}

}  // namespace

struct HttpClient::Impl {
    // Touched on the main thread only: by the client and by the completions it hands over.
    struct MainSide {
        // Cleared by the destructor. Completions already queued in the engine share ownership of
        // this struct, so they can still read the flag after the client is gone, and then do
        // nothing.
        bool open = true;
        std::unordered_map<std::uint64_t, std::shared_ptr<HttpRequest>> requests;
    };

    engine::Engine& engine;
    const std::string caFile;  // empty: the system's certificate authorities
    std::shared_ptr<MainSide> main = std::make_shared<MainSide>();
    std::uint64_t nextId = 1;

    // Used by the thread that runs Turn, but for curl_multi_wakeup, which libcurl allows from any
    // thread.
    CURLM* multi = nullptr;
    std::thread worker;  // none with Threading::Caller
    // On the worker thread, or on the main thread with Threading::Caller.
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> transfers;

    std::mutex mutex;  // guards the fields below
    std::condition_variable idle;
    std::vector<Submission> submissions;
    std::vector<std::uint64_t> cancels;
    // Raised in Send and lowered in HandOver, so each submission must reach HandOver exactly once,
    // whether it fails to start, is cancelled or ends.
    std::size_t pending = 0;  // sent, completion not yet handed over
    bool stop = false;

    Impl(engine::Engine& owner, Threading threading, std::string authorities)
        : engine(owner), caFile(std::move(authorities)) {
        InitCurlOnce();
        multi = curl_multi_init();
        if (multi == nullptr) throw std::runtime_error("HTTP client: libcurl could not make a transfer set");
        // Started last, when multi and all the members Run uses are ready.
        if (threading == Threading::Worker) worker = std::thread([this] { Run(); });
    }

    ~Impl() {
        main->open = false;
        main->requests.clear();
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        // After the join no other thread uses the transfers or the multi handle, so the rest needs
        // no lock. libcurl wants this order: remove the easy handles, clean them up, then clean up
        // the multi handle.
        if (worker.joinable()) {
            curl_multi_wakeup(multi);
            worker.join();
        }
        for (auto& [id, transfer] : transfers) curl_multi_remove_handle(multi, transfer->easy);
        transfers.clear();
        curl_multi_cleanup(multi);
    }

    void HandOver(Outcome outcome) {
        // An Outcome owns a unique_ptr and cannot be copied; behind a shared_ptr the closure that
        // captures it can be.
        auto shared = std::make_shared<Outcome>(std::move(outcome));
        engine.RunOnMainThread([main = main, shared] {
            if (!main->open) return;
            auto found = main->requests.find(shared->id);
            if (found == main->requests.end()) return;
            // Taken out of the map before completing, because the completion may call Send and
            // change the map. The local pointer keeps the request alive during the call.
            std::shared_ptr<HttpRequest> request = std::move(found->second);
            main->requests.erase(found);
            request->Complete(shared->state, std::move(shared->response), std::move(shared->error));
        });
        std::lock_guard lock(mutex);
        // Lowered after the completion is queued, so a caller that sees zero knows that the engine
        // already has every outcome.
        --pending;
        idle.notify_all();
    }

    std::unique_ptr<Transfer> Start(Submission& submission) {
        auto transfer = std::make_unique<Transfer>();
        transfer->id = submission.id;
        transfer->easy = curl_easy_init();
        // The null handle tells Turn that the start failed.
        if (transfer->easy == nullptr) return transfer;
        CURL* easy = transfer->easy;
        for (const std::string& line : submission.headerLines) {
            transfer->headers = curl_slist_append(transfer->headers, line.c_str());
        }
        // libcurl copies string options, so the submission may go once this returns. Redirects are
        // not followed, which is libcurl's default: a 302 arrives as a Finished response with that
        // status.
        curl_easy_setopt(easy, CURLOPT_URL, submission.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // libcurl checks the peer's certificate and name by default; a file of authorities
        // replaces the system's.
        if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        // Keeps libcurl from using signals for its timeouts, which do not mix with several
        // threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
        // Zero is special to libcurl: here it means its default connect timeout, and on the next
        // line no limit at all.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, submission.connectTimeoutMs);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, submission.timeoutMs);
        // libcurl resends only on a connection it reused; a fresh one is left for later requests.
        if (submission.onceOnly) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
        // Turn reads this pointer back to find the transfer of a finished easy handle.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
        if (submission.method == HttpMethod::Post) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // The size must be set before COPYPOSTFIELDS, which copies that many bytes; without it
            // libcurl would measure the body with strlen and cut it at the first NUL.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(submission.body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, submission.body.c_str());
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        return transfer;
    }

    // Just a transfer that ended with CURLE_OK hands on its response; after a failure a partly
    // received one is dropped with the transfer.
    Outcome Finish(Transfer& transfer, CURLcode code) {
        Outcome outcome{transfer.id, HttpRequestState::Finished, nullptr, std::nullopt};
        auto message = [&] {
            return std::string(transfer.errorText[0] != '\0' ? transfer.errorText : curl_easy_strerror(code));
        };
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
            transfer.response->statusCode = static_cast<int>(status);
            outcome.response = std::move(transfer.response);
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            // libcurl has one code for both timeouts, so the connect time decides, not which limit
            // ran out. With a timeout of 5 s and a connectTimeout of 20 s, a host that never
            // answers ends after 5 s as ConnectionTimedOut.
            curl_off_t connected = 0;
            curl_easy_getinfo(transfer.easy, CURLINFO_CONNECT_TIME_T, &connected);
            outcome.state = connected == 0 ? HttpRequestState::ConnectionTimedOut : HttpRequestState::TimedOut;
            outcome.error = message();
        } else if (code == CURLE_PEER_FAILED_VERIFICATION) {
            outcome.state = HttpRequestState::Untrusted;
            outcome.error = message();
        } else if (transfer.tooLarge) {
            outcome.state = HttpRequestState::Error;
            outcome.error = "the response is larger than " + std::to_string(kMaxResponseBytes) + " bytes";
        } else {
            outcome.state = HttpRequestState::Error;
            outcome.error = message();
        }
        return outcome;
    }

    // Starts what was sent, drops what was aborted, moves the transfers on and hands over
    // those that ended; false once the client is stopping.
    bool Turn() {
        std::vector<Submission> started;
        std::vector<std::uint64_t> cancelled;
        {
            std::lock_guard lock(mutex);
            if (stop) return false;
            // Swapped out so that the lock is not held during libcurl's work, which would hold up
            // Send, nor during HandOver, which takes the same mutex.
            started.swap(submissions);
            cancelled.swap(cancels);
        }
        // Submissions go before cancels: a request sent and aborted between two turns is then in
        // the map when its cancel is looked up. The other way round the cancel would find nothing
        // and the request would run on.
        for (Submission& submission : started) {
            std::unique_ptr<Transfer> transfer = Start(submission);
            if (transfer->easy == nullptr || curl_multi_add_handle(multi, transfer->easy) != CURLM_OK) {
                HandOver({submission.id, HttpRequestState::Error, nullptr,
                          std::string("the transfer could not be started")});
                continue;
            }
            transfers.emplace(submission.id, std::move(transfer));
        }
        for (std::uint64_t id : cancelled) {
            auto found = transfers.find(id);
            // The transfer ended before the abort reached it, or was cancelled already; its
            // outcome is handed over, so there is nothing to count again.
            if (found == transfers.end()) continue;
            curl_multi_remove_handle(multi, found->second->easy);
            transfers.erase(found);
            HandOver({id, HttpRequestState::Aborted, nullptr, std::nullopt});
        }
        int running = 0;
        // Does not wait for the network; OnHeader and OnBody run inside this call, on this thread.
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            // Copied now because removing the handle invalidates the message.
            CURLcode code = message->data.result;
            curl_multi_remove_handle(multi, message->easy_handle);
            // Must come before the erase, as it reads the error text and the handle's timings.
            Outcome outcome = Finish(*transfer, code);
            transfers.erase(transfer->id);
            HandOver(std::move(outcome));
        }
        return true;
    }

    // Sleeps up to a second between turns unless there is network activity or a wakeup. libcurl
    // remembers a wakeup sent while no poll is running, so a Send just after Turn ends the next
    // poll at once.
    void Run() {
        while (Turn()) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }

    [[nodiscard]] std::size_t Pending() {
        std::lock_guard lock(mutex);
        return pending;
    }
};

HttpClient::HttpClient(engine::Engine& engine, Threading threading, std::string caFile)
    : impl_(std::make_unique<Impl>(engine, threading, std::move(caFile))) {}

HttpClient::~HttpClient() = default;

void HttpClient::Send(std::shared_ptr<HttpRequest> request) {
    if (request == nullptr || request->completed()) return;
    // Looks for the same object, not for equal content, so two requests with the same address may
    // be open side by side.
    for (const auto& [id, open] : impl_->main->requests) {
        if (open == request) return;
    }
    Submission submission{impl_->nextId++, request->uri().text(), request->method(), request->body(),
                          {}, static_cast<long>(request->connectTimeout.count()),
                          static_cast<long>(request->timeout.count()), request->sendOnce};
    bool hasExpect = false;
    for (const HttpHeader& header : request->headers()) {
        hasExpect = hasExpect || EqualsIgnoreCase(header.name, "Expect");
        // "Name;" is curl's way to send a header whose value is empty.
        submission.headerLines.push_back(header.value.empty() ? header.name + ";"
                                                              : header.name + ": " + header.value);
    }
    // No "Expect: 100-continue" round trip for larger bodies.
    if (!hasExpect) submission.headerLines.emplace_back("Expect:");
    request->SetState(HttpRequestState::Queued);
    impl_->main->requests.emplace(submission.id, std::move(request));
    {
        // The count rises under the same lock as the push, or the worker could finish the request
        // first and lower a count that does not include it yet.
        std::lock_guard lock(impl_->mutex);
        impl_->submissions.push_back(std::move(submission));
        ++impl_->pending;
    }
    curl_multi_wakeup(impl_->multi);
}

// Only queues the id: the completion comes later through HandOver, not inside this call. A request
// that is not open is ignored.
void HttpClient::Abort(const HttpRequest& request) {
    for (const auto& [id, open] : impl_->main->requests) {
        if (open.get() != &request) continue;
        {
            std::lock_guard lock(impl_->mutex);
            impl_->cancels.push_back(id);
        }
        curl_multi_wakeup(impl_->multi);
        return;
    }
}

void HttpClient::Pump(std::chrono::milliseconds wait) {
    if (impl_->worker.joinable()) return;
    // A count that fell during the turn, say from 2 to 1, means a completion is ready for the next
    // frame, so there is no waiting.
    const std::size_t before = impl_->Pending();
    if (!impl_->Turn() || impl_->Pending() < before || wait.count() <= 0 || impl_->transfers.empty()) return;
    curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    impl_->Turn();
}

bool HttpClient::WaitUntilIdle(std::chrono::milliseconds timeout) {
    // No other thread moves the transfers here, so the wait itself has to, in slices of 10 ms
    // until the deadline.
    if (!impl_->worker.joinable()) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (impl_->Pending() > 0 && std::chrono::steady_clock::now() < until) Pump(std::chrono::milliseconds(10));
        return impl_->Pending() == 0;
    }
    std::unique_lock lock(impl_->mutex);
    return impl_->idle.wait_for(lock, timeout, [this] { return impl_->pending == 0; });
}

}  // namespace platform
