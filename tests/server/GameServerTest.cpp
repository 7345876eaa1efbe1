/*
 * Runs a live server for each test, sends it request bodies over HTTP, and compares the answer
 * with what storage then holds: the player's row and the rounds booked. Dice come either from a
 * scripted list, so winnings can be worked out by hand, or from the player's seeds, so rolls can
 * be recomputed. Time comes from a clock the tests move themselves, which lets renewal periods and
 * the health check's one-second answer be tested without waiting. A round carries the balance the
 * player believes in, so tests that play several rounds feed each answer's balance into the next
 * request. Later tests cover metrics, failing files, many threads at once, raw sockets, and
 * starting and stopping.
 */
#include "server/GameServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <set>
#include <stdexcept>
#include <thread>

#include "ServerTestSupport.h"
#include "protocol/FairDice.h"
#include "rules/Chips.h"

namespace {

using namespace server_test;
using rules::DominoOf;
using rules::PairOf;
using rules::SingleOf;
using rules::TotalOf;

// What the server keeps, on each engine.
class GameServerOn : public OnEachEngine {};
// The empty first argument leaves the test names without a prefix. Each TEST_P of this suite runs
// once per engine and hands GetParam() to LiveServer, so a behaviour tested here must hold on
// both.
INSTANTIATE_TEST_SUITE_P(, GameServerOn, testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

// Copies the nested JSON arrays in the order they arrive, so comparing the result with a literal
// checks the order of the rolls as well as their faces.
std::vector<std::vector<std::int64_t>> RecordOf(const Answer& answer) {
    std::vector<std::vector<std::int64_t>> record;
    for (const auto& roll : answer.Data()["game_record"].GetArray()) {
        std::vector<std::int64_t> faces;
        for (const auto& face : roll.GetArray()) faces.push_back(face.GetInt64());
        record.push_back(faces);
    }
    return record;
}

// The position in the list is the bet type: entry i must be the multiplier the pay table holds for
// type i. The size is asserted first because rapidjson must not be indexed past the end.
TEST(GameServer, GenealogyGivesFiftyTwoMultipliersAndTheLowestVersion) {
    server::GameRules rules;
    rules.minClientVersion = "1.2.0";
    LiveServer live({{1, 2, 3}}, rules);
    const Answer answer = live.Send(R"({"cmd":"genealogy"})");
    ASSERT_EQ(answer.status, 200);
    EXPECT_STREQ(answer.json["cmd"].GetString(), "genealogy");
    const auto& list = answer.Data()["game_genealogy"];
    ASSERT_EQ(list.Size(), server::kBetTypeCount);
    for (std::size_t i = 0; i < server::kBetTypeCount; ++i) {
        EXPECT_EQ(list[static_cast<rapidjson::SizeType>(i)].GetInt64(), server::MacauPayTable()[i]);
    }
    EXPECT_EQ(answer.Text("client_build_version"), "1.2.0");
}

// The table's limits are told beside the pay table, and a round past any of them is refused
// with its own errCode and the balance, booking nothing.
TEST_P(GameServerOn, RefusesARoundPastTheTablesLimitsItTellsAtStart) {
    // All four limits get values of their own, so an answer that mixed up two of them would fail.
    server::GameRules rules;
    rules.minStake = 2'000;
    rules.maxStake = 50'000;
    rules.maxRoundStake = 80'000;
    rules.maxPayout = 1'000'000;
    LiveServer live({{1, 2, 3}}, rules, 8, GetParam());
    const Answer start = live.Send(R"({"cmd":"genealogy"})");
    const auto& limits = start.Data()["table_limits"];
    EXPECT_EQ(limits["min_stake"].GetInt64(), 2'000);
    EXPECT_EQ(limits["max_stake"].GetInt64(), 50'000);
    EXPECT_EQ(limits["max_round_stake"].GetInt64(), 80'000);
    EXPECT_EQ(limits["max_payout"].GetInt64(), 1'000'000);
    const std::int64_t balance = live.Send(LoginBody("p1")).Int("user_money");

    // Each refused case breaks one limit and keeps to the others. Stakes of 50'000 and 31'000 are
    // each within the most for a spot but make 81'000 against 80'000 for the round. The 7'000 on a
    // triple is an allowed stake, so only its possible return, past 1'000'000, can refuse it.
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::int64_t>> stakes;
        int status;
    } cases[] = {
        {"a spot under the least", {{rules::big, 1'000}}, 409},
        {"a spot over the most", {{rules::big, 51'000}}, 409},
        {"the round over the most", {{rules::big, 50'000}, {rules::small, 31'000}}, 409},
        {"a triple that could pay too much", {{rules::triple_1, 7'000}}, 409},
        {"within every limit", {{rules::big, 50'000}, {rules::small, 30'000}}, 200},
    };
    std::size_t booked = 0;
    // The balance is read once and serves every case, which works because refusals leave it alone
    // and the one accepted round comes last. A played round placed earlier would make the later
    // requests stale and change their errCode.
    for (const Case& c : cases) {
        const Answer answer = live.Send(RoundBody("p1", balance, c.stakes));
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
        if (c.status == 200) {
            ++booked;
        } else {
            // Status 409 is shared with a stake over the balance (202) and a stale balance (203),
            // so the errCode is what shows that a table limit was the reason.
            EXPECT_EQ(answer.json["errCode"].GetInt(), 205) << c.name;
            EXPECT_EQ(answer.json["data"]["user_money"].GetInt64(), balance) << c.name;
        }
        // The second value of Stored is the number of rounds booked for the player, so a refusal
        // that still wrote a round is caught at the case that did it.
        EXPECT_EQ(live.Stored("p1").second, booked) << c.name;
    }
}

// Logs in twice with a round between. The first login must create the player from the rules; the
// second must find that player again, take over the new name, and keep the balance and the record
// instead of starting afresh.
TEST_P(GameServerOn, LoginCreatesAnUnknownPlayerWithTheStartingBalance) {
    server::GameRules rules;
    rules.startBalance = 5'000;
    rules.recordViewsPerPlayer = 3;
    LiveServer live({{1, 2, 3}}, rules, 8, GetParam());
    const Answer first = live.Send(LoginBody("p1", "Ann"));
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_STREQ(first.json["cmd"].GetString(), "login");
    EXPECT_EQ(first.Text("user_id"), "p1");
    EXPECT_EQ(first.Int("user_money"), 5'000);
    EXPECT_EQ(first.Int("record_view_count"), 3);
    EXPECT_TRUE(RecordOf(first).empty());

    ASSERT_EQ(live.Send(RoundBody("p1", 5'000, {{rules::big, 1'000}})).status, 200);
    const Answer again = live.Send(LoginBody("p1", "Ann B"));
    EXPECT_EQ(again.Text("user_name"), "Ann B");
    EXPECT_EQ(again.Int("user_money"), 5'000 - 1'000);  // (1, 2, 3) is small: big loses
    EXPECT_EQ(RecordOf(again), (std::vector<std::vector<std::int64_t>>{{1, 2, 3}}));
}

// The scripted rolls are used in order, one a round, so case n meets roll n. Adding or moving a
// case means doing the same in the list of dice.
TEST_P(GameServerOn, GameRollsPaysAndReturnsTheRecordOldestFirst) {
    LiveServer live({{6, 2, 4}, {1, 1, 1}, {3, 3, 5}}, {}, 8, GetParam());
    std::int64_t balance = live.Send(LoginBody("p1")).Int("user_money");
    // Winnings include the returned stake. In the first case 2 + 4 + 6 = 12 is big and even: 1'000
    // on big returns 2'000, the domino (2, 6) returns 6'000 and odd loses. On (1, 1, 1) the single
    // 1 matches three times, 1'000 x (1 + 3) = 4'000, while small loses to the triple. In the
    // third the pair returns 9'000 and the total 7'000.
    struct Case {
        std::vector<std::pair<int, std::int64_t>> stakes;
        std::vector<std::int64_t> dice;
        std::set<std::int64_t> winningTypes;
        std::int64_t totalWinnings;
    } cases[] = {
        {{{rules::big, 1'000}, {DominoOf(2, 6), 1'000}, {rules::odd, 5'000}},
         {6, 2, 4},
         {rules::big, rules::even, DominoOf(2, 4), DominoOf(2, 6), DominoOf(4, 6),
          TotalOf(12), SingleOf(2), SingleOf(4), SingleOf(6)},
         2'000 + 6'000},
        {{{SingleOf(1), 1'000}, {rules::small, 1'000}},
         {1, 1, 1},
         {rules::anyTriple, rules::TripleOf(1), SingleOf(1)},
         4'000},
        {{{PairOf(3), 1'000}, {TotalOf(11), 1'000}},
         {3, 3, 5},
         {rules::big, rules::odd, PairOf(3), DominoOf(3, 5), TotalOf(11), SingleOf(3), SingleOf(5)},
         9'000 + 7'000},
    };
    // Grows by one roll a round, so each answer is checked against the whole history so far and
    // not just its newest entry.
    std::vector<std::vector<std::int64_t>> expectedRecord;
    for (const Case& c : cases) {
        std::int64_t stake = 0;
        for (const auto& s : c.stakes) stake += s.second;
        const Answer answer = live.Send(RoundBody("p1", balance, c.stakes));
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_STREQ(answer.json["cmd"].GetString(), "game");
        std::vector<std::int64_t> dice;
        for (const auto& face : answer.Data()["dice"].GetArray()) dice.push_back(face.GetInt64());
        EXPECT_EQ(dice, c.dice);
        // The answer lists every winning type, staked on or not, so even appears in the first case
        // without a bet. Being a set it ignores order; the sum still counts each entry's winnings,
        // so an entry paid twice would show there.
        std::set<std::int64_t> types;
        std::int64_t sum = 0;
        for (const auto& item : answer.Data()["game_result"].GetArray()) {
            types.insert(item["bet_type"].GetInt64());
            sum += item["winnings"].GetInt64();
        }
        EXPECT_EQ(types, c.winningTypes);
        EXPECT_EQ(sum, c.totalWinnings);
        EXPECT_EQ(answer.Int("total_winnings"), c.totalWinnings);
        // Takes the stake off and adds the full return, the same sum the server must make. In the
        // first case that is 7'000 off and 8'000 back, 1'000 up in all.
        balance = balance - stake + c.totalWinnings;
        EXPECT_EQ(answer.Int("user_money"), balance);
        expectedRecord.push_back(c.dice);
        EXPECT_EQ(RecordOf(answer), expectedRecord);
    }
    EXPECT_EQ(live.Stored("p1").first.money, balance);
}

// The four scripted rolls repeat, so round 101 shows the first of them again, while the oldest
// roll kept is that of round 2. Single 1 wins on two of the four and loses on the other two, so
// the balance stays within 1'000 of its start and all 101 rounds can be paid for.
TEST_P(GameServerOn, RecordKeepsTheLatestHundredRolls) {
    LiveServer live({{1, 2, 3}, {4, 5, 6}, {2, 2, 2}, {3, 3, 1}}, {}, 8, GetParam());
    std::int64_t balance = live.Send(LoginBody("p1")).Int("user_money");
    Answer last;
    for (int round = 0; round < 101; ++round) {
        last = live.Send(RoundBody("p1", balance, {{SingleOf(1), 1'000}}));
        ASSERT_EQ(last.status, 200);
        balance = last.Int("user_money");
    }
    const auto record = RecordOf(last);
    ASSERT_EQ(record.size(), 100u);
    EXPECT_EQ(record.front(), (std::vector<std::int64_t>{4, 5, 6}));  // round 2 of 101
    EXPECT_EQ(record.back(), (std::vector<std::int64_t>{1, 2, 3}));  // round 101
    // A fresh login must give the same hundred rolls, which shows that the trimmed record is what
    // the server keeps and not just what it put in one answer.
    EXPECT_EQ(RecordOf(live.Send(LoginBody("p1"))), record);
}

// Puts commas between the copies and none after the last, since JSON refuses a trailing comma. A
// count of 0 gives an empty text.
std::string Repeat(const std::string& item, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += item;
    }
    return text;
}

TEST_P(GameServerOn, RefusesBadInputWithAnErrorDocumentAndChangesNothing) {
    server::GameRules rules;
    rules.startBalance = 10'000;
    LiveServer live({{1, 2, 3}}, rules, 8, GetParam());
    ASSERT_EQ(live.Send(LoginBody("p1")).status, 200);
    // One accepted round gives the cases a state that could be damaged: (1, 2, 3) is small, so
    // 10'000 becomes 11'000, with one round booked. The loop below expects just that after every
    // request.
    ASSERT_EQ(live.Send(RoundBody("p1", 10'000, {{rules::small, 1'000}})).status, 200);
    const std::int64_t balance = live.Stored("p1").first.money;
    const std::vector<std::int64_t> zeros(52, 0);
    // A list of the right length with 1'000 on type 0, for the cases where the fault lies in
    // user_money or total_bet and not in the list itself.
    std::vector<std::int64_t> one = zeros;
    one[0] = 1'000;
    const std::string max = std::to_string(std::numeric_limits<std::int64_t>::max());
    const std::string fiftyTwo = "[" + Repeat("0", 51);

    // An answer names cmd only once the body has parsed and the cmd is known: a name that is not
    // UTF-8 fails in parsing and gets none, while an escaped NUL parses and is refused as login.
    // In the overflow case two bets of 2^63 - 1 add up to 2^64 - 2, which wraps to the -2 sent as
    // total_bet. A stake of balance + 1 is no chip amount yet gets 202, so the balance is checked
    // before the chips.
    struct Case {
        const char* name;
        std::string body;
        int status;
        int errCode;
        const char* cmd;  // "" when the answer carries none
    } cases[] = {
        {"not JSON", "nope", 400, 103, ""},
        {"empty body", "", 400, 103, ""},
        {"trailing text", R"({"cmd":"genealogy"} x)", 400, 103, ""},
        {"not an object", R"(["cmd","game"])", 400, 103, ""},
        {"over 64 KiB", R"({"cmd":"genealogy","pad":")" + std::string(70'000, 'x') + "\"}", 413, 103, ""},
        {"cmd not a string", R"({"cmd":5})", 400, 103, ""},
        {"unknown cmd", R"({"cmd":"Login","data":{"user_id":"p1","user_name":"x"}})", 400, 103, ""},
        {"data missing", R"({"cmd":"game"})", 400, 103, "game"},
        {"data not an object", R"({"cmd":"login","data":[1]})", 400, 103, "login"},
        {"user_id a number", R"({"cmd":"login","data":{"user_id":5,"user_name":"x"}})", 400, 103, "login"},
        {"user_id empty", LoginBody(""), 400, 103, "login"},
        {"user_name not UTF-8", LoginBody("p9", "\xC3\x28"), 400, 103, ""},
        {"user_id holding a NUL", LoginBody("p\\u0000x"), 400, 103, "login"},
        {"user_id holding an escape", LoginBody("p\\u001bx"), 400, 103, "login"},
        {"user_id holding DEL", LoginBody("p\x7f"), 400, 103, "login"},
        {"user_id holding a C1 control", LoginBody("p\\u0085x"), 400, 103, "login"},
        {"user_name holding a NUL", LoginBody("p9", "A\\u0000n"), 400, 103, "login"},
        {"bytes after a NUL", std::string(R"({"cmd":"genealogy"})") + std::string("\0garbage", 8), 400, 103, ""},
        {"unknown player", RoundBody("nobody", 10'000, {{0, 1'000}}), 404, 104, "game"},
        {"51 bets", GameBody("p1", balance, 0, std::vector<std::int64_t>(51, 0)), 400, 103, "game"},
        {"53 bets", GameBody("p1", balance, 0, std::vector<std::int64_t>(53, 0)), 400, 103, "game"},
        {"negative bet", RoundBody("p1", balance, {{3, 2'000}, {4, -1'000}}), 400, 103, "game"},
        {"bets not adding up", GameBody("p1", balance - 2'000, 2'000, one), 400, 103, "game"},
        {"bets overflowing", GameBody("p1", 0, -2, [&] { auto b = zeros; b[0] = b[1] = std::numeric_limits<std::int64_t>::max(); return b; }()), 400, 103, "game"},
        {"nothing staked", GameBody("p1", balance, 0, zeros), 400, 103, "game"},
        {"stake over the balance", RoundBody("p1", balance, {{0, balance + 1'000}}), 409, 202, "game"},
        {"stake one over the balance", RoundBody("p1", balance, {{0, balance + 1}}), 409, 202, "game"},
        {"stale user_money", GameBody("p1", balance, 1'000, one), 409, 203, "game"},
        {"a stake of 1 chip unit", RoundBody("p1", balance, {{0, 1}}), 400, 103, "game"},
        {"a stake between chips", RoundBody("p1", balance, {{0, 1'000}, {5, 1'500}}), 400, 103, "game"},
        {"stakes between chips making chips in all", RoundBody("p1", balance, {{rules::big, 1'500}, {rules::small, 1'500}}), 400, 103, "game"},
        {"user_money 5.0", R"({"cmd":"game","data":{"user_id":"p1","user_money":5.0,"total_bet":0,"bet_list":)" + fiftyTwo + "]}}", 400, 103, "game"},
        {"user_money 1e3", R"({"cmd":"game","data":{"user_id":"p1","user_money":1e3,"total_bet":0,"bet_list":)" + fiftyTwo + "]}}", 400, 103, "game"},
        {"user_money quoted", R"({"cmd":"game","data":{"user_id":"p1","user_money":"5","total_bet":0,"bet_list":)" + fiftyTwo + "]}}", 400, 103, "game"},
        {"user_money true", R"({"cmd":"game","data":{"user_id":"p1","user_money":true,"total_bet":0,"bet_list":)" + fiftyTwo + "]}}", 400, 103, "game"},
        {"user_money null", R"({"cmd":"game","data":{"user_id":"p1","user_money":null,"total_bet":0,"bet_list":)" + fiftyTwo + "]}}", 400, 103, "game"},
        {"user_money past 64 bits", R"({"cmd":"game","data":{"user_id":"p1","user_money":)" + max + "0" + R"(,"total_bet":0,"bet_list":)" + fiftyTwo + "]}}", 400, 103, "game"},
        {"bet entry a fraction", R"({"cmd":"game","data":{"user_id":"p1","user_money":0,"total_bet":0,"bet_list":)" + fiftyTwo + ",0.5]}}", 400, 103, "game"},
        {"bet_list an object", R"({"cmd":"game","data":{"user_id":"p1","user_money":0,"total_bet":0,"bet_list":{}}})", 400, 103, "game"},
        {"unknown payment type", PaymentBody("p1", "ad_watch"), 400, 103, "payment"},
        {"payment of an unknown player", PaymentBody("nobody", "ad_view"), 404, 104, "payment"},
        {"product_id a number", R"({"cmd":"payment","data":{"type":"ad_view","user_id":"p1","product_id":7}})", 400, 103, "payment"},
        {"counter a string", R"({"cmd":"payment","data":{"type":"ad_view","user_id":"p1","ad_view_count":"0"}})", 400, 103, "payment"},
        {"fair with dice from a script", FairBody("p1", "seed"), 409, 100, "fair"},
    };
    // The stored state is checked after each case and not once at the end, so a request that
    // changed something is reported by its own name.
    for (const Case& c : cases) {
        const Answer answer = live.Send(c.body);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
        ASSERT_TRUE(answer.json.IsObject()) << c.name << ": " << answer.body;
        // Asserted, not expected, because reading a member that is not there breaks rapidjson's
        // own precondition and could end the whole run.
        ASSERT_TRUE(answer.json.HasMember("errCode")) << c.name;
        EXPECT_EQ(answer.json["errCode"].GetInt(), c.errCode) << c.name;
        EXPECT_TRUE(answer.json["message"].IsString()) << c.name;
        // The right side is made a std::string so that the texts are compared and not two
        // pointers. A missing cmd counts as the empty text, the way the table writes it.
        EXPECT_EQ(answer.json.HasMember("cmd") ? answer.json["cmd"].GetString() : "", std::string(c.cmd)) << c.name;
        // A round refused once its player is known names the stored balance.
        if (c.status == 409 && std::string(c.cmd) == "game") {
            EXPECT_EQ(answer.json["data"]["user_money"].GetInt64(), balance) << c.name;
        }
        const auto [player, rounds] = live.Stored("p1");
        EXPECT_EQ(player.money, balance) << c.name;
        // Catches a refused payment that used up a video view all the same: the count must stay at
        // the 5 the login gave.
        EXPECT_EQ(player.adViewCount, 5) << c.name;
        EXPECT_EQ(rounds, 1u) << c.name;
    }
    // An unknown player comes back from Stored with an empty user_id. The refused logins for p9
    // must be turned down before a row is made, and a round, payment or seed request must not
    // create its player.
    EXPECT_EQ(live.Stored("p9").first.userId, "");
    EXPECT_EQ(live.Stored("nobody").first.userId, "");
}

// The most any stake can return is (1 + multiplier x most matches) times it; the largest
// stake of chips whose return still fits a balance is played with the whole balance on it,
// one chip more is refused. Each player stakes all they have.
TEST_P(GameServerOn, PlaysTheWholeBalanceAndTheLargestStakeEachTypeCanReturnAndRefusesOneMore) {
    LiveServer live({{1, 2, 3}}, {}, 8, GetParam());
    std::array<int, server::kBetTypeCount> mostMatches{};
    // Goes through all 216 rolls to find how often each type can match at most. Big matches once
    // at the most, a single number three times, when all the dice show it. The largest return of a
    // stake follows from this.
    for (int a = 1; a <= 6; ++a)
        for (int b = 1; b <= 6; ++b)
            for (int c = 1; c <= 6; ++c) {
                const auto counts = rules::WinningCounts({a, b, c});
                for (std::size_t type = 0; type < server::kBetTypeCount; ++type) {
                    mostMatches[type] = std::max(mostMatches[type], counts[type]);
                }
            }
    struct Case {
        std::string name;
        std::int64_t balance;
        int type;
        std::int64_t stake;
        int status;
        int errCode;  // 0 when played
    };
    std::vector<Case> cases = {
        {"the whole balance", 10'000, rules::small, 10'000, 200, 0},
        {"one over the balance", 10'000, rules::small, 10'001, 409, 202},
    };
    // The largest balance a 64-bit signed number can hold, and so the bound that no return may
    // pass.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (std::size_t type = 0; type < server::kBetTypeCount; ++type) {
        constexpr std::int64_t kChip = rules::ChipValue(1);
        // The first division gives the largest stake whose return fits, the second and the product
        // round it down to whole chips. A single number has multiplier 1 and 3 matches, so the
        // divisor is 4 and the quotient 2'305'843'009'213'693'951. With a chip of 1'000 that
        // becomes ...693'000, and one chip more would return 9'223'372'036'854'776'000, past the
        // maximum ending in 775'807.
        const std::int64_t largest = kMax / (1 + server::MacauPayTable()[type] * mostMatches[type]) / kChip * kChip;
        const int t = static_cast<int>(type);
        cases.push_back({"largest on type " + std::to_string(type), largest, t, largest, 200, 0});
        // The balance grows with the stake, so the player can afford it and the refusal must come
        // from the possible return: 400 with 103, not 409 with 202.
        cases.push_back({"one chip more on type " + std::to_string(type), largest + kChip, t, largest + kChip, 400, 103});
    }
    int number = 0;
    for (const Case& c : cases) {
        // Every case gets a player of its own, because it stakes a whole balance chosen for it and
        // a played round leaves another amount behind.
        const std::string id = "p" + std::to_string(++number);
        server::PlayerRow player{.userId = id, .userName = "Rich", .money = c.balance, .recordViewCount = 10,
                                 .adViewCount = 5, .adViewRenewalTime = kStart};
        // The row goes straight into storage, since a login would give the starting balance of the
        // rules and not the one the case needs.
        live.game->storage().InsertPlayer(player);
        const Answer answer = live.Send(RoundBody(id, c.balance, {{c.type, c.stake}}));
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
        const auto [stored, rounds] = live.Stored(id);
        if (c.status != 200) {
            EXPECT_EQ(answer.json["errCode"].GetInt(), c.errCode) << c.name;
            EXPECT_EQ(stored.money, c.balance) << c.name;
            EXPECT_EQ(rounds, 0u) << c.name;
            continue;
        }
        // The stake was the whole balance, so nothing is left beside the return: balance - stake +
        // winnings is just the winnings, 0 when (1, 2, 3) loses.
        EXPECT_EQ(answer.Int("user_money"), answer.Int("total_winnings")) << c.name;
        EXPECT_EQ(stored.money, answer.Int("total_winnings")) << c.name;
        EXPECT_EQ(rounds, 1u) << c.name;
    }
}

// Each text and list at its limit is taken, one byte or entry past it refused.
TEST_P(GameServerOn, TakesTextsAndTheBetListUpToTheirLimitsAndRefusesOnePast) {
    // Dice from seeds are needed for the fair cases here: with scripted dice the server refuses
    // that command with 409.
    LiveServer live(kDiceFromSeeds, {}, 8, GetParam());
    ASSERT_EQ(live.Send(LoginBody("p1")).status, 200);
    const std::int64_t balance = live.Stored("p1").first.money;
    const std::string id128(128, 'i');
    // In a request user_money is the balance after the stake has been taken, hence balance - 1'000
    // beside a total_bet of 1'000. Only the number of entries differs between the three calls, so
    // only that can decide the outcome.
    auto round = [&](std::size_t entries) {
        std::vector<std::int64_t> bets(entries, 0);
        bets[rules::big] = 1'000;
        return GameBody("p1", balance - 1'000, 1'000, bets);
    };
    // The order matters in one place: the login with the 128-byte user_id creates the player that
    // the later fair request names. Without it that request would meet an unknown player and get
    // 404.
    struct Case {
        const char* name;
        std::string body;
        int status;
    } cases[] = {
        {"login user_id 128 bytes", LoginBody(id128), 200},
        {"login user_id 129 bytes", LoginBody(std::string(129, 'i')), 400},
        {"login user_name 256 bytes", LoginBody("p2", std::string(256, 'n')), 200},
        {"login user_name 257 bytes", LoginBody("p3", std::string(257, 'n')), 400},
        {"fair user_id 128 bytes", FairBody(id128, "seed"), 200},
        {"fair user_id 129 bytes", FairBody(std::string(129, 'i'), "seed"), 400},
        {"fair client_seed 64 bytes", FairBody("p1", std::string(64, 's')), 200},
        {"fair client_seed 65 bytes", FairBody("p1", std::string(65, 's')), 400},
        {"bet_list of 51", round(51), 400},
        {"bet_list of 53", round(53), 400},
        {"bet_list of 52", round(52), 200},
    };
    for (const Case& c : cases) {
        const Answer answer = live.Send(c.body);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    }
    // What was accepted at the limit must be stored in full and not cut short, and the name one
    // byte too long must have left no player behind.
    EXPECT_EQ(live.Stored(id128).first.userId, id128);
    EXPECT_EQ(live.Stored("p2").first.userName, std::string(256, 'n'));
    EXPECT_EQ(live.Stored("p3").first.userId, "");
    EXPECT_EQ(live.Stored("p1").second, 1u);
}

// rapidjson keeps members in the order they were parsed, so comparing these names checks the order
// in the document as well as which ones are there.
std::vector<std::string> MemberNames(const rapidjson::Value& object) {
    std::vector<std::string> names;
    for (const auto& member : object.GetObject()) names.emplace_back(member.name.GetString());
    return names;
}

// The faces the server says it rolled, in rolling order; the other overload works out what they
// should have been.
std::vector<std::int64_t> DiceOf(const Answer& answer) {
    std::vector<std::int64_t> dice;
    for (const auto& face : answer.Data()["dice"].GetArray()) dice.push_back(face.GetInt64());
    return dice;
}

// Recomputes a roll from a stored row. The row must hold the seeds in force when the round was
// played: after a reveal it has new ones and gives other dice. The nonce is passed on its own
// because the row's nonce has already moved on.
std::vector<std::int64_t> DiceOf(const server::PlayerRow& player, std::int64_t nonce) {
    const server::Roll roll = protocol::fair::Dice(platform::AsBytes(player.serverSeed), player.clientSeed, nonce);
    return {roll.begin(), roll.end()};
}

// Worked out from the stored server seed, so a test can tell that the commitment an answer shows
// belongs to the seed the server really holds.
std::string CommitmentOf(const server::PlayerRow& player) {
    return protocol::fair::Commitment(platform::AsBytes(player.serverSeed));
}

// Older clients read the answers as they were: `fair` comes after every member they know,
// and only where the rolls come from the seeds.
TEST(GameServer, FairIsTheLastMemberOfLoginAndGameAnswersAndOnlyWithDiceFromSeeds) {
    const std::vector<std::string> login = {"user_id", "user_name", "user_money", "game_record", "record_view_count"};
    const std::vector<std::string> game = {"user_id",     "user_money",  "total_winnings",
                                           "dice",        "game_record", "game_result"};
    // Runs the same two requests once for each source of dice, so the lists can differ in nothing
    // but the last member.
    for (const bool seeded : {false, true}) {
        SCOPED_TRACE(seeded ? "seeded" : "scripted");
        LiveServer live(seeded ? kDiceFromSeeds : std::vector<server::Roll>{{1, 2, 3}});
        const Answer loggedIn = live.Send(LoginBody("p1"));
        const Answer played = live.Send(RoundBody("p1", loggedIn.Int("user_money"), {{rules::big, 1'000}}));
        ASSERT_EQ(played.status, 200) << played.body;
        // Takes the list by value and appends to the copy. Adding the name at the end is what pins
        // its place, since the lists are compared in order.
        auto withFair = [&](std::vector<std::string> names) {
            if (seeded) names.push_back("fair");
            return names;
        };
        EXPECT_EQ(MemberNames(loggedIn.Data()), withFair(login));
        EXPECT_EQ(MemberNames(played.Data()), withFair(game));
    }
}

TEST_P(GameServerOn, RollsFromThePlayersSeedsNamingTheCommitmentAndTheNonceOfEachRound) {
    LiveServer live(kDiceFromSeeds, {}, 8, GetParam());
    const Answer login = live.Send(LoginBody("p1"));
    ASSERT_EQ(login.status, 200) << login.body;
    // Read once, before any round. The loop compares every answer with this copy, so it also shows
    // that playing changes neither seed.
    const server::PlayerRow player = live.Stored("p1").first;
    ASSERT_EQ(player.serverSeed.size(), protocol::fair::kServerSeedBytes);
    // The client seed the server picks at login must meet the same rule as one a player sends in.
    EXPECT_TRUE(protocol::fair::IsClientSeed(player.clientSeed)) << player.clientSeed;
    const rapidjson::Value& committed = login.Data()["fair"];
    EXPECT_EQ(committed["commitment"].GetString(), CommitmentOf(player));
    EXPECT_EQ(committed["client_seed"].GetString(), player.clientSeed);
    EXPECT_EQ(committed["nonce"].GetInt64(), 0);

    std::int64_t balance = login.Int("user_money");
    // Nonces count the rounds of a seed from 0, so four rounds use 0 to 3. Each roll is recomputed
    // with its own nonce, which would expose a server that told one nonce and rolled with another.
    for (std::int64_t nonce = 0; nonce < 4; ++nonce) {
        const Answer round = live.Send(RoundBody("p1", balance, {{rules::big, 1'000}}));
        ASSERT_EQ(round.status, 200) << round.body;
        balance = round.Int("user_money");
        const rapidjson::Value& fair = round.Data()["fair"];
        EXPECT_EQ(fair["commitment"].GetString(), CommitmentOf(player));
        EXPECT_EQ(fair["client_seed"].GetString(), player.clientSeed);
        EXPECT_EQ(fair["nonce"].GetInt64(), nonce);
        EXPECT_EQ(DiceOf(round), DiceOf(player, nonce));
    }
    // The stored nonce is that of the next round, 4 after rounds 0 to 3, and a new login tells the
    // same number without starting a new count.
    EXPECT_EQ(live.Stored("p1").first.nonce, 4);
    EXPECT_EQ(live.Send(LoginBody("p1")).Data()["fair"]["nonce"].GetInt64(), 4);
}

TEST_P(GameServerOn, FairRevealsTheCommittedSeedAndStartsANewOneWithTheGivenClientSeed) {
    LiveServer live(kDiceFromSeeds, {}, 8, GetParam());
    const Answer login = live.Send(LoginBody("p1"));
    // Kept from before the reveal, because the row is overwritten with the next seeds and the old
    // server seed could then no longer be compared.
    const server::PlayerRow first = live.Stored("p1").first;
    std::int64_t balance = login.Int("user_money");
    for (int round = 0; round < 2; ++round) {
        balance = live.Send(RoundBody("p1", balance, {{rules::small, 1'000}})).Int("user_money");
    }

    const Answer reveal = live.Send(FairBody("p1", "my own seed ~"));
    ASSERT_EQ(reveal.status, 200) << reveal.body;
    EXPECT_STREQ(reveal.json["cmd"].GetString(), "fair");
    EXPECT_EQ(MemberNames(reveal.Data()), (std::vector<std::string>{"previous", "current"}));
    const rapidjson::Value& previous = reveal.Data()["previous"];
    EXPECT_EQ(MemberNames(previous), (std::vector<std::string>{"server_seed", "commitment", "client_seed", "rounds"}));
    // The row holds raw bytes and the answer hex. The text shown must be the seed that was in use
    // before this request, the one whose commitment the login gave.
    EXPECT_EQ(previous["server_seed"].GetString(), platform::HexText(platform::AsBytes(first.serverSeed)));
    EXPECT_STREQ(previous["commitment"].GetString(), login.Data()["fair"]["commitment"].GetString());
    EXPECT_EQ(previous["client_seed"].GetString(), first.clientSeed);
    EXPECT_EQ(previous["rounds"].GetInt64(), 2);

    // Read after the reveal, so it holds the seeds now in force. The answer's current part must
    // describe this row and name only its commitment, not its server seed.
    const server::PlayerRow next = live.Stored("p1").first;
    EXPECT_NE(next.serverSeed, first.serverSeed);
    EXPECT_EQ(next.clientSeed, "my own seed ~");
    EXPECT_EQ(next.nonce, 0);
    const rapidjson::Value& current = reveal.Data()["current"];
    EXPECT_EQ(MemberNames(current), (std::vector<std::string>{"commitment", "client_seed", "nonce"}));
    EXPECT_EQ(current["commitment"].GetString(), CommitmentOf(next));
    EXPECT_EQ(current["client_seed"].GetString(), next.clientSeed);
    EXPECT_EQ(current["nonce"].GetInt64(), 0);

    // One more round shows that the new seeds are used and not just announced: the commitment is
    // the new one, the count begins again at 0, and the dice follow from the new row. The reveal
    // left the balance alone, or this round would be refused.
    const Answer round = live.Send(RoundBody("p1", balance, {{rules::small, 1'000}}));
    EXPECT_EQ(round.Data()["fair"]["commitment"].GetString(), CommitmentOf(next));
    EXPECT_EQ(round.Data()["fair"]["nonce"].GetInt64(), 0);
    EXPECT_EQ(DiceOf(round), DiceOf(next, 0));
}

TEST_P(GameServerOn, FairRefusesABadClientSeedOrAnUnknownPlayerAndChangesNothing) {
    LiveServer live(kDiceFromSeeds, {}, 8, GetParam());
    ASSERT_EQ(live.Send(LoginBody("p1")).status, 200);
    const server::PlayerRow before = live.Stored("p1").first;
    // Each seed breaks the rule in its own way. The text ending in bytes C3 A9 is valid UTF-8 and
    // so gets through parsing; it is refused for not being ASCII, with the cmd named like the
    // others.
    struct Case {
        const char* name;
        std::string body;
        int status;
        int errCode;
    } cases[] = {
        {"empty", FairBody("p1", ""), 400, 103},
        {"65 characters", FairBody("p1", std::string(65, 'a')), 400, 103},
        {"a tab", R"({"cmd":"fair","data":{"user_id":"p1","client_seed":"a\tb"}})", 400, 103},
        {"not ASCII", FairBody("p1", "caf\xc3\xa9"), 400, 103},
        {"a number", R"({"cmd":"fair","data":{"user_id":"p1","client_seed":5}})", 400, 103},
        {"missing", R"({"cmd":"fair","data":{"user_id":"p1"}})", 400, 103},
        {"no user_id", R"({"cmd":"fair","data":{"client_seed":"seed"}})", 400, 103},
        {"unknown player", FairBody("nobody", "seed"), 404, 104},
    };
    for (const Case& c : cases) {
        const Answer answer = live.Send(c.body);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
        ASSERT_TRUE(answer.json.IsObject() && answer.json.HasMember("errCode")) << c.name << ": " << answer.body;
        EXPECT_EQ(answer.json["errCode"].GetInt(), c.errCode) << c.name;
        EXPECT_STREQ(answer.json.HasMember("cmd") ? answer.json["cmd"].GetString() : "", "fair") << c.name << ": " << answer.body;
        // A refused request must not use up the seed: the player still holds its commitment, and
        // rounds to come must be rolled from it.
        const server::PlayerRow after = live.Stored("p1").first;
        EXPECT_EQ(after.serverSeed, before.serverSeed) << c.name;
        EXPECT_EQ(after.clientSeed, before.clientSeed) << c.name;
    }
    EXPECT_EQ(live.Stored("nobody").first.userId, "");
}

// As a player from a database made before there were seeds, whichever request comes first.
TEST_P(GameServerOn, GivesAPlayerWithoutSeedsFreshOnesOnFirstUse) {
    LiveServer live(kDiceFromSeeds, {}, 8, GetParam());
    for (const char* id : {"by-login", "by-game", "by-fair"}) {
        // Server seed, client seed and nonce are left out, as in a row from before they existed.
        // There are three such players because the first request gives a player seeds, so each
        // kind of first request needs a row still without them.
        server::PlayerRow old{.userId = id,
                              .userName = "Old",
                              .money = 50'000,
                              .recordViewCount = 10,
                              .adViewCount = 5,
                              .adViewRenewalTime = kStart,
                              .record = {{1, 1, 6}}};
        live.game->storage().InsertPlayer(old);
    }

    const Answer login = live.Send(LoginBody("by-login", "Old"));
    ASSERT_EQ(login.status, 200) << login.body;
    const server::PlayerRow loggedIn = live.Stored("by-login").first;
    ASSERT_EQ(loggedIn.serverSeed.size(), protocol::fair::kServerSeedBytes);
    EXPECT_EQ(login.Data()["fair"]["commitment"].GetString(), CommitmentOf(loggedIn));
    EXPECT_EQ(login.Int("user_money"), 50'000);

    const Answer round = live.Send(RoundBody("by-game", 50'000, {{rules::big, 1'000}}));
    ASSERT_EQ(round.status, 200) << round.body;
    // Read after the round and still fit for checking it: the seeds are made before the roll and
    // stored with the row, and playing moves only the nonce.
    const server::PlayerRow played = live.Stored("by-game").first;
    EXPECT_EQ(round.Data()["fair"]["commitment"].GetString(), CommitmentOf(played));
    EXPECT_EQ(round.Data()["fair"]["nonce"].GetInt64(), 0);
    EXPECT_EQ(DiceOf(round), DiceOf(played, 0));
    EXPECT_EQ(played.nonce, 1);

    // There must be something to reveal even here, so the player gets a seed first and that one is
    // shown: two hex digits a byte, with no rounds rolled from it. The client seed sent belongs to
    // the seed that follows.
    const Answer reveal = live.Send(FairBody("by-fair", "mine"));
    ASSERT_EQ(reveal.status, 200) << reveal.body;
    const rapidjson::Value& previous = reveal.Data()["previous"];
    EXPECT_EQ(std::string(previous["server_seed"].GetString()).size(), 2 * protocol::fair::kServerSeedBytes);
    EXPECT_EQ(previous["rounds"].GetInt64(), 0);
    EXPECT_EQ(live.Stored("by-fair").first.clientSeed, "mine");
}

TEST(GameServer, AnswersOtherMethodsAndOversizedBodiesWithErrorDocuments) {
    LiveServer live;
    auto get = live.client->Get("/");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 405);
    EXPECT_NE(get->body.find("\"errCode\":103"), std::string::npos) << get->body;
    // Allow depends on the path: the root takes only POST, while the health check's path also
    // takes GET.
    EXPECT_EQ(get->get_header_value("Allow"), "POST");
    EXPECT_EQ(live.client->Delete("/healthz")->get_header_value("Allow"), "GET, POST");
    // 100'000 bytes are past the 64 KiB limit. Blanks alone are no JSON either, so 413 in place of
    // 400 shows that the size is judged first.
    auto big = live.client->Post("/", std::string(100'000, ' '), "text/json");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    EXPECT_NE(big->body.find("\"errCode\":103"), std::string::npos) << big->body;
}

TEST(GameServer, CountsRoundsPaymentsRefusalsAndRequestsForMetrics) {
    LiveServer live;
    ASSERT_EQ(live.Send(LoginBody("p1")).status, 200);
    // LiveServer is made with the default rules here, so the balance after a first login is the
    // starting balance of a default GameRules.
    ASSERT_EQ(live.Send(RoundBody("p1", server::GameRules{}.startBalance, {{rules::big, 1'000}})).status, 200);
    ASSERT_EQ(live.Send(PaymentBody("p1", "ad_view")).status, 200);
    ASSERT_EQ(live.Send(PaymentBody("nobody", "ad_view")).status, 404);
    ASSERT_EQ(live.Send("nope").status, 400);
    ASSERT_EQ(live.client->Get("/")->status, 405);
    auto metrics = live.client->Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);
    EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4");
    // Six requests come before this one: the login, the round, two payments, the broken body and
    // the GET on the root. The request for the metrics is not in its own count. The two refusals
    // with 103 are the broken body and the GET. Each text ends in a line break so that a count of
    // 1 is not found inside 10.
    for (const char* line : {"sicbo_rounds_total 1\n", "sicbo_payments_total{type=\"ad_view\"} 1\n",
                             "sicbo_payments_total{type=\"record_view\"} 0\n", "sicbo_refusals_total{err_code=\"104\"} 1\n",
                             "sicbo_refusals_total{err_code=\"103\"} 2\n", "sicbo_request_duration_seconds_bucket{le=\"+Inf\"} 6\n",
                             "sicbo_request_duration_seconds_count 6\n", "sicbo_open_connections 1\n",
                             "sicbo_database_errors_total 0\n", "# TYPE sicbo_request_duration_seconds histogram\n"}) {
        EXPECT_NE(metrics->body.find(line), std::string::npos) << line << metrics->body;
    }
}

// The answer is anyone's, the reason the operator's: the log names the file, the answer no path.
TEST(GameServer, HealthCheckReadsTheDatabaseAndLogsALostFile) {
    LiveServer live;
    auto healthy = live.client->Get("/healthz");
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 200);
    EXPECT_EQ(healthy->body, "ok\n");
    // The storage is spread over several files named after the given path; this is one of them,
    // and losing it alone must be enough to fail the check.
    const std::string lost = server::SqliteStorage::FilePath(live.dir.File("server.db"), 4);
    std::filesystem::remove(lost);
    // The healthy answer is kept for the rest of its second, so without this step the check would
    // return it again and not notice the loss.
    live.clock->Advance(1);
    testing::internal::CaptureStderr();
    auto ill = live.client->Get("/healthz");
    const std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ill);
    EXPECT_EQ(ill->status, 503);
    // No slash anywhere in the body means that no path was given away.
    EXPECT_EQ(ill->body.find('/'), std::string::npos) << ill->body;
    EXPECT_NE(logged.find(lost + " was deleted"), std::string::npos) << logged;
    EXPECT_NE(live.client->Get("/metrics")->body.find("sicbo_database_errors_total 1\n"), std::string::npos);
}

// Asked as fast as one can, it writes the files once a second, not once a call.
TEST(GameServer, HealthCheckKeepsItsAnswerForTheRestOfItsSecond) {
    LiveServer live;
    const std::string db = live.dir.File("server.db");
    // Size of SQLite's write-ahead log, which grows when a check writes. The overload with an
    // error code does not throw when the file is missing but returns the largest value of the
    // type.
    const auto logBytes = [&] {
        std::error_code missing;
        return std::filesystem::file_size(db + "-wal", missing);
    };
    ASSERT_EQ(live.client->Get("/healthz")->status, 200);
    // Measured after the first check, whose own write is then already counted. The hundred checks
    // that follow must add nothing.
    const std::uintmax_t before = logBytes();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(live.client->Get("/healthz")->status, 200);
    EXPECT_EQ(logBytes(), before) << "the checks of one second wrote the file again";
    // Takes a file away within the same second. The answer stays 200, which shows that it was kept
    // and not worked out again.
    std::filesystem::remove(server::SqliteStorage::FilePath(db, 4));
    EXPECT_EQ(live.client->Get("/healthz")->status, 200) << "the second's answer, kept";
    live.clock->Advance(1);
    EXPECT_EQ(live.client->Get("/healthz")->status, 503);
    // The check of the new second writes again, although it finds a file gone: the log has grown
    // since the first check.
    EXPECT_GT(logBytes(), before);
}

// Every write of this process to a file fails while the limit on file size is 0, as on a full
// disk; the checks put it back when they are done.
class FilesRefuseWrites {
public:
    // The old limit is read first, since Lift needs it. refusing_ becomes true only if the new
    // limit was really set, so a failed call leaves nothing to undo.
    FilesRefuseWrites() {
        getrlimit(RLIMIT_FSIZE, &before_);
        // Past the limit the kernel would end the process; ignored, the write fails instead.
        signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit goes to 0. The hard limit keeps its value, so the process may raise
        // the soft one again without special rights.
        rlimit none = before_;
        none.rlim_cur = 0;
        refusing_ = setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    // Also restores the limit when an ASSERT leaves the test early; otherwise every later test in
    // the process would fail to write its files.
    ~FilesRefuseWrites() { Lift(); }
    // A copy would lift the limit at its own end, while the original still claimed to be refusing
    // writes.
    FilesRefuseWrites(const FilesRefuseWrites&) = delete;
    FilesRefuseWrites& operator=(const FilesRefuseWrites&) = delete;

    // Can be called more than once: the flag is cleared, so the destructor does nothing after an
    // explicit call.
    void Lift() {
        if (refusing_) setrlimit(RLIMIT_FSIZE, &before_);
        refusing_ = false;
    }
    // The test asserts this before it goes on, since without the limit in force the round it
    // expects to fail would be played.
    [[nodiscard]] bool refusing() const { return refusing_; }

private:
    rlimit before_{};
    bool refusing_ = false;
};

TEST(GameServer, HealthCheckFailsWhileWritesFailAndRecoversWithThem) {
    LiveServer live;
    const std::int64_t balance = live.Send(LoginBody("p1")).Int("user_money");
    ASSERT_EQ(live.client->Get("/healthz")->status, 200);
    // The limit holds for the whole process and so reaches the server, which runs inside the test.
    // The login and the first health check come before it because both must succeed.
    FilesRefuseWrites full;
    ASSERT_TRUE(full.refusing());
    const Answer refused = live.Send(RoundBody("p1", balance, {{rules::big, 1'000}}));
    EXPECT_NE(refused.status, 200) << refused.body;
    // Moves past the second whose healthy answer is kept; the same is needed after Lift, or the
    // failure would be repeated.
    live.clock->Advance(1);
    const auto ill = live.client->Get("/healthz");
    ASSERT_TRUE(ill);
    EXPECT_EQ(ill->status, 503);
    EXPECT_EQ(ill->body, "a database file cannot be read or written; the server's log says which\n");
    full.Lift();
    live.clock->Advance(1);
    EXPECT_EQ(live.client->Get("/healthz")->status, 200);
    // Sends the very request that failed, with the same balance. That it is accepted shows that
    // the failed try took no stake, and the single stored round shows that it booked nothing.
    const Answer round = live.Send(RoundBody("p1", balance, {{rules::big, 1'000}}));
    EXPECT_EQ(round.status, 200) << round.body;
    EXPECT_EQ(live.Stored("p1").second, 1u);
}

TEST_P(GameServerOn, BooksVideoViewsAndRecordViewsAndRenewsViewsAfterThePeriod) {
    server::GameRules rules;
    rules.startBalance = 1'000;
    rules.adViewsPerPeriod = 2;
    rules.recordViewsPerPlayer = 1;
    rules.adViewReward = 500;
    rules.renewalPeriodSeconds = 3'600;
    LiveServer live({{1, 2, 3}}, rules, 8, GetParam());
    ASSERT_EQ(live.Send(LoginBody("p1")).status, 200);
    // The period starts at the login, so this is fixed before the clock moves. The extra minute
    // then sets svr_date apart from the login time, while the renewal time must stay where it was.
    const std::string renewal = server::FormatUtc(kStart + 3'600);
    live.clock->Advance(60);

    // The steps build on each other and must stay in order: two paid views take 1'000 to 1'500 and
    // 2'000, and the third finds none left. The money column is what that step added, not the
    // balance.
    struct Step {
        const char* type;
        const char* state;
        std::int64_t money, totalMoney, adViews, recordViews;
    } steps[] = {
        {"ad_info", "success", 0, 1'000, 2, 1},
        {"ad_view", "success", 500, 1'500, 1, 1},
        {"ad_view", "success", 500, 2'000, 0, 1},
        {"ad_view", "no_ad_view_left", 0, 2'000, 0, 1},
        {"record_view", "success", 0, 2'000, 0, 0},
        {"record_view", "no_record_view_left", 0, 2'000, 0, 0},
    };
    for (const Step& step : steps) {
        const Answer answer = live.Send(PaymentBody("p1", step.type));
        // Having no views left is no error here: the answer is still 200 and tells the outcome in
        // its state.
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_STREQ(answer.json["cmd"].GetString(), "payment");
        EXPECT_EQ(answer.Text("state"), step.state) << step.type;
        EXPECT_EQ(answer.Int("money"), step.money) << step.type;
        EXPECT_EQ(answer.Int("total_money"), step.totalMoney) << step.type;
        EXPECT_EQ(answer.Int("ad_view_max"), 2);
        EXPECT_EQ(answer.Int("ad_view_count"), step.adViews) << step.type;
        EXPECT_EQ(answer.Int("record_view_count"), step.recordViews) << step.type;
        EXPECT_EQ(answer.Text("ad_view_renewal_time"), renewal);
        EXPECT_EQ(answer.Text("svr_date"), server::FormatUtc(kStart + 60));
    }
    EXPECT_EQ(live.Stored("p1").first.money, 2'000);

    // With the 60 seconds from before this makes 3'599, one second short of the period, so the
    // views are still spent. The next second reaches 3'600 and renews them, so the boundary itself
    // belongs to the new period.
    live.clock->Advance(3'540 - 1);
    EXPECT_EQ(live.Send(PaymentBody("p1", "ad_info")).Int("ad_view_count"), 0);
    live.clock->Advance(1);
    const Answer renewed = live.Send(PaymentBody("p1", "ad_info"));
    EXPECT_EQ(renewed.Text("state"), "success");
    EXPECT_EQ(renewed.Int("ad_view_count"), 2);
    EXPECT_EQ(renewed.Text("svr_date"), renewal);
    // The next period is counted from the renewal, 3'600 seconds after it.
    EXPECT_EQ(renewed.Text("ad_view_renewal_time"), server::FormatUtc(kStart + 7'200));
}

// Thirty days forward, the views spent, and the clock set right again: the views come back one
// period from now, not thirty days on.
TEST(GameServer, AClockSetBackLeavesNoVideoPeriodLongerThanItsLength) {
    constexpr std::int64_t kDay = 24 * 3600, kThirtyDays = 30 * kDay;
    server::GameRules rules;
    rules.adViewsPerPeriod = 2;
    LiveServer live({{1, 2, 3}}, rules);
    ASSERT_EQ(live.Send(LoginBody("p1")).status, 200);
    // The first view out here renews the period before it is counted, so the next renewal lies a
    // day beyond the thirty. That far-off time is what the clock set back has to deal with.
    live.clock->Set(kStart + kThirtyDays);
    ASSERT_EQ(live.Send(PaymentBody("p1", "ad_view")).Int("ad_view_count"), 1);
    ASSERT_EQ(live.Send(PaymentBody("p1", "ad_view")).Int("ad_view_count"), 0);

    // Back near the start, the stored renewal is about 31 days away. It must be drawn in to one
    // period from now, which is a day under the default rules. The views stay spent, so turning
    // the clock back wins nothing.
    live.clock->Set(kStart + 60);
    const Answer back = live.Send(PaymentBody("p1", "ad_info"));
    EXPECT_EQ(back.Int("ad_view_count"), 0);
    EXPECT_EQ(back.Text("ad_view_renewal_time"), server::FormatUtc(kStart + 60 + kDay));
    // Even a request that only asks must store the shortened time, so it does not slide on with
    // every later question.
    EXPECT_EQ(live.Stored("p1").first.adViewRenewalTime, kStart + 60 + kDay);

    live.clock->Advance(kDay);
    EXPECT_EQ(live.Send(PaymentBody("p1", "ad_info")).Int("ad_view_count"), 2);
}

// Each player's answers must chain: new balance = old balance - stake + winnings.
TEST_P(GameServerOn, ThirtyTwoPlayersAtOnceKeepBalancesEqualToTheirHistory) {
    constexpr int kPlayers = 32, kRounds = 25;
    server::GameRules rules;
    // Enough for every round whatever the dice: a player stakes at most 5'000 + 1'000 a round,
    // 150'000 over 25 rounds, so no refusal for lack of money can disturb the count.
    rules.startBalance = 1'000'000;
    LiveServer live({{1, 2, 3}, {4, 4, 6}, {5, 5, 5}, {2, 3, 6}, {6, 6, 1}}, rules, kPlayers + 4, GetParam());
    // The threads only count what goes wrong, and the main thread judges once they are joined. An
    // ASSERT inside a thread would leave just its own lambda, not the test.
    std::atomic<int> faults{0};
    std::vector<std::thread> players;
    for (int p = 0; p < kPlayers; ++p) {
        players.emplace_back([&, p] {
            auto client = MakeClient(live.game->port());
            const std::string id = "player-" + std::to_string(p);
            std::int64_t balance = Post(client, LoginBody(id)).Int("user_money");
            for (int round = 0; round < kRounds; ++round) {
                // Spreads stakes and types over players and rounds. Player 3 in round 4 stakes
                // 1'000 x (1 + 7 % 5) = 3'000 on type 25, and 1'000 on the single number 5.
                const std::int64_t stake = 1'000 * (1 + (p + round) % 5);
                const Answer answer =
                    Post(client, RoundBody(id, balance, {{(p * 7 + round) % 52, stake}, {SingleOf(1 + round % 6), 1'000}}));
                // Stops this player at the first failure, since the balance is then unknown and
                // each further round would only repeat the same fault.
                if (answer.status != 200) {
                    ++faults;
                    return;
                }
                // The players share one script of dice, so which roll a player meets depends on
                // timing. The check therefore ties each answer to the balance before it and
                // expects no fixed winnings.
                if (answer.Int("user_money") != balance - stake - 1'000 + answer.Int("total_winnings")) ++faults;
                balance = answer.Int("user_money");
            }
            if (Post(client, LoginBody(id)).Int("user_money") != balance) ++faults;
        });
    }
    for (auto& thread : players) thread.join();
    EXPECT_EQ(faults.load(), 0);
    // Replays each stored history from the starting balance. The money after every round must
    // match, not just the last, so two errors that cancel out are found as well.
    for (int p = 0; p < kPlayers; ++p) {
        const auto player = live.game->storage().FindPlayer("player-" + std::to_string(p));
        ASSERT_TRUE(player);
        const auto rounds = live.game->storage().Rounds(*player);
        ASSERT_EQ(rounds.size(), static_cast<std::size_t>(kRounds));
        std::int64_t balance = rules.startBalance;
        for (const auto& round : rounds) {
            balance += round.totalWinnings - round.totalBet;
            EXPECT_EQ(round.moneyAfter, balance);
        }
        EXPECT_EQ(player->money, balance);
    }
}

// Many connections of one player racing: whatever is accepted must still chain.
TEST_P(GameServerOn, AppliesOnePlayersRequestsOneAtATime) {
    constexpr int kConnections = 8, kTries = 20;
    LiveServer live({{1, 2, 3}, {6, 6, 6}, {2, 5, 5}}, {}, kConnections + 2, GetParam());
    ASSERT_EQ(live.Send(LoginBody("p1")).status, 200);
    // Shared by all connections, so they often send the same balance at once. The first to be
    // applied changes it, and the others are then out of date unless the balance happens to come
    // out the same.
    std::atomic<std::int64_t> known{live.Stored("p1").first.money};
    std::vector<std::thread> connections;
    for (int c = 0; c < kConnections; ++c) {
        connections.emplace_back([&] {
            auto client = MakeClient(live.game->port());
            for (int i = 0; i < kTries; ++i) {
                // Refusals are expected and passed over. A slower thread may also store an older
                // balance over a newer one; that costs further refusals but cannot spoil the
                // check, which uses only what was booked.
                const Answer answer = Post(client, RoundBody("p1", known.load(), {{rules::big, 1'000}}));
                if (answer.status == 200) known = answer.Int("user_money");
            }
        });
    }
    for (auto& thread : connections) thread.join();
    const auto player = live.game->storage().FindPlayer("p1");
    const auto rounds = live.game->storage().Rounds(*player);
    // Without a single accepted round the chain below would hold trivially and prove nothing.
    EXPECT_GT(rounds.size(), 0u);
    std::int64_t balance = server::GameRules{}.startBalance;
    // Each round must start from the balance the one before it left. Two requests applied to the
    // same balance would break the chain at the second of them.
    for (const auto& round : rounds) {
        EXPECT_EQ(round.moneyAfter, balance - round.totalBet + round.totalWinnings);
        balance = round.moneyAfter;
    }
    EXPECT_EQ(player->money, balance);
}

// Connections that never finish a request, and many that send nothing, take no turn from
// the players who do play.
TEST(GameServer, SlowAndIdleConnectionsHoldUpNoPlayer) {
    constexpr int kSlow = 64, kIdle = 1'000, kPlayers = 8, kRounds = 10;
    // Everyone here comes from 127.0.0.1: its share must hold them all.
    LiveServer live(ServerTuning{[](server::ServerOptions& o) { o.maxConnectionsPerAddress = 2'000; }});
    const int port = live.game->port();
    std::vector<std::unique_ptr<RawConnection>> attackers;
    // A complete request, of which each slow connection sends only a beginning.
    const std::string request = RawPost(LoginBody("slow"));
    for (int i = 0; i < kSlow; ++i) {
        // A byte a second gets no further than this while the players play.
        attackers.push_back(std::make_unique<RawConnection>(port));
        // Lengths run from 10 to 69 bytes, so the connections stop at many different points of the
        // request and not all in one state of the reader.
        attackers.back()->Send(std::string_view(request).substr(0, 10 + static_cast<std::size_t>(i) % 60));
    }
    for (int i = 0; i < kIdle; ++i) attackers.push_back(std::make_unique<RawConnection>(port));
    // All 1'064 connections must stand before the players start, or the test would measure a
    // lighter load than it claims.
    for (const auto& attacker : attackers) ASSERT_TRUE(attacker->connected());

    std::atomic<int> played{0};
    std::vector<std::thread> players;
    for (int p = 0; p < kPlayers; ++p) {
        players.emplace_back([&, p] {
            auto client = MakeClient(port);
            // A player who is held up fails after three seconds of waiting, so a stall shows as
            // missing rounds and not as a slow test that passes.
            client.set_read_timeout(3);
            const std::string id = "honest-" + std::to_string(p);
            const Answer login = Post(client, LoginBody(id));
            if (login.status != 200) return;
            std::int64_t balance = login.Int("user_money");
            for (int round = 0; round < kRounds; ++round) {
                const Answer answer = Post(client, RoundBody(id, balance, {{rules::big, 1'000}}));
                if (answer.status != 200) return;
                balance = answer.Int("user_money");
                ++played;
            }
        });
    }
    for (auto& player : players) player.join();
    // The lambda returns at the first failure, so 8 x 10 = 80 is reached only if every login and
    // every round succeeded.
    EXPECT_EQ(played.load(), kPlayers * kRounds);
    // The slow ones were held all along, not dropped to make room.
    for (int i = 0; i < kSlow; ++i) EXPECT_FALSE(attackers[static_cast<std::size_t>(i)]->ClosedWithin(std::chrono::milliseconds(0))) << i;
}

TEST(GameServer, AnswersARequestFollowedByTheEndOfSending) {
    LiveServer live;
    RawConnection raw(live.game->port());
    ASSERT_TRUE(raw.Send(RawPost(R"({"cmd":"genealogy"})")));
    // Closes only the sending side. The server then reads an end of input right after the request,
    // and must take it as the end of sending and not as a client that has gone.
    raw.CloseSending();
    bool closed = false;
    const std::string answer = raw.Read(std::chrono::seconds(10), &closed);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // answer begins with the status line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("\"game_genealogy\""), std::string::npos) << answer;
    EXPECT_TRUE(closed);
}

TEST(GameServer, StartsOnAFreePortStopsAndRefusesATakenPortOrDatabase) {
    TempDir dir;
    server::ServerOptions options;
    // The folders do not exist yet in the fresh directory, so the server has to make them.
    options.dbPath = dir.File("new/folder/a.db");
    options.threads = 2;
    server::GameServer first(options);
    // No port was set, so the server picks a free one and returns it; the url must carry that
    // number.
    const int port = first.Start();
    EXPECT_GT(port, 0);
    EXPECT_EQ(first.url(), "http://127.0.0.1:" + std::to_string(port) + "/");
    // The database is opened in the constructor, so a second server on the same one fails before
    // it is ever started.
    EXPECT_THROW(server::GameServer sameDatabase(options), server::StorageError);

    options.port = port;
    options.dbPath = dir.File("b.db");
    // Constructing on a taken port succeeds, because the port is claimed only in Start. The second
    // database is another file, so the port is the one thing in dispute.
    server::GameServer second(options);
    EXPECT_THROW(second.Start(), std::runtime_error);
    first.Stop();
    // Stopping a server already stopped must do no harm.
    first.Stop();
    // The failed Start must leave the second server fit for another try, and Stop must have freed
    // the port: the same object now starts on it.
    EXPECT_EQ(second.Start(), port);
}

}  // namespace
