/*
 * Drives a NetworkManager from request to callback and checks what is posted, what is logged and
 * what the caller gets back. The first tests post to a scripted HTTP server through
 * NetworkHarness; the later ones hand requests to a FakeSender, which keeps them until the test
 * completes them with a chosen state and answer. That second way reaches timeouts, a destroyed
 * manager or a refused session without a network. Several tests compare the whole log, so a change
 * to its wording or order shows up here.
 */
#include "protocol/NetworkManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/LocalGamesServices.h"
#include "support/NetworkHarness.h"
#include "support/ScriptedHttpServer.h"
#include "support/TestEngine.h"

namespace {

using testing_support::NetworkHarness;
using testing_support::ScriptedAnswer;
using testing_support::ScriptedHttpServer;

// Stands before the request text, the state name and the body in the log, but not before the
// status code line.
const std::string kNet = "<color=lime>:: NET :: </color>";
const std::string kGenealogyAnswer = R"({"cmd":"genealogy","data":{"game_genealogy":[1,1],"client_build_version":"1.0.0"}})";
const std::string kGameAnswer = R"({"cmd":"game","data":{"dice":[1,2,3],"user_money":5}})";
const std::string kLoginAnswer = R"({"cmd":"login","data":{"user_money":1000,"record_view_count":3}})";

enum class Delivered { Nothing, Genealogy, Login, Game };

// Tells the answer by the class that was built, not by its cmd text. Nothing stands for null and
// also for a class not listed here, so the tests count callbacks as well to tell a dropped answer
// from a null one.
Delivered KindOf(const BaseResponse* response) {
    if (response == nullptr) return Delivered::Nothing;
    if (dynamic_cast<const Response_Genealogy*>(response) != nullptr) return Delivered::Genealogy;
    if (dynamic_cast<const Response_Login*>(response) != nullptr) return Delivered::Login;
    if (dynamic_cast<const Response_Game*>(response) != nullptr) return Delivered::Game;
    return Delivered::Nothing;
}

struct AnswerCase {
    const char* name;
    // A factory rather than a request, because ValuesIn copies the rows and a unique_ptr member
    // could not be copied.
    std::function<std::unique_ptr<BaseRequest>()> request;
    ScriptedAnswer answer;
    std::string loggedBody;  // the answer text as logged, trimmed
    Delivered delivered;
    bool withCallback = true;
};

void PrintTo(const AnswerCase& row, std::ostream* out) { *out << row.name; }

auto Genealogy = [] { return std::make_unique<Request_Genealogy>(); };
auto Login = [] { return std::make_unique<Request_Login>("p1", "Ann"); };
auto Game = [] { return std::make_unique<Request_Game>("p1", 0, 1000, std::vector<std::int64_t>(52, 0)); };

// Neither the status nor the type of the request decides what is delivered: a 500 carrying a game
// answer arrives as Game, and so does a game answer to a genealogy request. The cmd must match in
// case, and the data must decode, so 5.0 for an integer member drops the answer. A dropped body is
// still logged, trimmed: " null " appears as null.
const AnswerCase kAnswers[] = {
    {"NormalAnswer", Genealogy, {200, kGenealogyAnswer}, kGenealogyAnswer, Delivered::Genealogy},
    {"Status500WithKnownCmdIsDelivered", Game, {500, kGameAnswer}, kGameAnswer, Delivered::Game},
    {"Html404IsDroppedAfterItsBodyIsLogged", Genealogy,
     {404, "<html><body>Not Found</body></html>", "text/html"}, "<html><body>Not Found</body></html>",
     Delivered::Nothing},
    {"WhiteSpaceAroundTheBodyIsTrimmed", Login, {200, "\r\n  " + kLoginAnswer + " \n"}, kLoginAnswer,
     Delivered::Login},
    {"CapitalisedLoginIsDropped", Login, {200, R"({"cmd":"Login","data":{}})"}, R"({"cmd":"Login","data":{}})",
     Delivered::Nothing},
    {"GenealogyAnsweredWithGameHandsOverAGameAnswer", Genealogy, {200, kGameAnswer}, kGameAnswer, Delivered::Game},
    {"EmptyCallbackIsPostedAndLoggedOnly", Login, {200, kLoginAnswer}, kLoginAnswer, Delivered::Nothing, false},
    {"EmptyBodyIsDropped", Login, {200, ""}, "", Delivered::Nothing},
    {"NullBodyIsDropped", Login, {200, " null "}, "null", Delivered::Nothing},
    {"MissingCmdIsDropped", Login, {200, R"({"data":{}})"}, R"({"data":{}})", Delivered::Nothing},
    {"UnknownCmdIsDropped", Login, {200, R"({"cmd":"shop"})"}, R"({"cmd":"shop"})", Delivered::Nothing},
    {"KnownCmdThatDoesNotDecodeIsDropped", Game, {200, R"({"cmd":"game","data":{"user_money":5.0}})"},
     R"({"cmd":"game","data":{"user_money":5.0}})", Delivered::Nothing},
};

class OddAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(OddAnswer, IsHandledAndLoggedInOrder) {
    const AnswerCase& row = GetParam();
    ScriptedHttpServer server([&](const auto&) { return row.answer; });
    NetworkHarness net(server.url("/sicbo"));
    std::unique_ptr<BaseRequest> request = row.request();

    int calls = 0;
    Delivered delivered = Delivered::Nothing;
    NetworkManager::ResponseCallback callback;
    if (row.withCallback) {
        callback = [&](std::unique_ptr<BaseResponse> response) {
            ++calls;
            delivered = KindOf(response.get());
        };
    }
    ASSERT_TRUE(net.manager->Send(*request, callback));
    ASSERT_TRUE(net.Settle());
    // Extra frames give a late or repeated callback the chance to show up in calls before it is
    // read.
    net.test.Frames(3);

    EXPECT_EQ(calls, row.delivered == Delivered::Nothing ? 0 : 1);
    EXPECT_EQ(delivered, row.delivered);
    // Compares the full list, so an additional line fails as well as a missing one. For the 500
    // row it holds the request, Finished, response.StatusCode : 500 and the body, in that order.
    EXPECT_EQ(net.test.log.texts(),
              (std::vector<std::string>{kNet + request->ToJson(), kNet + "Finished",
                                        "response.StatusCode : " + std::to_string(row.answer.status),
                                        kNet + row.loggedBody}));
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].path, "/sicbo");
}

INSTANTIATE_TEST_SUITE_P(Answers, OddAnswer, testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// The name holds characters outside ASCII, so its lengths in characters and in bytes differ: in
// UTF-8 these 8 characters take 11 bytes. A Content-Length counted in characters would not match
// the size of the body received.
TEST(NetworkManager, PostsTheRequestTextWithItsTypeAndByteLength) {
    ScriptedHttpServer server([](const auto&) { return ScriptedAnswer{200, kLoginAnswer}; });
    NetworkHarness net(server.url());
    Request_Login request("p1", "J\u00fcrgen \u674e");

    auto outcome = net.Exchange(request);

    ASSERT_TRUE(outcome.called);
    EXPECT_EQ(KindOf(outcome.response.get()), Delivered::Login);
    EXPECT_EQ(static_cast<Response_Login&>(*outcome.response).data->user_money, 1000);
    auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, request.ToJson());
    auto header = [&](const char* name) {
        auto found = received[0].headers.find(name);
        return found != received[0].headers.end() ? found->second : std::string("(none)");
    };
    EXPECT_EQ(header("Content-Type"), "text/json");
    EXPECT_EQ(header("Content-Length"), std::to_string(received[0].body.size()));
    EXPECT_EQ(received[0].headers.count("Content-Length"), 1u);
}

// Only the two game requests may carry the round key header, and their keys must differ. The
// checks go by position, so received() has to keep the order of the exchanges: game, game, login,
// genealogy.
TEST(NetworkManager, NamesEachRoundWithAKeyOfItsOwnAndNoOtherRequest) {
    ScriptedHttpServer server([](const auto&) { return ScriptedAnswer{200, kGameAnswer}; });
    NetworkHarness net(server.url());
    net.Exchange(*Game());
    net.Exchange(*Game());
    net.Exchange(*Login());
    net.Exchange(*Genealogy());

    auto received = server.received();
    ASSERT_EQ(received.size(), 4u);
    std::vector<std::string> keys;
    for (const auto& request : received) {
        auto found = request.headers.find(NetworkManager::kRoundKeyHeader);
        keys.push_back(found != request.headers.end() ? found->second : "");
    }
    EXPECT_FALSE(keys[0].empty());
    EXPECT_FALSE(keys[1].empty());
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_EQ(keys[2], "");
    EXPECT_EQ(keys[3], "");
}

TEST(NetworkManager, ConnectionFailureLogsTheStateAndNeverCallsBack) {
    std::string url;
    {
        // The server lives only inside this block. Its address is copied out first, so the request
        // below goes to a place where it no longer answers.
        ScriptedHttpServer closed([](const auto&) { return ScriptedAnswer{}; });
        url = closed.url();
    }
    NetworkHarness net(url);
    Request_Genealogy request;

    auto outcome = net.Exchange(request);

    EXPECT_FALSE(outcome.called);
    EXPECT_EQ(net.test.log.texts(), (std::vector<std::string>{kNet + request.ToJson(), kNet + "Error"}));
}

// Completes requests the way the test tells it to, without a network.
class FakeSender final : public HttpSender {
public:
    // Returns without completing anything, so a request stays open until the test calls Complete
    // on it. Holding the shared pointer keeps it alive, and the index in sent is the order of
    // sending.
    void Send(std::shared_ptr<platform::HttpRequest> request) override { sent.push_back(std::move(request)); }
    std::vector<std::shared_ptr<platform::HttpRequest>> sent;
};

// The manager belongs to an object in the engine, so the pointer is not to be used once that
// object has been destroyed.
struct Harness {
    testing_support::TestEngine test;
    FakeSender sender;
    NetworkManager* manager = nullptr;

    Harness() {
        manager = &test.engine.CreateObject("NetworkManager").AddComponent<NetworkManager>();
        manager->local_url = "http://127.0.0.1:8080/local";
        manager->amazon_url = "https://game.example/api";
        manager->SetHttpSender(&sender);
    }
};

TEST(NetworkManager, NoResponseLogsOnlyTheStateName) {
    const platform::HttpRequestState states[] = {platform::HttpRequestState::TimedOut,
                                                 platform::HttpRequestState::ConnectionTimedOut,
                                                 platform::HttpRequestState::Aborted};
    for (platform::HttpRequestState state : states) {
        Harness h;
        bool called = false;
        ASSERT_TRUE(h.manager->Send(Request_Genealogy(), [&](auto) { called = true; }));
        h.test.log.Clear();
        h.sender.sent.at(0)->Complete(state, nullptr);
        EXPECT_FALSE(called);
        EXPECT_EQ(h.test.log.texts(), (std::vector<std::string>{kNet + std::string(platform::ToString(state))}));
    }
}

TEST(NetworkManager, ServerTypeChoosesTheAddress) {
    struct Row {
        NetworkManager::eServerType type;
        std::string expected;
    };
    // The value 7 matches neither row above it and still gets the amazon address, so that address
    // is the fallback.
    const Row rows[] = {
        {NetworkManager::Local, "http://127.0.0.1:8080/local"},
        {NetworkManager::Aamazon, "https://game.example/api"},
        {static_cast<NetworkManager::eServerType>(7), "https://game.example/api"},
    };
    for (const Row& row : rows) {
        Harness h;
        h.manager->server_type = row.type;
        EXPECT_EQ(h.manager->GetURL(), row.expected);
        ASSERT_TRUE(h.manager->Send(Request_Genealogy(), nullptr));
        EXPECT_EQ(h.sender.sent.at(0)->uri().text(), row.expected);
    }
}

TEST(NetworkManager, MalformedAddressFailsBeforeAnythingIsPosted) {
    const char* urls[] = {"", "not a url", "127.0.0.1:8080", "http://", "http://exa mple.com/", "http://host:99999/",
                          "/relative/path"};
    for (const char* url : urls) {
        Harness h;
        h.manager->local_url = url;
        EXPECT_FALSE(h.manager->GetURI().has_value()) << url;
        EXPECT_FALSE(h.manager->Send(Request_Genealogy(), [](auto) {})) << url;
        EXPECT_TRUE(h.sender.sent.empty()) << url;
        // No request line either, so the address has to be checked before the request is logged.
        EXPECT_EQ(h.test.log.Count(":: NET ::"), 0u) << url;
    }
}

TEST(NetworkManager, AnswerForAManagerThatLeftTheSceneIsDropped) {
    Harness h;
    bool called = false;
    ASSERT_TRUE(h.manager->Send(Request_Genealogy(), [&](auto) { called = true; }));
    h.test.engine.Destroy(h.manager->gameObject());
    h.test.Frames(1);
    h.test.log.Clear();
    auto response = std::make_unique<platform::HttpResponse>();
    response->statusCode = 200;
    response->body = kGenealogyAnswer;
    // The sender still holds the request after the manager has gone, so completing it has to
    // notice that and neither call back nor log, not even the state name.
    h.sender.sent.at(0)->Complete(platform::HttpRequestState::Finished, std::move(response));
    EXPECT_FALSE(called);
    EXPECT_TRUE(h.test.log.texts().empty());
}

std::string Authorization(const platform::HttpRequest& request) {
    for (const platform::HttpHeader& header : request.headers()) {
        if (header.name == "Authorization") return header.value;
    }
    return "(none)";
}

// Completes a request as Finished, with a session-token header only when a session is given. The
// manager handles the answer inside Complete, so callers can check its token and the sender's list
// straight after this returns.
void Answer(platform::HttpRequest& request, int status, const std::string& body, const std::string& session = "") {
    auto response = std::make_unique<platform::HttpResponse>();
    response->statusCode = status;
    response->body = body;
    if (!session.empty()) response->headers.push_back({"session-token", session});
    request.Complete(platform::HttpRequestState::Finished, std::move(response));
}

TEST(NetworkManager, ProvesThePlayerWithTheDeviceSecretThenTheSessionAndOnceMoreWithTheSecretWhenItRunsOut) {
    Harness h;
    LocalGamesServices games(h.test.engine, {"/nonexistent/leaderboard", 0, 0});
    games.Initialize({});
    games.Authenticate({});
    h.test.Frames(1);
    // The manager is not given games directly; it reaches the device secret through the installed
    // client, so this comes before the first Send.
    GamesServicesClient::Install(&games);
    GamesServicesClient::Activate();
    const std::string device = "Device " + games.DeviceSecret();
    int answered = 0;
    auto count = [&](auto) { ++answered; };

    ASSERT_TRUE(h.manager->Send(Request_Login(games.PlayerId(), "Ann"), count));
    EXPECT_EQ(Authorization(*h.sender.sent.at(0)), device);
    Answer(*h.sender.sent.at(0), 200, kLoginAnswer, "tok-one");
    EXPECT_EQ(h.manager->sessionToken(), "tok-one");

    ASSERT_TRUE(h.manager->Send(Request_Login(games.PlayerId(), "Ann"), count));
    EXPECT_EQ(Authorization(*h.sender.sent.at(1)), "Bearer tok-one");
    // A 401 to a request that carried the session is not passed to the callback. The same body
    // goes out again with the device secret, so three requests lead to two calls of count.
    Answer(*h.sender.sent.at(1), 401, R"({"cmd":"login","errCode":104,"message":"expired"})");
    ASSERT_EQ(h.sender.sent.size(), 3U);  // sent again at once, with the secret
    EXPECT_EQ(h.sender.sent[2]->body(), h.sender.sent[1]->body());
    EXPECT_EQ(Authorization(*h.sender.sent[2]), device);
    Answer(*h.sender.sent[2], 200, kLoginAnswer, "tok-two");
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(h.manager->sessionToken(), "tok-two");

    // The secret refused too is the answer: no third try.
    ASSERT_TRUE(h.manager->Send(Request_Login(games.PlayerId(), "Ann"), count));
    EXPECT_EQ(Authorization(*h.sender.sent.at(3)), "Bearer tok-two");
    Answer(*h.sender.sent[3], 401, R"({"cmd":"login","errCode":104,"message":"expired"})");
    ASSERT_EQ(h.sender.sent.size(), 5U);
    EXPECT_EQ(Authorization(*h.sender.sent[4]), device);
    // This 401 answers a request that already carried the secret, so the list stays at five, and
    // the session token is cleared.
    Answer(*h.sender.sent[4], 401, R"({"cmd":"login","errCode":104,"message":"another device"})");
    EXPECT_EQ(h.sender.sent.size(), 5U);
    EXPECT_EQ(h.manager->sessionToken(), "");
    EXPECT_EQ(h.test.log.Count(games.DeviceSecret()), 0U);
    EXPECT_EQ(h.test.log.Count("tok-two"), 0U);
    // games is a local object, so the global client has to let go of it before the test returns.
    GamesServicesClient::Install(nullptr);
}

}  // namespace
