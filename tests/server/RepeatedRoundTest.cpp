// A round sent again, by the transport or by anyone, under the key it was booked with: answered
// as the first time and booked once. And a round rolled from a seed that a reveal on another
// server has just given up: never booked on the seed that replaced it.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "ServerTestSupport.h"
#include "platform/Crypto.h"

namespace {

using namespace server_test;

class RepeatedRoundOn : public OnEachEngine {};
INSTANTIATE_TEST_SUITE_P(, RepeatedRoundOn, testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

Answer PostKeyed(httplib::Client& client, const std::string& body, const std::string& key) {
    Answer answer;
    auto result = client.Post("/", httplib::Headers{{"Idempotency-Key", key}}, body, "text/json");
    if (!result) return answer;
    answer.status = result->status;
    answer.body = result->body;
    answer.json.Parse(answer.body.c_str());
    return answer;
}

// A later try of a round under its key, as a client that lost the answer sends it.
Answer PostAgain(httplib::Client& client, const std::string& body, const std::string& key) {
    Answer answer;
    auto result = client.Post("/", httplib::Headers{{"Idempotency-Key", key}, {"Round-Attempt", "2"}}, body, "text/json");
    if (!result) return answer;
    answer.status = result->status;
    answer.body = result->body;
    answer.json.Parse(answer.body.c_str());
    return answer;
}

// BIG and SMALL alike on a roll that is no triple leave the balance as it was, so a round sent
// again passes every check of the balance.
std::string EvenRound(const std::string& id, std::int64_t balance) {
    return RoundBody(id, balance, {{rules::big, 1'000}, {rules::small, 1'000}});
}

TEST_P(RepeatedRoundOn, RepeatUnderItsKeyGetsTheSameAnswerAndIsBookedOnce) {
    LiveServer live({{6, 2, 4}, {1, 2, 3}}, {}, 8, GetParam());
    const std::int64_t balance = live.Send(LoginBody("ann")).Int("user_money");
    ASSERT_EQ(live.Send(LoginBody("bob")).status, 200);

    const Answer first = PostKeyed(*live.client, EvenRound("ann", balance), "round-1");
    ASSERT_EQ(first.status, 200) << first.body;
    ASSERT_EQ(first.Int("user_money"), balance);
    live.clock->Advance(30);
    const Answer again = PostKeyed(*live.client, EvenRound("ann", balance), "round-1");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(live.Stored("ann").second, 1u);

    // The key is the player's own: another player's round under it is a round of his, and so is
    // its repeat. More players than the SQLite set has files, so that some share one.
    std::vector<std::string> others = {"bob"};
    for (int p = 1; p < server::SqliteStorage::kFiles; ++p) {
        others.push_back("p" + std::to_string(p));
        ASSERT_EQ(live.Send(LoginBody(others.back())).status, 200);
    }
    std::vector<std::string> theirs;
    for (const std::string& id : others) {
        const Answer answer = PostKeyed(*live.client, EvenRound(id, balance), "round-1");
        EXPECT_EQ(answer.status, 200) << id << ": " << answer.body;
        EXPECT_NE(answer.body, first.body) << id;
        theirs.push_back(answer.body);
    }
    for (std::size_t p = 0; p < others.size(); ++p) {
        const Answer again = PostKeyed(*live.client, EvenRound(others[p], balance), "round-1");
        EXPECT_EQ(again.body, theirs[p]) << others[p];
        EXPECT_EQ(live.Stored(others[p]).second, 1u) << others[p];
    }

    // The key of a booked round names that round alone.
    const Answer other = PostKeyed(*live.client, RoundBody("ann", balance, {{rules::big, 2'000}}), "round-1");
    EXPECT_EQ(other.status, 422) << other.body;
    EXPECT_EQ(live.Stored("ann").second, 1u);

    // Without a key, a round is played as sent, as older clients expect.
    EXPECT_EQ(live.Send(EvenRound("ann", balance)).status, 200);
    EXPECT_EQ(live.Send(EvenRound("ann", balance)).status, 200);
    EXPECT_EQ(live.Stored("ann").second, 3u);
}

// A reveal starts the nonce again: the answers kept from before it are kept on all the same.
TEST_P(RepeatedRoundOn, KeepsTheAnswersOfRoundsPlayedBeforeASeedWasRevealed) {
    LiveServer live(kDiceFromSeeds, {}, 8, GetParam());
    const std::int64_t balance = live.Send(LoginBody("ann")).Int("user_money");
    const Answer before = PostKeyed(*live.client, EvenRound("ann", balance), "before-reveal");
    ASSERT_EQ(before.status, 200) << before.body;
    ASSERT_EQ(live.Send(FairBody("ann", "after")).status, 200);
    const Answer after = PostKeyed(*live.client, EvenRound("ann", before.Int("user_money")), "after-reveal");
    ASSERT_EQ(after.status, 200) << after.body;

    EXPECT_EQ(PostKeyed(*live.client, EvenRound("ann", balance), "before-reveal").body, before.body);
    EXPECT_EQ(PostKeyed(*live.client, EvenRound("ann", before.Int("user_money")), "after-reveal").body, after.body);
    EXPECT_EQ(live.Stored("ann").second, 2u);
}

TEST_P(RepeatedRoundOn, KeepsTheAnswersOfThePlayersLatestRoundsOnly) {
    LiveServer live({{6, 2, 4}}, {}, 8, GetParam());
    const std::int64_t balance = live.Send(LoginBody("ann")).Int("user_money");
    std::vector<std::string> answers;
    for (int round = 0; round < 6; ++round) {
        const Answer answer = PostKeyed(*live.client, EvenRound("ann", balance), "k" + std::to_string(round));
        ASSERT_EQ(answer.status, 200) << answer.body;
        answers.push_back(answer.body);
    }
    // The latest four are answered again; the oldest ones are forgotten and played as new.
    for (int round = 2; round < 6; ++round) {
        EXPECT_EQ(PostKeyed(*live.client, EvenRound("ann", balance), "k" + std::to_string(round)).body,
                  answers[static_cast<std::size_t>(round)]);
    }
    EXPECT_EQ(live.Stored("ann").second, 6u);
    EXPECT_EQ(PostKeyed(*live.client, EvenRound("ann", balance), "k0").status, 200);
    EXPECT_EQ(live.Stored("ann").second, 7u);
}

// A round asked for again is answered from every answer kept, the latest rounds' or not, for
// ten minutes at least; after that its key is refused, never played, since it may name a round
// booked and forgotten. A key never booked is played on a later try as on its first.
TEST_P(RepeatedRoundOn, AnswersARoundAskedForAgainForTenMinutesAndThenRefusesItUnplayed) {
    LiveServer live({{6, 2, 4}}, {}, 8, GetParam());
    const std::int64_t balance = live.Send(LoginBody("ann")).Int("user_money");
    auto keyMadeNow = [&](std::int64_t secondsAgo = 0) { return platform::NewTimedUuid((live.clock->Now() - secondsAgo) * 1000); };
    const std::string first = keyMadeNow();
    const Answer answered = PostKeyed(*live.client, EvenRound("ann", balance), first);
    ASSERT_EQ(answered.status, 200) << answered.body;
    for (int round = 0; round < 6; ++round) {
        live.clock->Advance(60);
        ASSERT_EQ(PostKeyed(*live.client, EvenRound("ann", balance), keyMadeNow()).status, 200);
    }
    EXPECT_EQ(PostAgain(*live.client, EvenRound("ann", balance), first).body, answered.body);
    EXPECT_EQ(live.Stored("ann").second, 7u);

    const std::string lostOnItsWay = keyMadeNow(30);  // its first try never reached the server
    EXPECT_EQ(PostAgain(*live.client, EvenRound("ann", balance), lostOnItsWay).status, 200);
    EXPECT_EQ(live.Stored("ann").second, 8u);

    live.clock->Advance(server::kAnswerKeptSeconds);
    for (int round = 0; round < 16; ++round) {
        ASSERT_EQ(PostKeyed(*live.client, EvenRound("ann", balance), keyMadeNow()).status, 200);
    }
    const std::size_t booked = live.Stored("ann").second;
    for (const std::string& key : {first, keyMadeNow(server::kAnswerKeptSeconds + 60)}) {
        const Answer refused = PostAgain(*live.client, EvenRound("ann", balance), key);
        EXPECT_EQ(refused.status, 410) << refused.body;
        EXPECT_EQ(refused.json["errCode"].GetInt(), 204);
        EXPECT_EQ(refused.json["data"]["user_money"].GetInt64(), balance);
    }
    EXPECT_EQ(live.Stored("ann").second, booked);
}

TEST(RepeatedRound, RefusesAKeyThatIsNoPrintableWord) {
    LiveServer live({{6, 2, 4}});
    const std::int64_t balance = live.Send(LoginBody("ann")).Int("user_money");
    for (const std::string& key : {std::string(129, 'k'), std::string("two words"), std::string("caf\xc3\xa9")}) {
        const Answer answer = PostKeyed(*live.client, EvenRound("ann", balance), key);
        EXPECT_EQ(answer.status, 400) << key;
    }
    EXPECT_EQ(PostKeyed(*live.client, EvenRound("ann", balance), std::string(128, 'k')).status, 200);
    EXPECT_EQ(live.Stored("ann").second, 1u);
}

// The same round to two servers at once, as a proxy that tries another one might send it: both
// answer it alike and it is booked once, whichever reads the player first.
TEST(RepeatedRound, SentToTwoServersOnPostgresAtOnceIsBookedOnceAndAnsweredAlike) {
    SKIP_WITHOUT_POSTGRES();
    constexpr int kPlayers = 48;
    TestDatabase db;
    LiveServer first(db.connection(), {{6, 2, 4}});
    LiveServer second(db.connection(), {{6, 2, 4}});
    std::vector<Answer> answers(2 * kPlayers);
    std::vector<std::thread> threads;
    std::latch start(2 * kPlayers);
    for (int p = 0; p < kPlayers; ++p) {
        const std::string id = "p" + std::to_string(p);
        const std::int64_t balance = first.Send(LoginBody(id)).Int("user_money");
        for (LiveServer* live : {&first, &second}) {
            const std::size_t slot = 2 * static_cast<std::size_t>(p) + (live == &second ? 1 : 0);
            threads.emplace_back([&, live, slot, id, balance] {
                auto client = MakeClient(live->game->port());
                start.arrive_and_wait();
                answers[slot] = PostKeyed(client, EvenRound(id, balance), "once");
            });
        }
    }
    for (auto& thread : threads) thread.join();
    for (int p = 0; p < kPlayers; ++p) {
        const Answer& one = answers[2 * static_cast<std::size_t>(p)];
        const Answer& other = answers[2 * static_cast<std::size_t>(p) + 1];
        EXPECT_EQ(one.status, 200) << one.body;
        EXPECT_EQ(other.body, one.body);
        EXPECT_EQ(first.Stored("p" + std::to_string(p)).second, 1u);
    }
}

// A reveal starts the new seed at nonce 0, where a round read before it may still stand.
TEST_P(RepeatedRoundOn, BooksNoRoundOnASeedThatReplacedTheOneItWasRolledFrom) {
    EngineDatabase db(GetParam());
    const auto opened = db.Open();
    server::PlayerStore& storage = *opened;
    server::PlayerRow player{.userId = "p1", .userName = "P", .money = 10'000, .serverSeed = std::string(32, 'a'),
                             .clientSeed = "c"};
    storage.InsertPlayer(player);
    server::PlayerRow revealed = player;
    revealed.serverSeed = std::string(32, 'b');
    storage.ReplaceSeeds(player, revealed);

    EXPECT_THROW(storage.RecordRound(player, {{1, 2, 3}, 1'000, 0, 9'000, kStart}), server::StaleBalanceError);
    const auto stored = storage.FindPlayer("p1");
    EXPECT_EQ(stored->serverSeed, std::string(32, 'b'));
    EXPECT_EQ(stored->money, 10'000);
    EXPECT_EQ(storage.Rounds(*stored).size(), 0u);
}

// A round to one server and a reveal to another at the same moment, for many fresh players:
// whenever both are answered, the round is on the seed the reveal counted it on, or on the
// new one.
TEST(RepeatedRound, TwoServersRacingARoundAgainstARevealOnPostgresBookNoRoundOnARevealedSeed) {
    SKIP_WITHOUT_POSTGRES();
    constexpr int kBatches = 15, kAtOnce = 16;
    TestDatabase db;
    LiveServer rounds(db.connection(), kDiceFromSeeds, {}, kAtOnce);
    LiveServer reveals(db.connection(), kDiceFromSeeds, {}, kAtOnce);
    int bothAnswered = 0;
    for (int batch = 0; batch < kBatches; ++batch) {
        std::vector<std::string> ids;
        std::vector<Answer> played(kAtOnce), shown(kAtOnce);
        std::latch start(2 * kAtOnce);
        std::vector<std::thread> threads;
        for (int p = 0; p < kAtOnce; ++p) ids.push_back("p" + std::to_string(batch) + "-" + std::to_string(p));
        for (int p = 0; p < kAtOnce; ++p) {
            const std::int64_t balance = rounds.Send(LoginBody(ids[static_cast<std::size_t>(p)])).Int("user_money");
            threads.emplace_back([&, p, balance] {
                auto client = MakeClient(rounds.game->port());
                const std::string body = RoundBody(ids[static_cast<std::size_t>(p)], balance, {{rules::big, 1'000}});
                start.arrive_and_wait();
                played[static_cast<std::size_t>(p)] = Post(client, body);
            });
            threads.emplace_back([&, p] {
                auto client = MakeClient(reveals.game->port());
                const std::string body = FairBody(ids[static_cast<std::size_t>(p)], "mine");
                start.arrive_and_wait();
                shown[static_cast<std::size_t>(p)] = Post(client, body);
            });
        }
        for (auto& thread : threads) thread.join();
        for (std::size_t p = 0; p < ids.size(); ++p) {
            SCOPED_TRACE(ids[p]);
            const Answer& round = played[p];
            const Answer& reveal = shown[p];
            // Whichever loses the race is refused as a changed balance; the client logs in again.
            ASSERT_TRUE(round.status == 200 || round.status == 409) << round.body;
            ASSERT_TRUE(reveal.status == 200 || reveal.status == 409) << reveal.body;
            const auto [stored, booked] = rounds.Stored(ids[p]);
            EXPECT_EQ(booked, round.status == 200 ? 1u : 0u);
            if (round.status != 200 || reveal.status != 200) continue;
            ++bothAnswered;
            const rapidjson::Value& seeds = round.Data()["fair"];
            const rapidjson::Value& previous = reveal.Data()["previous"];
            const std::string commitment = seeds["commitment"].GetString();
            if (commitment == previous["commitment"].GetString()) {
                // Rolled from the revealed seed: the reveal counted it, and the new seed is unused.
                EXPECT_GT(previous["rounds"].GetInt64(), seeds["nonce"].GetInt64());
                EXPECT_EQ(stored.nonce, 0);
            } else {
                EXPECT_EQ(commitment, reveal.Data()["current"]["commitment"].GetString());
                EXPECT_EQ(stored.nonce, 1);
            }
        }
    }
    EXPECT_GT(bothAnswered, 0);
}

}  // namespace
