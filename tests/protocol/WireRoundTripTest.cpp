// Every message of the game, written by the client, answered by the server's handler and read
// back by the client, against the bytes the two sides exchanged before (fixtures/): a member
// renamed on one side only fails here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Crypto.h"
#include "protocol/BaseRequest.h"
#include "protocol/FairDice.h"
#include "protocol/ResponseDecoder.h"
#include "rules/BetType.h"
#include "server/DiceSource.h"
#include "server/PayTable.h"
#include "server/RequestHandler.h"
#include "server/ServerClock.h"
#include "server/Storage.h"
#include "support/TempDir.h"

namespace {

// The fixtures hold times counted from this moment, so changing it means recording them anew.
constexpr std::int64_t kStart = 1'798'000'000;  // 2026-12-23 04:26:40 UTC

// Opened as binary so that line ends are not translated, since callers compare exact bytes. A file
// that cannot be opened fails the check and yields an empty text.
std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(SICBO_WIRE_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Spreads a few {type, amount} pairs over the full list the game request carries, one place per
// bet type, with 0 where nothing is staked. A type named twice keeps its last amount. Types are
// used as indexes unchecked, so they must lie in 0 to kBetTypeCount - 1.
std::vector<std::int64_t> Bets(std::initializer_list<std::pair<int, std::int64_t>> stakes) {
    std::vector<std::int64_t> bets(server::kBetTypeCount, 0);
    for (const auto& [type, amount] : stakes) bets[static_cast<std::size_t>(type)] = amount;
    return bets;
}

// Decodes an answer and hands it over as the message type the test expects. If the decoder chose
// another type, the check fails and the result is null, so callers assert the pointer before
// reading through it.
template <class T>
std::unique_ptr<T> Decoded(const std::string& answer) {
    std::unique_ptr<BaseResponse> decoded = protocol::DecodeAnswer(answer);
    EXPECT_NE(dynamic_cast<T*>(decoded.get()), nullptr) << answer;
    return std::unique_ptr<T>(dynamic_cast<T*>(decoded.release()));
}

// Builds a wall-clock time from calendar parts. local_days carries no time zone, so the result
// does not depend on where the test runs.
engine::DateTime At(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    return engine::DateTime{local_days{std::chrono::year{year} / month / day}} + hours{hour} +
           minutes{minute} + seconds{second};
}

// Copies a recorded roll into a vector, the form the answer's dice field has, so that the two can
// be compared.
std::vector<std::int64_t> Roll(GameRecord::Roll roll) {
    return {roll.begin(), roll.end()};
}

// Compares type and winnings place by place, so the order of the results counts as well. A failed
// ASSERT leaves only this helper; the calling test goes on.
void ExpectResults(const std::vector<std::optional<ResultItem>>& results,
                   const std::vector<std::pair<std::int64_t, std::int64_t>>& expected) {
    ASSERT_EQ(results.size(), expected.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        ASSERT_TRUE(results[i]) << i;
        EXPECT_EQ(results[i]->bet_type, expected[i].first) << i;
        EXPECT_EQ(results[i]->winnings, expected[i].second) << i;
    }
}

class WireRoundTrip : public testing::Test {
protected:
    // The client writes the request's fixture; the handler, given it, answers with status.
    std::string Exchange(server::RequestHandler& handler, const BaseRequest& request,
                         const std::string& name, int status = 200) {
        const std::string written = Fixture(name + ".request.json");
        EXPECT_EQ(request.ToJson(), written) << name;
        // The handler gets the recorded request, not the text the client just wrote, so a fault on
        // the client's side does not also show up as one on the server's.
        const server::Reply reply = handler.Handle(written);
        EXPECT_EQ(reply.status, status) << reply.body;
        return reply.body;
    }

    // Must stay ahead of storage_, whose path comes from it. Members are destroyed in reverse
    // order, so the storage is gone before the directory object is.
    testing_support::TempDir dir_;
    server::SqliteStorage storage_{dir_.File("server.db")};
    // Stands still at kStart until a test advances it, which keeps the times in the answers
    // repeatable.
    server::ManualServerClock clock_{kStart};
};

// One player goes through the whole exchange on one database, so the steps depend on their order:
// each balance and count expected below follows from the requests before it.
TEST_F(WireRoundTrip, ScriptedDiceTableExchangesTodaysBytes) {
    server::ScriptedDiceSource dice({{2, 2, 5}});
    server::RequestHandler handler(storage_, dice, clock_, {});

    const std::string genealogy = Exchange(handler, Request_Genealogy(), "genealogy");
    EXPECT_EQ(genealogy, Fixture("genealogy.answer.json"));
    // The client decodes the recorded answer rather than the one just received, so reading is
    // checked even when the server's bytes have changed.
    auto table = Decoded<Response_Genealogy>(Fixture("genealogy.answer.json"));
    ASSERT_TRUE(table && table->data && table->data->game_genealogy);
    EXPECT_EQ(table->cmd, "genealogy");
    const server::Multipliers& pays = server::MacauPayTable();
    // The table travels as a bare list whose position is the bet type, so its order is part of the
    // protocol.
    EXPECT_EQ(*table->data->game_genealogy, std::vector<std::int64_t>(pays.begin(), pays.end()));
    EXPECT_EQ(table->data->client_build_version, "1.0.0");

    // The database is new and does not know this player, so the login creates one with the
    // starting balance of 1,000,000 and no rolls.
    const std::string login = Exchange(handler, Request_Login("player-1", "Ann"), "login");
    EXPECT_EQ(login, Fixture("login.answer.json"));
    auto player = Decoded<Response_Login>(Fixture("login.answer.json"));
    ASSERT_TRUE(player && player->data);
    EXPECT_EQ(player->cmd, "login");
    EXPECT_EQ(player->data->user_id, "player-1");
    EXPECT_EQ(player->data->user_name, "Ann");
    EXPECT_EQ(player->data->user_money, 1'000'000);
    EXPECT_EQ(player->data->game_record, GameRecord{});
    EXPECT_EQ(player->data->record_view_count, 10);
    // Scripted dice come from no seed, so the answer has no fairness part.
    EXPECT_FALSE(player->data->fair);

    // The stakes add up to 100,000 + 200,000 + 50,000 + 10,000 = 360,000. The request also carries
    // that sum and the balance left after it, 640,000.
    const auto bets = Bets({{rules::big, 100'000},
                            {rules::small, 200'000},
                            {rules::PairOf(2), 50'000},
                            {rules::SingleOf(5), 10'000}});
    const std::string game =
        Exchange(handler, Request_Game("player-1", 1'000'000 - 360'000, 360'000, bets), "game");
    EXPECT_EQ(game, Fixture("game.answer.json"));
    auto round = Decoded<Response_Game>(Fixture("game.answer.json"));
    ASSERT_TRUE(round && round->data && round->data->game_record && round->data->game_result);
    EXPECT_EQ(round->cmd, "game");
    EXPECT_EQ(round->data->user_id, "player-1");
    EXPECT_EQ(round->data->user_money, 1'000'000 - 360'000 + 870'000);
    // Winnings include the returned stake. The roll 2, 2, 5 totals 9: small gives 200,000 * 2, the
    // pair 50,000 * 9 and the single 10,000 * 2, together 870,000. Big loses its 100,000.
    EXPECT_EQ(round->data->total_winnings, 870'000);
    EXPECT_EQ(round->data->dice, (std::vector<std::int64_t>{2, 2, 5}));
    EXPECT_EQ(round->data->game_record, (GameRecord{std::vector<std::int64_t>{2, 2, 5}}));
    // Every type the roll wins is listed, staked or not.
    ExpectResults(*round->data->game_result, {{rules::small, 400'000},
                                              {rules::odd, 0},
                                              {rules::PairOf(2), 450'000},
                                              {rules::DominoOf(2, 5), 0},
                                              {rules::TotalOf(9), 0},
                                              {rules::SingleOf(2), 0},
                                              {rules::SingleOf(5), 20'000}});
    EXPECT_FALSE(round->data->fair);

    struct Case {
        const char* type;
        const char* state;
        // These are the values expected after the payment: money is what it added, totalMoney the
        // new balance, and the counts are what remains.
        std::int64_t money, totalMoney, adViewCount, recordViewCount;
    };
    // The rows run in this order on the same player. ad_info only reports, ad_view adds 100,000
    // and uses up one of five views, and record_view uses up one of ten and leaves the balance
    // alone.
    const Case payments[] = {
        {"ad_info", "success", 0, 1'510'000, 5, 10},
        {"ad_view", "success", 100'000, 1'610'000, 4, 10},
        {"record_view", "success", 0, 1'610'000, 4, 9},
    };
    for (const Case& c : payments) {
        SCOPED_TRACE(c.type);
        const std::string name = std::string("payment-") + c.type;
        // Moves time on before each request, so that the server's date has to differ between the
        // three answers.
        clock_.Advance(60);
        const std::string answer =
            Exchange(handler,
                     Request_Payment("player-1", c.type, "",
                                     "payment_receipt__player-1_12/23/2026 4:26:40 AM"),
                     name);
        EXPECT_EQ(answer, Fixture(name + ".answer.json"));
        auto paid = Decoded<Response_Payment>(Fixture(name + ".answer.json"));
        ASSERT_TRUE(paid && paid->data);
        EXPECT_EQ(paid->cmd, "payment");
        EXPECT_EQ(paid->data->state, c.state);
        EXPECT_EQ(paid->data->money, c.money);
        EXPECT_EQ(paid->data->total_money, c.totalMoney);
        EXPECT_EQ(paid->data->ad_view_max, 5);
        EXPECT_EQ(paid->data->ad_view_count, c.adViewCount);
        EXPECT_EQ(paid->data->record_view_count, c.recordViewCount);
        // One day after kStart in all three answers: neither the advancing clock nor a used view
        // moves it.
        EXPECT_EQ(paid->data->ad_view_renewal_time, At(2026, 12, 24, 4, 26, 40));
        // The date follows the clock, so the first answer says 04:27:40 and the third 04:29:40.
        EXPECT_EQ(paid->data->svr_date,
                  At(2026, 12, 23, 4, 26, 40) + std::chrono::seconds(clock_.Now() - kStart));
    }

    // Scripted dice have no seed to reveal: the error answer.
    const std::string refused =
        Exchange(handler, Request_Fair("player-1", "my seed"), "fair-refused", 409);
    EXPECT_EQ(refused, Fixture("fair-refused.answer.json"));
    // An error answer still decodes to the type of the request it belongs to; it carries a code
    // and a message in place of data.
    auto error = Decoded<Response_Fair>(Fixture("fair-refused.answer.json"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->cmd, "fair");
    EXPECT_FALSE(error->data);
    EXPECT_EQ(error->errCode, static_cast<std::int64_t>(server::ErrCode::DEFAULT_ERROR));
    EXPECT_EQ(error->message,
              "this server's dice come from --dice-seed or --dice-script, not from seeds; there is "
              "none to reveal");
}

// The handler gets no dice source here, so rolls come from the player's seeds and can be
// recomputed. The player is stored beforehand with a fixed server seed, which keeps the login and
// game answers the same on every run.
TEST_F(WireRoundTrip, CheckableTableExchangesTodaysBytes) {
    const std::string serverSeed(protocol::fair::kServerSeedBytes, '\x07');
    const std::string commitment = protocol::fair::Commitment(platform::AsBytes(serverSeed));
    server::PlayerRow known{
        0,          "player-2", "Bo", 5'000'000, 3, 2, kStart + 3600, {{1, 1, 1}, {6, 5, 4}},
        serverSeed, "lucky",    0};
    // Has to come before the login, which would otherwise create the player with a seed the
    // fixtures do not know.
    storage_.InsertPlayer(known);
    server::RequestHandler handler(storage_, clock_, {});

    const std::string login = Exchange(handler, Request_Login("player-2", "Bo"), "fair-login");
    EXPECT_EQ(login, Fixture("fair-login.answer.json"));
    auto player = Decoded<Response_Login>(Fixture("fair-login.answer.json"));
    ASSERT_TRUE(player && player->data && player->data->fair);
    EXPECT_EQ(player->data->user_id, "player-2");
    EXPECT_EQ(player->data->user_name, "Bo");
    EXPECT_EQ(player->data->user_money, 5'000'000);
    EXPECT_EQ(player->data->game_record,
              (GameRecord{std::vector<std::int64_t>{1, 1, 1}, std::vector<std::int64_t>{6, 5, 4}}));
    EXPECT_EQ(player->data->record_view_count, 3);
    // Before the reveal the client sees only the commitment, never the server seed itself.
    EXPECT_EQ(player->data->fair->commitment, commitment);
    EXPECT_EQ(player->data->fair->client_seed, "lucky");
    EXPECT_EQ(player->data->fair->nonce, 0);

    const auto bets = Bets({{rules::big, 100'000}});
    const std::string game =
        Exchange(handler, Request_Game("player-2", 4'900'000, 100'000, bets), "fair-game");
    EXPECT_EQ(game, Fixture("fair-game.answer.json"));
    auto round = Decoded<Response_Game>(Fixture("fair-game.answer.json"));
    ASSERT_TRUE(round && round->data && round->data->dice && round->data->game_record &&
                round->data->fair);
    // Works the roll out from server seed, client seed and nonce alone, the same check a player
    // can make once the seed is revealed.
    EXPECT_EQ(protocol::fair::Dice(platform::AsBytes(serverSeed), "lucky", 0),
              (protocol::fair::Roll{5, 5, 4}));
    EXPECT_EQ(*round->data->dice, (std::vector<std::int64_t>{5, 5, 4}));
    // The two stored rolls stay in front and the new one is appended, so it sits at index 2.
    ASSERT_EQ(round->data->game_record->size(), 3u);
    EXPECT_EQ(Roll(*(*round->data->game_record)[2]), *round->data->dice);
    // The balance after the stake is 4,900,000. The total of 14 wins for big, which returns
    // 100,000 * 2, so the player ends with 5,100,000.
    EXPECT_EQ(round->data->user_money, 5'100'000);
    EXPECT_EQ(round->data->total_winnings, 200'000);
    ExpectResults(*round->data->game_result, {{rules::big, 200'000},
                                              {rules::even, 0},
                                              {rules::PairOf(5), 0},
                                              {rules::DominoOf(4, 5), 0},
                                              {rules::TotalOf(14), 0},
                                              {rules::SingleOf(4), 0},
                                              {rules::SingleOf(5), 0}});
    EXPECT_EQ(round->data->fair->commitment, commitment);
    EXPECT_EQ(round->data->fair->client_seed, "lucky");
    // The nonce reported is the one this round was rolled with, not the one for the next round.
    EXPECT_EQ(round->data->fair->nonce, 0);

    // The next server seed is fresh from the secure source: its commitment is the one part of
    // the answer that differs from run to run, and the stored seed says what it must be.
    std::string revealed = Exchange(handler, Request_Fair("player-2", "my seed"), "fair");
    auto fixture = Decoded<Response_Fair>(Fixture("fair.answer.json"));
    ASSERT_TRUE(fixture && fixture->data && fixture->data->previous && fixture->data->current);
    // Read after the exchange, when storage already holds the new seed that replaced the revealed
    // one.
    const std::string next =
        protocol::fair::Commitment(platform::AsBytes(storage_.FindPlayer("player-2")->serverSeed));
    // The search must succeed: it proves that the answer commits to the very seed the server
    // stored for the coming rounds.
    const std::size_t at = revealed.rfind(next);
    ASSERT_NE(at, std::string::npos) << revealed;
    // Puts the recorded commitment in place of the fresh one, so that all the rest can be compared
    // byte for byte.
    revealed.replace(at, next.size(), *fixture->data->current->commitment);
    EXPECT_EQ(revealed, Fixture("fair.answer.json"));
    EXPECT_EQ(fixture->cmd, "fair");
    EXPECT_EQ(fixture->data->previous->server_seed,
              platform::HexText(platform::AsBytes(serverSeed)));
    // The same commitment the login and the game showed, so the revealed seed can be held against
    // what was promised before the roll.
    EXPECT_EQ(fixture->data->previous->commitment, commitment);
    EXPECT_EQ(fixture->data->previous->client_seed, "lucky");
    EXPECT_EQ(fixture->data->previous->rounds, 1);
    // This recorded value came from a random seed, so only its form can be checked.
    EXPECT_TRUE(protocol::fair::IsCommitment(*fixture->data->current->commitment));
    EXPECT_EQ(fixture->data->current->client_seed, "my seed");
    // A new pair of seeds starts counting again from 0, while the closed pair reports the one
    // round played on it.
    EXPECT_EQ(fixture->data->current->nonce, 0);
    EXPECT_EQ(fixture->errCode, 0);
    EXPECT_FALSE(fixture->message);
}

}  // namespace
