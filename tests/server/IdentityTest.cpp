#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "platform/IdentityToken.h"

namespace {

using namespace server_test;

struct IdentityTest : ::testing::Test {
    std::string key = identity::NewKey();
    server::GameRules Rules() {
        server::GameRules rules;
        rules.identityKey = key;
        rules.startBalance = 10'000;
        return rules;
    }
    LiveServer live{{{6, 2, 4}}, Rules()};

    Answer SendAs(const std::string& body, const std::string& token) {
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        Answer answer;
        auto result = live.client->Post("/", headers, body, "text/json");
        if (!result) return answer;
        answer.status = result->status;
        answer.body = result->body;
        answer.json.Parse(answer.body.c_str());
        return answer;
    }
    std::string Token(const std::string& player, std::int64_t expires = kStart + 3600) {
        return identity::IssueToken(key, player, expires);
    }
};

TEST_F(IdentityTest, RequestsAboutAPlayerNeedThatPlayersSignedToken) {
    ASSERT_EQ(SendAs(LoginBody("ann"), Token("ann")).status, 200);
    ASSERT_EQ(SendAs(LoginBody("bob"), Token("bob")).status, 200);

    struct Case {
        const char* name;
        std::string token;
    };
    const Case refused[] = {
        {"none", ""},
        {"another player's", Token("bob")},
        {"expired", Token("ann", kStart)},
        {"signed with another key", identity::IssueToken(identity::NewKey(), "ann", kStart + 3600)},
        {"not a token", "ann"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        for (const std::string& body : {RoundBody("ann", 10'000, {{rules::big, 1'000}}),
                                        PaymentBody("ann", "record_view"), LoginBody("ann"), FairBody("ann", "s")}) {
            Answer answer = SendAs(body, c.token);
            EXPECT_EQ(answer.status, 401);
            ASSERT_TRUE(answer.json.IsObject()) << answer.body;
            EXPECT_EQ(answer.json["errCode"].GetInt(), 104);
        }
    }
    auto [player, rounds] = live.Stored("ann");
    EXPECT_EQ(player.money, 10'000);
    EXPECT_EQ(rounds, 0U);

    EXPECT_EQ(SendAs(RoundBody("ann", 10'000, {{rules::big, 1'000}}), Token("ann")).status, 200);
    EXPECT_EQ(SendAs(R"({"cmd":"genealogy"})", "").status, 200);  // no player in it
}

// The server's clock set two hours forward or back while it runs.
TEST_F(IdentityTest, TokensLiveTheirTimeWhicheverWayTheClockIsSet) {
    constexpr std::int64_t kTwoHours = 2 * 3600;
    // Issued by the server's key at its start, for the longest a token lives.
    const std::string fresh = Token("ann", kStart + identity::kTokenLifetimeSeconds);
    ASSERT_EQ(SendAs(LoginBody("ann"), fresh).status, 200);

    live.clock->Set(kStart + kTwoHours);
    EXPECT_EQ(SendAs(LoginBody("ann"), fresh).status, 200);

    // Fifty minutes past its expiry, and the clock set back two hours.
    live.clock->Advance(identity::kTokenLifetimeSeconds + 50 * 60);
    live.clock->Set(live.clock->Now() - 2 * kTwoHours);
    EXPECT_EQ(SendAs(LoginBody("ann"), fresh).status, 401);
}

TEST_F(IdentityTest, RefusesATokenThatOutlivesAnyIssuedBeyondTheSkewAllowed) {
    constexpr std::int64_t kLongest = identity::kTokenLifetimeSeconds + identity::kClockSkewSeconds;
    EXPECT_EQ(SendAs(LoginBody("ann"), Token("ann", kStart + kLongest)).status, 200);
    const Answer refused = SendAs(LoginBody("ann"), Token("ann", kStart + kLongest + 1));
    EXPECT_EQ(refused.status, 401);
    EXPECT_NE(refused.body.find("ahead"), std::string::npos) << refused.body;
}

}  // namespace
