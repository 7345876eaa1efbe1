// The HTTP client of the game, on libcurl: requests are sent from a worker thread of its own,
// so the frame loop never waits on the network, and each completion is handed to the engine's
// main thread (RunOnMainThread), where the request's completion runs. A caller with nothing
// else to do while it waits (the headless player) may drive the transfers itself instead
// (Threading::Caller, Pump), which saves two thread hand-overs an exchange.
//
// Live on the main thread, inside the engine's life: create it after the engine and destroy
// it before. Destroying it stops the worker; exchanges still open then never complete.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/HttpRequest.h"

namespace engine {
class Engine;
}

namespace platform {

class HttpClient {
public:
    enum class Threading { Worker, Caller };

    // Throws std::runtime_error when libcurl cannot be set up. HTTPS servers are trusted when
    // their certificate is signed by an authority of the system's, or of caFile (PEM) when given.
    explicit HttpClient(engine::Engine& engine, Threading threading = Threading::Worker, std::string caFile = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Main thread. A request already sent or completed is ignored.
    void Send(std::shared_ptr<HttpRequest> request);
    // Main thread. The request completes as Aborted, unless its answer was already handed over.
    void Abort(const HttpRequest& request);

    // Caller threading, main thread: moves the open transfers on, waiting up to `wait` for the
    // network when none has completed; completions run next frame, as with the worker.
    void Pump(std::chrono::milliseconds wait);

    // Blocks until the completion of every request sent so far has been handed to the main
    // thread (the next frame runs them), or until the timeout; false on timeout.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);

    // Bodies longer than this end the exchange as an Error.
    static constexpr std::size_t kMaxResponseBytes = 8 * 1024 * 1024;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
