// What the network manager needs of an HTTP client: send a request, which later completes
// on the main thread. The app hands in the libcurl client; tests may hand in a fake.
#pragma once

#include <memory>

#include "platform/HttpClient.h"
#include "platform/HttpRequest.h"

class HttpSender {
public:
    virtual ~HttpSender() = default;
    virtual void Send(std::shared_ptr<platform::HttpRequest> request) = 0;
};

class HttpClientSender final : public HttpSender {
public:
    explicit HttpClientSender(platform::HttpClient& client) : client_(client) {}
    void Send(std::shared_ptr<platform::HttpRequest> request) override { client_.Send(std::move(request)); }

private:
    platform::HttpClient& client_;
};
