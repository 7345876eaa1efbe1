/*
 * Checks that a player's chips can be played only with the secret of the player's device or a
 * session token issued for it. Most tests go through SendWith(), which posts a command with the
 * chosen credential and returns the answer along with the two headers that matter; ExpectRefused()
 * or the test then judges it. Tests move the server's clock instead of sleeping, make tokens of
 * their own with identity::IssueToken(), and read the stored player back to see what a request
 * changed. The last test works over raw connections, since it needs to choose the address a
 * request comes from.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ServerTestSupport.h"
#include "platform/IdentityToken.h"

namespace {

using namespace server_test;

// What one request brought back. An empty session or challenge means the header was absent; a
// request with no response at all leaves every field as made.
struct Sent {
    Answer answer;
    std::string session;  // the Session-Token the answer carries
    std::string challenge;  // WWW-Authenticate
};

// A server that checks whose chips these are, on either engine, and players who log in from
// devices of their own.
class OwnershipTest : public OnEachEngine {
protected:
    // Fixed, so that a test can sign tokens the server accepts as its own and vary just the expiry
    // or the device.
    static constexpr const char* kSessionKey = "a session key known to the test";

    // A session lives 1,800 s here, and the renewal test counts on it: under 900 s left brings a
    // new token.
    static server::GameRules Rules() {
        server::GameRules rules;
        rules.ownerCheck = true;
        rules.sessionKey = kSessionKey;
        rules.sessionSeconds = 1800;
        return rules;
    }

    void SetUp() override {
        OnEachEngine::SetUp();
        // A skip in the base SetUp() returns from that function alone, so it has to be looked for
        // here before a server is started.
        if (IsSkipped()) return;
        live = std::make_unique<LiveServer>(kDiceFromSeeds, Rules(), 8, GetParam());
    }

    // An empty authorization or newSecret leaves its header out, which is not the same as sending
    // it blank. The body is stored before it is parsed, and a response without Session-Token gives
    // an empty session, so tests read that as no token issued.
    Sent SendWith(const std::string& body, const std::string& authorization, const std::string& newSecret = {}) {
        httplib::Headers headers;
        if (!authorization.empty()) headers.emplace("Authorization", authorization);
        if (!newSecret.empty()) headers.emplace("New-Device-Secret", newSecret);
        Sent sent;
        auto result = live->client->Post("/", headers, body, "text/json");
        if (!result) return sent;
        sent.answer.status = result->status;
        sent.answer.body = result->body;
        sent.answer.json.Parse(sent.answer.body.c_str());
        sent.session = result->get_header_value("Session-Token");
        sent.challenge = result->get_header_value("WWW-Authenticate");
        return sent;
    }
    static std::string Device(const std::string& secret) { return "Device " + secret; }
    static std::string Bearer(const std::string& token) { return "Bearer " + token; }

    // ASSERT_TRUE returns from this helper alone, keeping the errCode lookup from a member that is
    // not there; the calling test goes on. A refusal must carry no new session and must name both
    // schemes the server takes.
    static void ExpectRefused(const Sent& sent) {
        EXPECT_EQ(sent.answer.status, 401) << sent.answer.body;
        ASSERT_TRUE(sent.answer.json.IsObject() && sent.answer.json.HasMember("errCode")) << sent.answer.body;
        EXPECT_EQ(sent.answer.json["errCode"].GetInt(), 104);
        EXPECT_EQ(sent.session, "");
        EXPECT_EQ(sent.challenge, "Device, Bearer");
    }

    std::unique_ptr<LiveServer> live;
    const std::string annSecret = identity::NewKey();
    const std::string bobSecret = identity::NewKey();
};

TEST_P(OwnershipTest, NoOneButThePlayersDeviceOrSessionPlaysItsChips) {
    const Sent ann = SendWith(LoginBody("ann", "Ann"), Device(annSecret));
    ASSERT_EQ(ann.answer.status, 200) << ann.answer.body;
    ASSERT_FALSE(ann.session.empty());
    const Sent bob = SendWith(LoginBody("bob", "Bob"), Device(bobSecret));
    ASSERT_EQ(bob.answer.status, 200);
    const auto [before, roundsBefore] = live->Stored("ann");

    struct Case {
        const char* name;
        std::string authorization;
    };
    // All eight must fail for each body. The altered session changes its last character to "1" if
    // it was "0" and to "0" otherwise, so it differs whatever the token ends in.
    const Case intruders[] = {
        {"no credential", ""},
        {"another device's secret", Device(bobSecret)},
        {"a secret never seen", Device(identity::NewKey())},
        {"not a secret", Device("ann")},
        {"another player's session", Bearer(bob.session)},
        {"a session signed with another key", Bearer(identity::IssueToken(identity::NewKey(), {"ann", kStart + 600, kStart, identity::DeviceTag(identity::SecretDigest(annSecret))}))},
        {"a session of the player, altered",
         Bearer(ann.session.substr(0, ann.session.size() - 1) + (ann.session.back() == '0' ? "1" : "0"))},
        {"an unknown scheme", "Basic YW5uOmFubg=="},
    };
    // What these could change is what the checks after the loops compare: name, balance, ad count,
    // seed and rounds. The bet stakes the whole balance.
    const std::string asAnn[] = {LoginBody("ann", "Mallory"), PaymentBody("ann", "ad_view"),
                                 RoundBody("ann", before.money, {{rules::big, before.money}}), FairBody("ann", "s")};
    for (const Case& c : intruders) {
        SCOPED_TRACE(c.name);
        for (const std::string& body : asAnn) {
            SCOPED_TRACE(body);
            ExpectRefused(SendWith(body, c.authorization));
        }
    }
    const auto [after, roundsAfter] = live->Stored("ann");
    EXPECT_EQ(after.userName, "Ann");
    EXPECT_EQ(after.money, before.money);
    EXPECT_EQ(after.adViewCount, before.adViewCount);
    EXPECT_EQ(after.serverSeed, before.serverSeed);
    EXPECT_EQ(roundsAfter, 0U);

    // The owner plays on, by session or by device.
    EXPECT_EQ(SendWith(PaymentBody("ann", "ad_view"), Bearer(ann.session)).answer.status, 200);
    EXPECT_EQ(SendWith(FairBody("ann", "s"), Device(annSecret)).answer.status, 200);
    EXPECT_EQ(SendWith(R"({"cmd":"genealogy"})", "").answer.status, 200);  // about no player
}

// Whoever tries ids with any secret learns nothing of which are players.
TEST_P(OwnershipTest, RefusesAnUnknownPlayerAsItRefusesAnotherDevicesInTheSameWords) {
    ASSERT_EQ(SendWith(LoginBody("ann"), Device(annSecret)).answer.status, 200);
    // Login is left out of the commands, since a login with an unused id makes the player instead
    // of being refused.
    const auto asked = [](const std::string& id) {
        return std::vector<std::string>{RoundBody(id, 1'000'000, {{rules::big, 1'000}}), PaymentBody(id, "ad_view"),
                                        FairBody(id, "s")};
    };
    const std::vector<std::string> known = asked("ann"), unknown = asked("anx");
    for (std::size_t i = 0; i < known.size(); ++i) {
        SCOPED_TRACE(known[i]);
        const Sent other = SendWith(known[i], Device(bobSecret));
        const Sent nobody = SendWith(unknown[i], Device(bobSecret));
        ExpectRefused(other);
        ExpectRefused(nobody);
        // The refusal quotes the id asked for, so it is swapped for the other before the two
        // bodies are compared byte for byte. An answer without the id would make replace() throw.
        std::string named = nobody.answer.body;
        named.replace(named.find("anx"), 3, "ann");
        EXPECT_EQ(named, other.answer.body);
    }
}

// The server's clock set two hours forward or back while it runs.
TEST_P(OwnershipTest, ASessionLivesItsTimeWhicheverWayTheClockIsSet) {
    constexpr std::int64_t kTwoHours = 2 * 3600;
    const Sent login = SendWith(LoginBody("ann"), Device(annSecret));
    ASSERT_EQ(login.answer.status, 200);

    // Two hours is four times the session's life of 1,800 s, so this passes only if a changed
    // clock is not taken for time gone by.
    live->clock->Set(kStart + kTwoHours);
    EXPECT_EQ(SendWith(PaymentBody("ann", "ad_info"), Bearer(login.session)).answer.status, 200);

    // Fifty minutes past its expiry, and the clock set back two hours from where it began.
    live->clock->Advance(Rules().sessionSeconds + 50 * 60);
    // Now() is kStart + 7,200 + 4,800, and taking off 14,400 leaves kStart - 2,400, before the
    // login. By that clock the session would have its whole life ahead, yet 4,800 s have gone by
    // and it must be refused.
    live->clock->Set(live->clock->Now() - 2 * kTwoHours);
    ExpectRefused(SendWith(PaymentBody("ann", "ad_info"), Bearer(login.session)));
}

TEST_P(OwnershipTest, RefusesASessionThatOutlivesAnyIssuedBeyondTheSkewAllowed) {
    ASSERT_EQ(SendWith(LoginBody("ann"), Device(annSecret)).answer.status, 200);
    // A token may expire at most one token lifetime plus the allowed skew from now. Both tokens
    // below are signed with the server's own key, so the one second between them is all that
    // decides.
    constexpr std::int64_t kLongest = identity::kTokenLifetimeSeconds + identity::kClockSkewSeconds;
    const std::string device = identity::DeviceTag(identity::SecretDigest(annSecret));
    EXPECT_EQ(SendWith(PaymentBody("ann", "ad_info"),
                       Bearer(identity::IssueToken(kSessionKey, {"ann", kStart + kLongest, kStart, device})))
                  .answer.status,
              200);
    const Sent refused = SendWith(PaymentBody("ann", "ad_info"),
                                  Bearer(identity::IssueToken(kSessionKey, {"ann", kStart + kLongest + 1, kStart, device})));
    ExpectRefused(refused);
    EXPECT_NE(refused.answer.body.find("ahead"), std::string::npos) << refused.answer.body;
}

TEST_P(OwnershipTest, ASessionRunsOutAndIsRenewedWhileUsed) {
    const Sent login = SendWith(LoginBody("ann"), Device(annSecret));
    ASSERT_EQ(login.answer.status, 200);

    live->clock->Advance(600);  // well within its life: no new one
    const Sent early = SendWith(PaymentBody("ann", "ad_info"), Bearer(login.session));
    EXPECT_EQ(early.answer.status, 200);
    EXPECT_EQ(early.session, "");

    // After 1,000 s, 800 of the 1,800 are left, below the 900 that bring a renewal; at 600 s there
    // were still 1,200.
    live->clock->Advance(400);  // under half of its life left
    const Sent late = SendWith(PaymentBody("ann", "ad_info"), Bearer(login.session));
    EXPECT_EQ(late.answer.status, 200);
    ASSERT_FALSE(late.session.empty());

    // This makes 1,800 s since the login, so a session is already refused in the very second its
    // life ends. The one renewed at 1,000 s lasts until 2,800.
    live->clock->Advance(800);  // the first is out; the renewed one is not
    const Sent expired = SendWith(PaymentBody("ann", "ad_info"), Bearer(login.session));
    ExpectRefused(expired);
    EXPECT_NE(expired.answer.body.find("expired"), std::string::npos) << expired.answer.body;
    EXPECT_EQ(SendWith(PaymentBody("ann", "ad_info"), Bearer(late.session)).answer.status, 200);
}

// A session renewed by every use still ends its longest life after the device's proof.
TEST_P(OwnershipTest, ASessionUsedWithoutEndAsksForTheDevicesSecretAgainAfterItsLongestLife) {
    // A step of 1,000 s falls in the second half of a session's 1,800 s, late enough to be renewed
    // and early enough not to have expired. The loop makes 43 uses, the last at 43,000 s.
    constexpr std::int64_t kLongest = 12 * 3600, kStep = 1000;
    std::string session = SendWith(LoginBody("ann"), Device(annSecret)).session;
    ASSERT_FALSE(session.empty());
    int renewals = 0;
    for (std::int64_t at = kStep; at < kLongest; at += kStep) {
        live->clock->Advance(kStep);
        const Sent used = SendWith(PaymentBody("ann", "ad_info"), Bearer(session));
        ASSERT_EQ(used.answer.status, 200) << at << " s after the proof: " << used.answer.body;
        if (!used.session.empty()) {
            session = used.session;
            ++renewals;
        }
    }
    EXPECT_GT(renewals, 20);
    // The integer division gives 43 whole steps, so 43,200 - 43,000 = 200 s remain. The player's
    // session was still accepted that short time ago, so its refusal comes from the age of the
    // proof.
    live->clock->Advance(kLongest - kLongest / kStep * kStep);  // 12 hours after the proof
    const Sent ended = SendWith(PaymentBody("ann", "ad_info"), Bearer(session));
    ExpectRefused(ended);
    EXPECT_NE(ended.answer.body.find("must prove itself again"), std::string::npos) << ended.answer.body;
    const Sent proved = SendWith(PaymentBody("ann", "ad_info"), Device(annSecret));
    EXPECT_EQ(proved.answer.status, 200);
    EXPECT_EQ(SendWith(PaymentBody("ann", "ad_info"), Bearer(proved.session)).answer.status, 200);
}

// As a recovery does, or OPTIONS when the player asks for a new code: whoever had the old
// secret, or a session of it, plays the player no more.
TEST_P(OwnershipTest, ALoginGivingANewDeviceSecretEndsTheOldOneAndItsSessions) {
    const Sent before = SendWith(LoginBody("ann"), Device(annSecret));
    ASSERT_EQ(before.answer.status, 200);
    const std::string newSecret = identity::NewKey();
    const Sent rekeyed = SendWith(LoginBody("ann"), Device(annSecret), newSecret);
    ASSERT_EQ(rekeyed.answer.status, 200) << rekeyed.answer.body;
    ASSERT_FALSE(rekeyed.session.empty());
    EXPECT_EQ(live->Stored("ann").first.credential, identity::SecretDigest(newSecret));

    ExpectRefused(SendWith(PaymentBody("ann", "ad_info"), Device(annSecret)));
    ExpectRefused(SendWith(PaymentBody("ann", "ad_info"), Bearer(before.session)));
    EXPECT_EQ(SendWith(PaymentBody("ann", "ad_info"), Device(newSecret)).answer.status, 200);
    EXPECT_EQ(SendWith(PaymentBody("ann", "ad_info"), Bearer(rekeyed.session)).answer.status, 200);
    // Sent again, as when its answer was lost: the new secret is the player's already.
    EXPECT_EQ(SendWith(LoginBody("ann"), Device(annSecret), newSecret).answer.status, 200);
    EXPECT_EQ(live->Stored("ann").first.credential, identity::SecretDigest(newSecret));
    // The old secret alone cannot give the player another.
    ExpectRefused(SendWith(LoginBody("ann"), Device(annSecret), identity::NewKey()));

    // These credentials are good, so the answer is 400 for a misplaced or malformed new secret,
    // not 401. The stored digest checked after the loop shows that none of them took effect.
    struct Case {
        const char* name;
        std::string body;
        std::string authorization;
        std::string newSecret;
    } misplaced[] = {
        {"on a payment", PaymentBody("ann", "ad_info"), Device(newSecret), identity::NewKey()},
        {"with a session alone", LoginBody("ann"), Bearer(rekeyed.session), identity::NewKey()},
        {"not a secret", LoginBody("ann"), Device(newSecret), "ann"},
    };
    for (const Case& c : misplaced) {
        const Sent refused = SendWith(c.body, c.authorization, c.newSecret);
        EXPECT_EQ(refused.answer.status, 400) << c.name << ": " << refused.answer.body;
    }
    EXPECT_EQ(live->Stored("ann").first.credential, identity::SecretDigest(newSecret));
}

TEST_P(OwnershipTest, APlayerFromBeforeCredentialsBelongsToTheFirstDeviceThatBringsOne) {
    server::PlayerRow old{.userId = "old", .userName = "Old", .money = 123'000, .recordViewCount = 10,
                          .adViewCount = 5, .adViewRenewalTime = kStart + 86400};
    // Put straight into storage, because a login would bind the player to a device at once.
    live->game->storage().InsertPlayer(old);
    ASSERT_EQ(live->Stored("old").first.credential, "");

    // Nothing is bound by a request that is no login.
    ExpectRefused(SendWith(PaymentBody("old", "ad_view"), Device(bobSecret)));
    const Sent bound = SendWith(LoginBody("old", "Old"), Device(annSecret));
    ASSERT_EQ(bound.answer.status, 200) << bound.answer.body;
    EXPECT_EQ(bound.answer.Int("user_money"), 123'000);
    EXPECT_EQ(live->Stored("old").first.credential, identity::SecretDigest(annSecret));

    ExpectRefused(SendWith(LoginBody("old", "Old"), Device(bobSecret)));
    EXPECT_EQ(SendWith(RoundBody("old", 123'000, {{rules::big, 1'000}}), Device(annSecret)).answer.status, 200);
}

TEST_P(OwnershipTest, ANewPlayerIsMadeOnlyForADevice) {
    struct Case {
        const char* name;
        std::string authorization;
    };
    // A secret is 64 hexadecimal digits: "abc" fails on length, and 64 times z has the length but
    // not the digits.
    const Case refused[] = {
        {"no credential", ""},
        {"a session of another key", Bearer(identity::IssueToken(identity::NewKey(), {"new", kStart + 600, kStart,
                                                                               identity::DeviceTag(identity::SecretDigest(annSecret))}))},
        {"a secret too short", Device("abc")},
        {"a secret of 64 digits, not hexadecimal", Device(std::string(64, 'z'))},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        ExpectRefused(SendWith(LoginBody("new"), c.authorization));
        EXPECT_FALSE(live->game->storage().FindPlayer("new"));
    }
    EXPECT_EQ(SendWith(LoginBody("new"), Device(annSecret)).answer.status, 200);
}

// Servers behind one nginx that do not share their key send each other's players back to log
// in at every other request: the server says so, and counts them.
TEST_P(OwnershipTest, SaysOnceAndCountsThatSessionsComeFromAServerWithAnotherKey) {
    ASSERT_EQ(SendWith(LoginBody("ann"), Device(annSecret)).answer.status, 200);
    // Right in player, expiry and device, and wrong in the key alone, as a token from another
    // server would be.
    const std::string otherServers = identity::IssueToken(
        identity::NewKey(), {"ann", kStart + 600, kStart, identity::DeviceTag(identity::SecretDigest(annSecret))});
    // The server runs in this process, so what it logs can be caught here; the capture covers all
    // three refusals and must hold a single line.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) ExpectRefused(SendWith(PaymentBody("ann", "ad_info"), Bearer(otherServers)));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("signed with another key"), std::string::npos) << said;
    const std::string metrics = live->client->Get("/metrics")->body;
    // The newlines on both sides make this match a whole line, so a count of 30 or a longer metric
    // name does not pass.
    EXPECT_NE(metrics.find("\nsicbo_sessions_of_another_key_total 3\n"), std::string::npos) << metrics;
    // A forged session is no other server's.
    std::string forged = identity::IssueToken(kSessionKey, {"ann", kStart + 600, kStart, "0123456789abcdef"});
    forged.back() = forged.back() == '0' ? '1' : '0';
    ExpectRefused(SendWith(PaymentBody("ann", "ad_info"), Bearer(forged)));
    EXPECT_NE(live->client->Get("/metrics")->body.find("\nsicbo_sessions_of_another_key_total 3\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(, OwnershipTest, testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// Finds a header only at the start of a line and in the exact case given. The 4 added are the line
// break before the name and the colon and space after it; a missing header gives an empty string.
std::string HeaderOf(const std::string& answer, const std::string& name) {
    const std::size_t at = answer.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    const std::size_t from = at + name.size() + 4;
    return answer.substr(from, answer.find("\r\n", from) - from);
}

// Secrets tried by the thousand from one address are held to a few a minute.
TEST(Ownership, HoldsTheFailedProofsOfOneAddressToItsRateAndSaysSoOnceAMinute) {
    server::GameRules rules;
    rules.ownerCheck = true;
    rules.sessionKey = identity::NewKey();
    // Three a minute means one more every 60 / 3 = 20 s, the figure expected in Retry-After and in
    // the last step.
    rules.failedProofsPerMinute = 3;
    LiveServer live(kDiceFromSeeds, rules);
    const std::string secret = identity::NewKey();
    // Every call opens a new connection from the address given, so the failures must be counted by
    // address and not by connection.
    const auto send = [&](const std::string& body, const std::string& authorization, const char* from = "127.0.0.1") {
        RawConnection raw(live.game->port(), from);
        return Answered(raw, RawPost(body, "Authorization: " + authorization + "\r\n"));
    };
    const std::string login = send(LoginBody("ann"), "Device " + secret);
    ASSERT_EQ(StatusLine(login), "HTTP/1.1 200 OK") << login;
    const std::string session = HeaderOf(login, "Session-Token");

    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(StatusLine(send(PaymentBody("ann", "ad_info"), "Device " + identity::NewKey())), "HTTP/1.1 401 Unauthorized");
    }
    // Order matters: the first case goes over the rate. From then on the address gets 429 for a
    // secret, right or wrong, and for a forged session, while a valid session still passes, so a
    // player already logged in there can play on.
    struct Case {
        const char* name;
        std::string authorization;
        const char* from;
        const char* status;
    } cases[] = {
        {"one more wrong secret", "Device " + identity::NewKey(), "127.0.0.1", "HTTP/1.1 429 Too Many Requests"},
        {"a forged session", "Bearer " + session.substr(0, session.size() - 1) + "x", "127.0.0.1",
         "HTTP/1.1 429 Too Many Requests"},
        {"the right secret, from there", "Device " + secret, "127.0.0.1", "HTTP/1.1 429 Too Many Requests"},
        {"the player's session, from there", "Bearer " + session, "127.0.0.1", "HTTP/1.1 200 OK"},
        {"the right secret, from elsewhere", "Device " + secret, "127.0.0.2", "HTTP/1.1 200 OK"},
    };
    for (const Case& c : cases) {
        const std::string answer = send(PaymentBody("ann", "ad_info"), c.authorization, c.from);
        EXPECT_EQ(StatusLine(answer), c.status) << c.name << ": " << answer;
        const bool heldBack = std::string(c.status).find("429") != std::string::npos;
        EXPECT_EQ(HeaderOf(answer, "Retry-After"), heldBack ? "20" : "") << c.name;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("127.0.0.1 failed more than 3 proofs"), std::string::npos) << said;

    live.clock->Advance(20);
    EXPECT_EQ(StatusLine(send(PaymentBody("ann", "ad_info"), "Device " + secret)), "HTTP/1.1 200 OK");
}

}  // namespace
