// A test scene that talks to a game server at a base URL: the engine, the libcurl client
// and a NetworkManager posting to that URL. Exchange sends one request and returns what the
// callback got once the answer has been handled. An https:// URL is checked against caFile.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "platform/HttpClient.h"
#include "protocol/HttpSender.h"
#include "protocol/NetworkManager.h"
#include "support/TestEngine.h"

namespace testing_support {

class NetworkHarness {
public:
    explicit NetworkHarness(std::string baseUrl, std::string caFile = {})
        : client(test.engine, platform::HttpClient::Threading::Worker, std::move(caFile)) {
        manager = &test.engine.CreateObject("NetworkManager").AddComponent<NetworkManager>();
        manager->local_url = std::move(baseUrl);
        manager->SetHttpSender(&sender);
    }

    // Runs the frames that deliver every completion handed over so far.
    bool Settle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        bool idle = client.WaitUntilIdle(timeout);
        test.Frames(1);
        return idle;
    }

    struct Outcome {
        bool called = false;
        std::unique_ptr<BaseResponse> response;
    };
    Outcome Exchange(const BaseRequest& request) {
        auto outcome = std::make_shared<Outcome>();
        manager->Send(request, [outcome](std::unique_ptr<BaseResponse> response) {
            outcome->called = true;
            outcome->response = std::move(response);
        });
        Settle();
        return std::move(*outcome);
    }

    TestEngine test;
    platform::HttpClient client;
    HttpClientSender sender{client};
    NetworkManager* manager = nullptr;
};

}  // namespace testing_support
