// The live table's channel over a socket the test plays the server on: what the table says
// reaches the round, the bets go out as the table's messages, a dropped socket joins again,
// and every roll is checked against the seed chain the table committed to.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Crypto.h"
#include "protocol/FairDice.h"
#include "protocol/LiveChain.h"
#include "rules/BetType.h"
#include "support/TestEngine.h"
#include "table/LiveRoundChannel.h"

namespace {

using table::LiveRoundChannel;

// Stands in for the real socket. What the channel does is written to a Line held by shared
// pointer, so a test can still read it, and call its handlers, after the channel has taken
// ownership of the socket or let it go.
struct FakeSocket final : platform::LiveSocket {
    struct Line {
        std::string url;
        std::vector<platform::HttpHeader> headers;
        Handlers handlers;
        std::vector<std::string> sent;
    };
    std::shared_ptr<Line> line = std::make_shared<Line>();
    void Open(const std::string& url, const std::vector<platform::HttpHeader>& headers, Handlers handlers) override {
        line->url = url;
        line->headers = headers;
        // Keeping the handlers is what lets a test play the server: calling message, opened or
        // closed on them is the same as the socket reporting it.
        line->handlers = std::move(handlers);
    }
    void Send(std::string text) override { line->sent.push_back(std::move(text)); }
};

// Records what the channel reports, in order. Table() pushes to tables and refusals together, so
// the same index in both belongs to one call.
struct Heard final : table::RoundChannel::Replies {
    std::vector<table::SharedTable> tables;
    std::vector<std::optional<std::string>> refusals;
    std::vector<table::PlayedRound> rolls;
    std::vector<std::string> lost;
    void Played(const table::PlayedRound& round) override { rolls.push_back(round); }
    void Refused(const std::string&, std::optional<std::int64_t>) override {
        ADD_FAILURE() << "a live table refuses bets, not rounds";
    }
    void Lost(const std::string& why) override { lost.push_back(why); }
    void ChannelGone() override { ++gone; }
    int gone = 0;
    void Table(const table::SharedTable& table, const std::optional<std::string>& refused) override {
        tables.push_back(table);
        refusals.push_back(refused);
    }
};

// A seed chain as the table commits to it: seeds[0] is the head, each the hash of the next.
std::vector<platform::Bytes> Chain(int length) {
    // One more seed than the length, because place 0 is the head and rounds use places 1 to
    // length.
    std::vector<platform::Bytes> seeds(static_cast<std::size_t>(length) + 1);
    // The last seed is a fixed value, so the whole chain, and every roll made from it, is the same
    // on each run.
    seeds.back() = platform::Bytes(32, 7);
    // Works backwards, since each seed needs the one after it. The test compares before it
    // decrements, so with three seeds the body sees 1 and then 0, and the unsigned index never
    // wraps inside the loop.
    for (std::size_t i = seeds.size() - 1; i-- > 0;) {
        const platform::Sha256Digest digest = platform::Sha256(seeds[i + 1]);
        seeds[i].assign(digest.begin(), digest.end());
    }
    return seeds;
}

// Writes the values as a JSON array without spaces, as the sent bets are compared character by
// character: 1 and 2 give [1,2], and no values give [].
std::string List(std::vector<std::int64_t> values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + std::to_string(values[i]);
    return out + "]";
}

// One slot for each bet type, all zero but one. betType must be from 0 to below rules::Max, as the
// index is not checked.
std::vector<std::int64_t> Stakes(std::int64_t betType, std::int64_t amount) {
    std::vector<std::int64_t> stakes(rules::Max, 0);
    stakes[static_cast<std::size_t>(betType)] = amount;
    return stakes;
}

struct LiveRoundChannelTest : ::testing::Test {
    Heard heard;  // outlives the engine, which destroys the channel
    testing_support::TestEngine t;
    std::vector<std::shared_ptr<FakeSocket::Line>> lines;  // one a join
    LiveRoundChannel* channel = nullptr;
    std::vector<platform::Bytes> chain = Chain(protocol::live::kChainLength);

    void SetUp() override {
        // The engine owns the channel, so this pointer must not be used once its object has been
        // destroyed.
        channel = &t.engine.CreateObject("Live").AddComponent<LiveRoundChannel>();
        channel->Configure(
            [this] {
                auto socket = std::make_unique<FakeSocket>();
                // The Line is kept before the socket is handed over, so lines.back() is always the
                // newest connection.
                lines.push_back(socket->line);
                return socket;
            },
            [] { return LiveRoundChannel::AddressOf("http://127.0.0.1:8470/", "main", "p 1"); },
            [] { return std::vector<platform::HttpHeader>{{"Authorization", "Device abc"}}; });
        channel->Bind(&heard);
        // Join comes last because it calls the socket factory at once: the tests find one line
        // waiting as soon as SetUp ends.
        channel->Join();
    }
    void Say(const std::string& text) { lines.back()->handlers.message(text); }
    // The same list serves as the table's totals and the player's stakes. The head sent is
    // chain[0], which later rolls are checked against, so a test that sends a Result says this
    // first.
    void SayTable(const char* phase, std::int64_t balance, const std::vector<std::int64_t>& stakes) {
        Say(R"({"cmd":"live_table","data":{"table":"main","round":1,"phase":")" + std::string(phase) +
            R"(","seconds_left":12.5,"window_seconds":15,"players":3,"totals":)" + List(stakes) +
            R"(,"stakes":)" + List(stakes) + R"(,"balance":)" + std::to_string(balance) + R"(,"head":")" +
            platform::HexText(chain[0]) + R"(","history":[]}})");
    }
    // The roll of the chain's seed at place, as the table rolls it: the table's round `place`.
    std::string Result(std::size_t place, const std::vector<std::int64_t>& stakes, std::int64_t balance) {
        // The dice depend on the seed, the table's name and the round, so "main" here has to match
        // the table that was joined. The winnings in the message are always 20000, whatever the
        // stakes.
        const protocol::fair::Roll dice = protocol::fair::Dice(chain[place], "main", static_cast<std::int64_t>(place));
        return R"({"cmd":"live_result","data":{"round":)" + std::to_string(place) + R"(,"dice":[)" +
               std::to_string(dice[0]) + "," +
               std::to_string(dice[1]) + "," + std::to_string(dice[2]) + R"(],"seed":")" +
               platform::HexText(chain[place]) + R"(","game_result":[{"bet_type":0,"winnings":20000}],)" +
               R"("total_winnings":20000,"stakes":)" + List(stakes) + R"(,"balance":)" + std::to_string(balance) +
               R"(,"history":[[1,2,3]]}})";
    }
};

TEST_F(LiveRoundChannelTest, JoinsTheTableAsThePlayerAtTheServersAddress) {
    ASSERT_EQ(lines.size(), 1U);
    // The base address's trailing slash is not doubled, http becomes ws, and the space in "p 1" is
    // encoded as a plus.
    EXPECT_EQ(lines[0]->url, "ws://127.0.0.1:8470/live?table=main&user_id=p+1");
    ASSERT_EQ(lines[0]->headers.size(), 1U);
    EXPECT_EQ(lines[0]->headers[0].value, "Device abc");
    EXPECT_EQ(LiveRoundChannel::AddressOf("https://table.example/", "vip", "p"),
              "wss://table.example/live?table=vip&user_id=p");
}

TEST_F(LiveRoundChannelTest, TellsTheRoundWhereTheTableStandsAndSendsItsBets) {
    SayTable("betting", 990'000, Stakes(rules::big, 10'000));
    ASSERT_EQ(heard.tables.size(), 1U);
    const table::SharedTable& state = heard.tables[0];
    EXPECT_TRUE(state.betting);
    EXPECT_EQ(state.round, 1);
    EXPECT_DOUBLE_EQ(state.secondsLeft, 12.5);
    EXPECT_EQ(state.players, 3);
    EXPECT_EQ(state.balance, 990'000);
    EXPECT_EQ(state.stakes[rules::big], 10'000);

    channel->Bet(Stakes(rules::small, 1'000));
    channel->Clear();
    ASSERT_EQ(lines[0]->sent.size(), 2U);
    EXPECT_EQ(lines[0]->sent[0], R"({"cmd":"live_bet","round":1,"stakes":)" + List(Stakes(rules::small, 1'000)) + "}");
    EXPECT_EQ(lines[0]->sent[1], R"({"cmd":"live_clear","round":1})");

    // A refusal still carries stakes and a balance, so it arrives as a second Table() call, with
    // the message as its reason.
    Say(R"({"cmd":"live_stakes","errCode":111,"message":"No more bets.","data":{"round":1,"stakes":)" +
        List(Stakes(rules::big, 10'000)) + R"(,"balance":990000}})");
    ASSERT_EQ(heard.refusals.size(), 2U);
    EXPECT_EQ(heard.refusals[1], "No more bets.");
    Say(R"({"cmd":"live_totals","data":{"round":1,"players":9,"totals":)" + List(Stakes(rules::big, 50'000)) + "}}");
    EXPECT_EQ(heard.tables.back().players, 9);
    EXPECT_EQ(heard.tables.back().totals[rules::big], 50'000);
    EXPECT_EQ(heard.tables.back().stakes[rules::big], 10'000);  // the player's own stay as they were
    // An unknown command reports nothing: the count stays at three, for the state, the refusal and
    // the totals.
    Say(R"({"cmd":"nothing"})");
    EXPECT_EQ(heard.tables.size(), 3U);
}

TEST_F(LiveRoundChannelTest, EveryRollIsCheckedAgainstTheChainsHead) {
    SayTable("closed", 990'000, Stakes(rules::big, 10'000));
    Say(Result(1, Stakes(rules::big, 10'000), 1'010'000));
    ASSERT_EQ(heard.rolls.size(), 1U);
    EXPECT_EQ(heard.rolls[0].balance, 1'010'000);
    EXPECT_EQ(heard.rolls[0].winnings, 20'000);
    EXPECT_EQ(heard.rolls[0].stakes[rules::big], 10'000);
    ASSERT_TRUE(heard.rolls[0].record);
    EXPECT_TRUE(channel->rollsCheck());
    // Seed 2 hashes to seed 1, which the roll before revealed, and so in two steps to the head.
    Say(Result(2, {}, 1'010'000));
    EXPECT_TRUE(channel->rollsCheck());
    std::string again = Result(2, {}, 1'010'000);  // the seed of round 2 named as round 3's
    // The nine characters replaced are "round":2 with its quotes. Round 3's seed would need three
    // hashes to reach the head, and this one needs two.
    again.replace(again.find("\"round\":2"), 9, "\"round\":3");
    Say(again);
    EXPECT_FALSE(channel->rollsCheck());
}

TEST_F(LiveRoundChannelTest, ARollThatIsNotTheSeedsDiceDoesNotCheck) {
    SayTable("closed", 0, {});
    std::string text = Result(1, {}, 0);
    const std::size_t dice = text.find("\"dice\":[") + 8;
    // Changes the first die to another valid face, 1 to 2 and anything else to 1. The seed still
    // fits the chain, so only the dice can fail the check.
    text[dice] = text[dice] == '1' ? '2' : '1';
    Say(text);
    EXPECT_FALSE(channel->rollsCheck());
}

// A dropped socket is told to the round once, and the channel joins again after the wait,
// which grows while the table cannot be reached and starts again once it can.
TEST_F(LiveRoundChannelTest, ADroppedSocketJoinsAgainAfterAGrowingWait) {
    lines[0]->handlers.closed("gone");
    EXPECT_EQ(heard.lost.size(), 1U);
    t.Advance(0.9);
    EXPECT_EQ(lines.size(), 1U);
    // Brings the total to 1.1 seconds, just past the first wait of one second.
    t.Advance(0.2);
    ASSERT_EQ(lines.size(), 2U);
    lines[1]->handlers.closed("gone");
    t.Advance(1.1);
    EXPECT_EQ(lines.size(), 2U);  // two seconds now
    t.Advance(1.0);
    ASSERT_EQ(lines.size(), 3U);
    // Only an opened socket resets the wait. Without this call, 1.1 seconds would be too short for
    // the fourth join.
    lines[2]->handlers.opened();
    lines[2]->handlers.closed("gone");
    t.Advance(1.1);
    EXPECT_EQ(lines.size(), 4U);
}

TEST_F(LiveRoundChannelTest, AChannelThatGoesAwayLetsItsRoundGoOnWithoutIt) {
    t.engine.Destroy(channel->gameObject());
    // A frame is run after Destroy before looking for the one ChannelGone call.
    t.Frames(1);
    EXPECT_EQ(heard.gone, 1);
}

}  // namespace
