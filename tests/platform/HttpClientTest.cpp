/*
 * Sends requests to servers on the local host and checks how each exchange ends: finished, failed,
 * untrusted, timed out, aborted, or never completed because the client was destroyed. Send starts
 * an exchange, WaitUntilIdle waits until it is over, and the callback runs only in a later engine
 * frame, so a test must run a frame before it reads the Completion. The parameterised tests run
 * once for each way of moving exchanges on, and a gate holds back answers that must come late.
 */
#include "platform/HttpClient.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/Gate.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempDir.h"
#include "support/TestEngine.h"

namespace {

using namespace std::chrono_literals;
using platform::HttpRequest;
using platform::HttpRequestState;
using testing_support::Gate;
using testing_support::ScriptedAnswer;
using testing_support::ScriptedHttpServer;

// What the callback saw. The count tells a callback that never ran from one that ran more than
// once, which the state alone would not show.
struct Completion {
    int calls = 0;
    HttpRequestState state = HttpRequestState::Initial;
    bool hadResponse = false;
};

std::shared_ptr<HttpRequest> Post(const std::string& url, Completion& completion) {
    // The callback keeps a reference to the Completion, which must therefore live as long as the
    // request can still complete. The parsed address is used without a check, so the url must be a
    // valid one.
    return std::make_shared<HttpRequest>(*platform::Uri::Parse(url), platform::HttpMethod::Post,
                                         [&completion](HttpRequest& request, platform::HttpResponse* response) {
                                             ++completion.calls;
                                             completion.state = request.state();
                                             // The pointer is null when the exchange ended without
                                             // an answer; only that fact is kept, not the pointer
                                             // itself.
                                             completion.hadResponse = response != nullptr;
                                         });
}

// An endpoint whose answers wait at the gate.
struct GatedServer {
    // Declared before the server so that it is destroyed after it: the handler uses the gate for
    // as long as the server runs.
    Gate gate;
    // The handler captures this, so the struct must stay where it was built.
    ScriptedHttpServer server{[this](const auto&) {
        gate.Wait();
        return ScriptedAnswer{200, "late"};
    }};
    // This runs before the members are destroyed, so a handler still waiting is let go before the
    // server goes down, even when a failed ASSERT ends the test early.
    ~GatedServer() { gate.Open(); }
};

// Every exchange behaves the same whether the client's thread or its caller moves it on.
class HttpClientThreading : public testing::TestWithParam<platform::HttpClient::Threading> {};

INSTANTIATE_TEST_SUITE_P(Both, HttpClientThreading,
                         testing::Values(platform::HttpClient::Threading::Worker,
                                         platform::HttpClient::Threading::Caller),
                         [](const auto& info) {
                             // GoogleTest puts this at the end of the test's name, so it must be
                             // unique and made of letters, digits and underscores.
                             return info.param == platform::HttpClient::Threading::Worker ? "Worker" : "Caller";
                         });

TEST_P(HttpClientThreading, PostsBodyAndHeadersAndCompletesOnTheMainThreadWithTheAnswer) {
    ScriptedHttpServer server([](const auto&) {
        return ScriptedAnswer{201, "{\"ok\":true}", "text/json",
                              {{"Set-Cookie", "JSESSIONID=abc123; Path=/; HttpOnly"},
                               {"Set-Cookie", "theme = dark "},
                               {"Set-Cookie", "no-pair"}}};
    });
    testing_support::TestEngine test;
    platform::HttpClient client(test.engine, GetParam());
    Completion completion;
    auto request = Post(server.url("/post"), completion);
    request->SetBody(std::string(3000, 'x'));
    EXPECT_TRUE(request->AddHeader("Content-Type", "text/json"));
    EXPECT_TRUE(request->AddHeader("X-Game", "sic bo"));

    client.Send(request);
    ASSERT_TRUE(client.WaitUntilIdle(10s));
    EXPECT_EQ(completion.calls, 0) << "completions wait for the next frame";
    test.Frames(1);

    ASSERT_EQ(completion.calls, 1);
    EXPECT_EQ(request->state(), HttpRequestState::Finished);
    ASSERT_NE(request->response(), nullptr);
    EXPECT_EQ(request->response()->statusCode, 201);
    EXPECT_EQ(request->response()->body, "{\"ok\":true}");
    // Three Set-Cookie headers give two cookies. The first loses its attributes after the
    // semicolon, the second the spaces around its name and value, and the third has no equals sign
    // and is dropped.
    ASSERT_EQ(request->response()->cookies.size(), 2u);
    EXPECT_EQ(request->response()->cookies[0].name, "JSESSIONID");
    EXPECT_EQ(request->response()->cookies[0].value, "abc123");
    EXPECT_EQ(request->response()->cookies[1].name, "theme");
    EXPECT_EQ(request->response()->cookies[1].value, "dark");
    auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, std::string(3000, 'x'));
    EXPECT_EQ(received[0].headers.find("Content-Type")->second, "text/json");
    EXPECT_EQ(received[0].headers.find("X-Game")->second, "sic bo");
    // For a larger POST libcurl can add an Expect header and hold the body back until the server
    // agrees; this body must go out without that exchange.
    EXPECT_EQ(received[0].headers.count("Expect"), 0u);
}

// libcurl sends a request again by itself when a kept-alive connection dies before the answer.
TEST_P(HttpClientThreading, ARequestToBeSentOnceGoesOnAConnectionOfItsOwn) {
    ScriptedHttpServer server([](const auto&) { return ScriptedAnswer{200, "{}"}; });
    testing_support::TestEngine test;
    platform::HttpClient client(test.engine, GetParam());
    Completion completion;
    // Each request is waited for before the next is sent, so the connection of the one before is
    // idle and could be reused. No frame is run, since the test looks only at what the server
    // received.
    for (const bool once : {false, false, true}) {
        auto request = Post(server.url(), completion);
        request->sendOnce = once;
        client.Send(request);
        ASSERT_TRUE(client.WaitUntilIdle(10s));
    }
    const auto received = server.received();
    ASSERT_EQ(received.size(), 3u);
    // The client's port tells connections apart: the same port means the second request reused the
    // first one's connection, a different port means a new one was opened.
    EXPECT_EQ(received[1].clientPort, received[0].clientPort) << "kept alive";
    EXPECT_NE(received[2].clientPort, received[1].clientPort);
}

TEST(HttpClient, RefusesHeadersThatWouldSmuggleOthers) {
    Completion completion;
    auto request = Post("http://127.0.0.1/", completion);
    // A line break in a value would end the header there and send X-B as a header of its own. A
    // name may not be empty or hold a space or a colon. A refused header leaves nothing behind, so
    // the list is still empty at the end.
    EXPECT_FALSE(request->AddHeader("X-A", "1\r\nX-B: 2"));
    EXPECT_FALSE(request->AddHeader("X-A", "1\n"));
    EXPECT_FALSE(request->AddHeader("X A", "1"));
    EXPECT_FALSE(request->AddHeader("X-A:", "1"));
    EXPECT_FALSE(request->AddHeader("", "1"));
    EXPECT_TRUE(request->headers().empty());
}

TEST_P(HttpClientThreading, ConnectionRefusedEndsAsAnErrorWithItsMessage) {
    std::string url;
    {
        // The server is started only to obtain a port and is gone when the block ends, so the url
        // then leads to a port where nothing listens.
        ScriptedHttpServer closed([](const auto&) { return ScriptedAnswer{}; });
        url = closed.url();
    }
    testing_support::TestEngine test;
    platform::HttpClient client(test.engine, GetParam());
    Completion completion;
    auto request = Post(url, completion);
    client.Send(request);
    ASSERT_TRUE(client.WaitUntilIdle(10s));
    test.Frames(1);
    EXPECT_EQ(completion.calls, 1);
    EXPECT_EQ(request->state(), HttpRequestState::Error);
    EXPECT_FALSE(completion.hadResponse);
    ASSERT_TRUE(request->error().has_value());
    EXPECT_FALSE(request->error()->empty());
}

// A server whose certificate no authority trusted is told apart from one that is not there.
TEST(HttpClient, AServerWhoseCertificateIsNotTrustedEndsAsUntrusted) {
    testing_support::TempDir dir;
    const std::string key = dir.File("key.pem"), certificate = dir.File("certificate.pem");
    // Makes a self-signed certificate with an unencrypted key, which the server can open without a
    // password. It names the address as a subjectAltName so that the host check passes once the
    // certificate is trusted. The test needs the openssl program and stops here if the command
    // fails.
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj /CN=127.0.0.1 "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + certificate +
                           "' >/dev/null 2>&1")
                              .c_str()),
              0);
    httplib::SSLServer server(certificate.c_str(), key.c_str());
    ASSERT_TRUE(server.is_valid());
    server.Post("/", [](const httplib::Request&, httplib::Response& answer) { answer.set_content("{}", "text/json"); });
    // Binding before the thread starts makes the port known in time for the url, whichever one the
    // system picked.
    const int port = server.bind_to_any_port("127.0.0.1");
    // listen_after_bind does not return until the server is stopped, so it needs a thread of its
    // own; the loop below waits until it is serving.
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
    struct Case {
        const char* name;
        std::string caFile;
        HttpRequestState state;
    } cases[] = {{"trusting the system's authorities", "", HttpRequestState::Untrusted},
                 {"trusting the certificate's own", certificate, HttpRequestState::Finished}};
    // Both cases talk to the same server and differ only in the authority file, so trust alone
    // decides between Untrusted and Finished. The file is given when the client is built, hence a
    // new client for each.
    for (const Case& c : cases) {
        testing_support::TestEngine test;
        platform::HttpClient client(test.engine, platform::HttpClient::Threading::Worker, c.caFile);
        Completion completion;
        auto request = Post(url, completion);
        client.Send(request);
        ASSERT_TRUE(client.WaitUntilIdle(10s)) << c.name;
        test.Frames(1);
        EXPECT_EQ(request->state(), c.state) << c.name << ": " << request->error().value_or("");
    }
    // The order matters: stop makes the serving thread return, and join would wait for ever
    // without it.
    server.stop();
    serving.join();
}

TEST_P(HttpClientThreading, SlowAnswerEndsAsTimedOutAndAbortEndsAsAborted) {
    GatedServer gated;
    testing_support::TestEngine test;
    platform::HttpClient client(test.engine, GetParam());
    Completion timedOut;
    Completion aborted;
    auto slow = Post(gated.server.url("/slow"), timedOut);
    // Far shorter than the wait below, and the gate stays closed meanwhile, so the timeout is what
    // ends this request.
    slow->timeout = 150ms;
    auto cancelled = Post(gated.server.url("/cancelled"), aborted);
    client.Send(slow);
    client.Send(cancelled);
    // Aborting right after Send must work however far the exchange has come, and the callback
    // still runs once, without a response.
    client.Abort(*cancelled);
    // The result is taken before the gate opens, which shows that both requests ended without any
    // answer from the server.
    bool idle = client.WaitUntilIdle(10s);
    gated.gate.Open();
    ASSERT_TRUE(idle);
    test.Frames(1);
    EXPECT_EQ(timedOut.calls, 1);
    EXPECT_EQ(slow->state(), HttpRequestState::TimedOut);
    EXPECT_EQ(aborted.calls, 1);
    EXPECT_EQ(cancelled->state(), HttpRequestState::Aborted);
    EXPECT_FALSE(aborted.hadResponse);
}

TEST_P(HttpClientThreading, ShutsDownWithExchangesOpenAndNeverCompletesThem) {
    GatedServer gated;
    testing_support::TestEngine test;
    Completion completion;
    auto request = Post(gated.server.url(), completion);
    {
        // The client is destroyed at the end of this block while its request still waits at the
        // gate, so its destructor has to give up an open exchange.
        platform::HttpClient client(test.engine, GetParam());
        client.Send(request);
        client.Send(request);  // already sent: ignored
    }
    // The answer is let through only now, when no client is left to take it. The frames that
    // follow would run any completion still queued in the engine.
    gated.gate.Open();
    test.Frames(3);
    EXPECT_EQ(completion.calls, 0);
    EXPECT_FALSE(request->completed());
}

}  // namespace
