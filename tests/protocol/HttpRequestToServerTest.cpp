/*
 * Checks how HttpRequestToServer carries cookies and the session id from an answer to later
 * requests, and how it tells a failed exchange from a good one. Both meet in HasSystemError:
 * besides giving its verdict it stores the cookies of a good answer, and on failure it leaves the
 * earlier state alone. The tests reach private members through HttpRequestToServerProbe. Apart
 * from the singleton test, they build their own helper, so no cookies pass from one test to
 * another.
 */
#include "protocol/HttpRequestToServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Reaches the helper's private state, as the friend it declares.
class HttpRequestToServerProbe {
public:
    explicit HttpRequestToServerProbe(HttpRequestToServer& helper) : helper_(helper) {}
    void InitCookies() { helper_.InitCookies(); }
    // The pointer type chooses the direction: a request gets the table as headers, while a
    // response fills the table.
    void UpdateCookies(platform::HttpRequest* request) { helper_.UpdateCookies(request); }
    void UpdateCookies(const platform::HttpResponse* response) { helper_.UpdateCookies(response); }
    bool HasSystemError(const platform::HttpRequest& request, const platform::HttpResponse* response) {
        return helper_.HasSystemError(request, response);
    }
    [[nodiscard]] const auto& Cookies() const { return helper_.Cookies; }
    [[nodiscard]] const std::string& jsessionId() const { return helper_.jsessionId; }
    [[nodiscard]] std::string jsessionId_16() const { return helper_.jsessionId_16(); }
    [[nodiscard]] bool QueueEmpty() const { return helper_.httpRequestQueue.empty(); }

private:
    // A reference, not a copy, so the helper must outlive the probe.
    HttpRequestToServer& helper_;
};

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::shared_ptr<platform::HttpRequest> MakeRequest() {
    // The optional is dereferenced unchecked because the literal is a valid URI. No answer comes
    // from the network; tests that need one pass it to Complete themselves.
    return std::make_shared<platform::HttpRequest>(*platform::Uri::Parse("http://127.0.0.1/"),
                                                   platform::HttpMethod::Post, nullptr);
}

std::unique_ptr<platform::HttpResponse> Answer(int status, std::vector<platform::HttpCookie> cookies) {
    auto response = std::make_unique<platform::HttpResponse>();
    response->statusCode = status;
    response->cookies = std::move(cookies);
    return response;
}

TEST(HttpRequestToServer, IsOneInstanceWithAnEmptyQueue) {
    HttpRequestToServer* helper = HttpRequestToServer::Instance();
    EXPECT_EQ(helper, HttpRequestToServer::Instance());
    // Holds because no test here queues anything on the shared instance.
    EXPECT_TRUE(HttpRequestToServerProbe(*helper).QueueEmpty());
}

TEST(HttpRequestToServer, InitCookiesFillsOnlyAnEmptyTable) {
    HttpRequestToServer helper;
    HttpRequestToServerProbe probe(helper);
    probe.InitCookies();
    // The second call finds a filled table and must not add the pair again.
    probe.InitCookies();
    EXPECT_EQ(probe.Cookies(), (Pairs{{"accept-encoding", "compress,deflate"}}));
}

TEST(HttpRequestToServer, ReplaysEveryPairAsItsOwnHeaderInTableOrder) {
    HttpRequestToServer helper;
    HttpRequestToServerProbe probe(helper);
    probe.InitCookies();
    // The second b replaces the value of the first but keeps its place, so the order stays b, a,
    // with b at 3. Appending it instead would send two headers for one cookie.
    auto set = Answer(200, {{"b", "2"}, {"a", "1"}, {"b", "3"}});
    probe.UpdateCookies(set.get());
    auto request = MakeRequest();
    probe.UpdateCookies(request.get());
    // A bare nullptr would fit both overloads, so the cast picks the request one. The call must
    // simply return.
    probe.UpdateCookies(static_cast<platform::HttpRequest*>(nullptr));
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& header : request->headers()) headers.emplace_back(header.name, header.value);
    EXPECT_EQ(headers, (Pairs{{"accept-encoding", "compress,deflate"}, {"b", "3"}, {"a", "1"}}));
}

TEST(HttpRequestToServer, LaterJSessionIdOfOneAnswerWins) {
    HttpRequestToServer helper;
    HttpRequestToServerProbe probe(helper);
    auto request = MakeRequest();
    // Complete comes first, since HasSystemError judges the state and the response that it stores
    // in the request.
    request->Complete(platform::HttpRequestState::Finished,
                      Answer(200, {{"JSESSIONID", "first"}, {"JSESSIONID", "second"}}));
    EXPECT_FALSE(probe.HasSystemError(*request, request->response()));
    // InitCookies was not called, so the session cookie stands alone, once, with its later value.
    EXPECT_EQ(probe.Cookies(), (Pairs{{"JSESSIONID", "second"}}));
    EXPECT_EQ(probe.jsessionId(), "second");
}

struct ErrorCase {
    const char* name;
    platform::HttpRequestState state;
    int status;  // 0: no response
    std::optional<std::string> error;
    bool failed;
};

void PrintTo(const ErrorCase& row, std::ostream* out) { *out << row.name; }

// The line between good and failed is status 400: 399 passes and 400 does not. The states other
// than Finished fail with no response at all, with or without a message.
const ErrorCase kErrorCases[] = {
    {"Status200", platform::HttpRequestState::Finished, 200, std::nullopt, false},
    {"Status399", platform::HttpRequestState::Finished, 399, std::nullopt, false},
    {"Status400", platform::HttpRequestState::Finished, 400, std::nullopt, true},
    {"Status500", platform::HttpRequestState::Finished, 500, std::nullopt, true},
    {"ErrorWithMessage", platform::HttpRequestState::Error, 0, "Could not connect", true},
    {"TimedOutWithoutMessage", platform::HttpRequestState::TimedOut, 0, std::nullopt, true},
    {"Aborted", platform::HttpRequestState::Aborted, 0, std::nullopt, true},
};

class HasSystemError : public testing::TestWithParam<ErrorCase> {};

TEST_P(HasSystemError, TellsFailureAndTakesCookiesOnlyOnSuccess) {
    const ErrorCase& row = GetParam();
    HttpRequestToServer helper;
    HttpRequestToServerProbe probe(helper);
    // Sets the id without adding a cookie, so a table that is not empty afterwards can only have
    // been filled from the answer.
    helper.UpdateJSesstionId("before");
    auto request = MakeRequest();
    // The 400 and 500 rows carry the cookie as well, which shows that cookies of a failed answer
    // are ignored rather than merely missing.
    request->Complete(row.state, row.status != 0 ? Answer(row.status, {{"JSESSIONID", "after"}}) : nullptr,
                      row.error);
    EXPECT_EQ(probe.HasSystemError(*request, request->response()), row.failed);
    EXPECT_EQ(probe.jsessionId(), row.failed ? "before" : "after");
    EXPECT_EQ(probe.Cookies().empty(), row.failed);
}

// The row names become parts of test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Exchanges, HasSystemError, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpRequestToServer, EmptySessionIdKeepsThePreviousOneWithoutACookie) {
    HttpRequestToServer helper;
    HttpRequestToServerProbe probe(helper);
    helper.UpdateJSesstionId("abc");
    // An empty text and an absent one both count as no new id, so neither can wipe out a running
    // session.
    helper.UpdateJSesstionId("");
    helper.UpdateJSesstionId(std::nullopt);
    EXPECT_EQ(probe.jsessionId(), "abc");
}

TEST(HttpRequestToServer, SessionIdOf16IsTheFirst16Characters) {
    struct Row {
        std::string id;
        std::string first16;
    };
    // An id shorter than 16 characters comes back whole, without padding or error; the one with 17
    // loses its last.
    const Row rows[] = {
        {"", ""},
        {"0123456789abcdef", "0123456789abcdef"},
        {"0123456789abcdefg", "0123456789abcdef"},
        {"short", "short"},
    };
    for (const Row& row : rows) {
        HttpRequestToServer helper;
        HttpRequestToServerProbe probe(helper);
        // The empty row makes no update at all and so covers a helper that has never had a
        // session.
        if (!row.id.empty()) helper.UpdateJSesstionId(row.id);
        EXPECT_EQ(probe.jsessionId_16(), row.first16) << row.id;
    }
}

TEST(HttpRequestToServer, LogStringWrapsTheTextInTheColourTags) {
    HttpRequestToServer helper;
    EXPECT_EQ(helper.GetLogString("boom", HttpRequestToServer::eColor::red), "<color=red>boom</color>");
    EXPECT_EQ(helper.GetLogString("", HttpRequestToServer::eColor::lightblue), "<color=lightblue></color>");
    EXPECT_EQ(HttpRequestToServer::ColorName(HttpRequestToServer::eColor::aqua), "aqua");
    EXPECT_EQ(HttpRequestToServer::ColorName(HttpRequestToServer::eColor::yellow), "yellow");
    // Fixes the enumerator's number, which would shift if a colour were inserted before it.
    EXPECT_EQ(static_cast<int>(HttpRequestToServer::eColor::teal), 19);
}

}  // namespace
