// An HTTP transport without a network: keeps every request the network manager sends and
// completes one with the answer a test gives, on the test's own call.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/HttpRequest.h"
#include "protocol/HttpSender.h"

namespace testing_support {

class FakeHttpSender final : public HttpSender {
public:
    void Send(std::shared_ptr<platform::HttpRequest> request) override { sent.push_back(std::move(request)); }

    // The requests whose body holds text, in the order sent.
    [[nodiscard]] std::vector<platform::HttpRequest*> Sent(std::string_view text) const {
        std::vector<platform::HttpRequest*> found;
        for (const auto& request : sent) {
            if (request->body().find(text) != std::string::npos) found.push_back(request.get());
        }
        return found;
    }

    static void Answer(platform::HttpRequest& request, std::string body, int status = 200) {
        auto response = std::make_unique<platform::HttpResponse>();
        response->statusCode = status;
        response->body = std::move(body);
        request.Complete(platform::HttpRequestState::Finished, std::move(response));
    }

    std::vector<std::shared_ptr<platform::HttpRequest>> sent;
};

}  // namespace testing_support
