// The live table through the real server and its WebSocket, on each engine, on a clock the
// test keeps: a step of the clock is a step of every table (GameServer::live()->Step).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/IdentityToken.h"
#include "protocol/LiveChain.h"
#include "server/PayTable.h"
#include "tests/server/LiveClient.h"
#include "tests/server/ServerTestSupport.h"

namespace server_test {
namespace {

namespace live = protocol::live;
using namespace std::chrono_literals;

// The live clock counts milliseconds, a thousand to each unit of kStart.
constexpr std::int64_t kStartMs = kStart * 1000;
// What a player holds after the first login; the stakes below are measured against it.
constexpr std::int64_t kBalance = 1'000'000;

// A server on the database of `database`, its live table on the test's clock.
class TableServer {
public:
    // `now` is shared, so two servers given the same one live by the same clock. `tune` runs after
    // the defaults are set and just before the server is built, so it can override them.
    TableServer(const EngineDatabase& database, std::shared_ptr<std::atomic<std::int64_t>> now,
                const std::function<void(server::ServerOptions&)>& tune = {})
        : now_(std::move(now)) {
        server::ServerOptions options;
        options.dbPath = database.location;
        options.databaseConnections = kTestDatabaseConnections;
        options.threads = 4;
        options.clock = std::make_shared<server::ManualServerClock>(kStart);
        // The lambda holds its own share of the clock, which keeps it alive for as long as the
        // server may ask.
        options.liveClock = [now = now_] { return now->load(); };
        if (tune) tune(options);
        game = std::make_unique<server::GameServer>(std::move(options));
        game->Start();
        client = std::make_unique<httplib::Client>(MakeClient(game->port()));
    }

    // A failed ASSERT leaves this method only; the calling test runs on with the failure recorded.
    void Login(const std::string& id) { ASSERT_EQ(Post(*client, LoginBody(id)).status, 200); }
    // The clock moved on by `ms` and every table stepped.
    void Step(std::int64_t ms = 0) {
        *now_ += ms;
        // Only this server's tables are stepped, though the clock moves for every server sharing
        // it. Step() with no argument repeats the step at the same instant.
        game->live()->Step(*now_);
    }
    // Read from storage, not from a message, so a test can hold what the socket says against what
    // is kept. The player must exist.
    [[nodiscard]] std::int64_t Money(const std::string& id) { return game->storage().FindPlayer(id)->money; }
    // LiveClient can be neither copied nor moved; the return works because the object is built
    // directly in the caller's variable.
    [[nodiscard]] LiveClient Seat(const std::string& id) { return LiveClient(game->port(), id); }

    std::unique_ptr<server::GameServer> game;
    std::unique_ptr<httplib::Client> client;

private:
    std::shared_ptr<std::atomic<std::int64_t>> now_;
};

// The reference points into `message`. A document returned by Next may be used this way only
// within the one expression, or must be stored first.
const rapidjson::Value& Data(const rapidjson::Document& message) { return message[wire::key::data]; }
// 0 means that the message carries no error.
int ErrCode(const rapidjson::Document& message) {
    return message.HasMember(wire::key::errCode) ? message[wire::key::errCode].GetInt() : 0;
}
std::string PhaseOf(const rapidjson::Document& table) { return Data(table)[wire::key::phase].GetString(); }

// Takes the stakes by value and returns the sum, so calls nest: On(0, 5'000, On(46, 1'000)) stakes
// 6,000 over two types.
Stakes On(std::size_t type, std::int64_t amount, Stakes stakes = {}) {
    stakes[type] += amount;
    return stakes;
}

class LiveTableOn : public OnEachEngine {
protected:
    // A new fixture is built for each test and engine, so time starts at kStartMs in each.
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(kStartMs);
};
INSTANTIATE_TEST_SUITE_P(, LiveTableOn, testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

// The steps in these tests follow the round's phases: 15 s of betting, 2 s closed, 5 s of result,
// then the next round.
TEST_P(LiveTableOn, TakesStakesOnlyInTheWindowAndOnlyWhileTheBalanceCoversThem) {
    const EngineDatabase database(GetParam());
    TableServer server(database, now);
    server.Login("ann");
    LiveClient ann = server.Seat("ann");
    ASSERT_TRUE(ann.open()) << ann.status() << " " << ann.body();
    const rapidjson::Document table = ann.Next(wire::cmd::live_table);
    EXPECT_EQ(PhaseOf(table), wire::live_phase::betting);
    EXPECT_EQ(Data(table)[wire::key::seconds_left].GetDouble(), 15.0);
    EXPECT_EQ(Data(table)[wire::key::balance].GetInt64(), kBalance);
    const std::int64_t round = Data(table)[wire::key::round].GetInt64();

    struct Case {
        const char* name;
        std::int64_t round;
        Stakes stakes;
        int errCode;
        // Running totals after the case, so the order of the cases matters.
        std::int64_t staked, balance;  // after it
    };
    // The first case stakes 5,000 + 1,000 and leaves 994,000. The four refusals must leave both
    // figures alone, and the last adds 2,000 to the 6,000 there, for 8,000 staked and 992,000
    // left. The 1,500 is well within the balance, so its refusal is about the amount itself.
    const Case cases[] = {
        {"Taken", round, On(0, 5'000, On(46, 1'000)), 0, 6'000, kBalance - 6'000},
        {"MoreThanTheBalance", round, On(1, 2'000'000), wire::live_error::not_enough_chips, 6'000, kBalance - 6'000},
        {"AnotherRound", round + 1, On(1, 1'000), wire::live_error::wrong_round, 6'000, kBalance - 6'000},
        {"NotChips", round, On(1, 1'500), wire::live_error::not_chips, 6'000, kBalance - 6'000},
        {"NoChipAtAll", round, {}, wire::live_error::not_chips, 6'000, kBalance - 6'000},
        {"AddedToWhatIsThere", round, On(0, 2'000), 0, 8'000, kBalance - 8'000},
    };
    for (const Case& c : cases) {
        ann.Bet(c.round, c.stakes);
        const rapidjson::Document answer = ann.Next(wire::cmd::live_stakes);
        EXPECT_EQ(ErrCode(answer), c.errCode) << c.name;
        EXPECT_EQ(Sum(StakesOf(Data(answer)[wire::key::stakes])), c.staked) << c.name;
        EXPECT_EQ(Data(answer)[wire::key::balance].GetInt64(), c.balance) << c.name;
        // The stake is already out of the stored balance when the answer comes, not only at the
        // roll.
        EXPECT_EQ(server.Money("ann"), c.balance) << c.name;
    }
    // Clearing gives back all 8,000. The 5,000 staked next is what must survive the close.
    ann.Clear(round);
    EXPECT_EQ(Data(ann.Next(wire::cmd::live_stakes))[wire::key::balance].GetInt64(), kBalance);
    ann.Bet(round, On(0, 5'000));
    EXPECT_EQ(ErrCode(ann.Next(wire::cmd::live_stakes)), 0);

    server.Step(15'000);
    EXPECT_EQ(PhaseOf(ann.Next(wire::cmd::live_table)), wire::live_phase::closed);
    // Sent after the close: refused, and the money stays the player's.
    ann.Bet(round, On(1, 10'000));
    const rapidjson::Document late = ann.Next(wire::cmd::live_stakes);
    EXPECT_EQ(ErrCode(late), wire::live_error::betting_closed);
    EXPECT_EQ(Data(late)[wire::key::balance].GetInt64(), kBalance - 5'000);
    // Taking stakes back is refused as well once betting is closed, so the 5,000 stays in play.
    ann.Clear(round);
    EXPECT_EQ(ErrCode(ann.Next(wire::cmd::live_stakes)), wire::live_error::betting_closed);
    EXPECT_EQ(server.Money("ann"), kBalance - 5'000);
}

// Each round every player stakes at random; what the results and the database say of each
// balance must be the start, less every stake taken, plus every win the dice give.
TEST_P(LiveTableOn, SettlesEveryStakeTakenOnceWithThePayOfTheRoll) {
    const EngineDatabase database(GetParam());
    TableServer server(database, now);
    const std::vector<std::string> ids = {"bo", "cy", "di"};
    // Held by pointer because a vector has to move its elements and LiveClient cannot be moved.
    std::vector<std::unique_ptr<LiveClient>> seats;
    std::map<std::string, std::int64_t> expected;
    for (const std::string& id : ids) {
        server.Login(id);
        seats.push_back(std::make_unique<LiveClient>(server.game->port(), id));
        // Takes the table sent on joining off the queue, so later reads start from the round's own
        // messages.
        seats.back()->Next(wire::cmd::live_table);
        expected[id] = kBalance;
    }
    // A fixed seed repeats the same stakes from run to run. The dice are the server's and do not
    // come from here.
    std::mt19937 random(7);
    std::int64_t settled = 0;
    for (int round = 1; round <= 4; ++round) {
        std::map<std::string, Stakes> staked;
        for (std::size_t p = 0; p < ids.size(); ++p) {
            for (int bet = 0; bet < 3; ++bet) {
                // From 1,000 to 20,000 in whole thousands. Twelve bets cost a player 240,000 at
                // most, so the balance covers them even if nothing is won.
                const Stakes stakes = On(random() % 52, 1'000 * (1 + random() % 20));
                // Uses the loop's counter as the round number: on a new database the table starts
                // at round 1.
                seats[p]->Bet(round, stakes);
                const rapidjson::Document answer = seats[p]->Next(wire::cmd::live_stakes);
                ASSERT_EQ(ErrCode(answer), 0) << answer[wire::key::message].GetString();
                // Added up, not overwritten, since the same type may be drawn twice. A player's
                // first use of the map starts from all zeros.
                for (std::size_t type = 0; type < 52; ++type) staked[ids[p]][type] += stakes[type];
                // The whole stake leaves the balance now; the winnings added later include the
                // stake of a winning bet.
                expected[ids[p]] -= Sum(stakes);
            }
        }
        server.Step(15'000);
        server.Step(2'000);
        // The same step again, as a second leader's would be: nothing is paid twice.
        server.Step();
        for (std::size_t p = 0; p < ids.size(); ++p) {
            // The table pushed when betting closed is skipped on the way to the result.
            const rapidjson::Document result = seats[p]->Next(wire::cmd::live_result);
            const rapidjson::Value& dice = Data(result)[wire::key::dice];
            const server::Roll roll{dice[0].GetInt(), dice[1].GetInt(), dice[2].GetInt()};
            // Worked out again from the dice shown and the stakes the test recorded, so a lost or
            // doubled stake shows as a difference.
            const std::int64_t won = server::Settle(staked[ids[p]], roll, server::MacauPayTable()).totalWinnings;
            EXPECT_EQ(Data(result)[wire::key::total_winnings].GetInt64(), won);
            EXPECT_EQ(StakesOf(Data(result)[wire::key::stakes]), staked[ids[p]]);
            expected[ids[p]] += won;
            EXPECT_EQ(Data(result)[wire::key::balance].GetInt64(), expected[ids[p]]);
            EXPECT_EQ(server.Money(ids[p]), expected[ids[p]]);
            // The table follows the result, so it can be read only after it; asked for first, it
            // would swallow the result.
            EXPECT_EQ(PhaseOf(seats[p]->Next(wire::cmd::live_table)), wire::live_phase::result);
        }
        ++settled;
        server.Step(5'000);
        // Reading the new round's table also empties each queue for the next pass.
        for (const auto& seat : seats) EXPECT_EQ(Data(seat->Next(wire::cmd::live_table))[wire::key::round].GetInt64(), round + 1);
    }
    // Null on SQLite. On PostgreSQL there is one payout row per player and round, 4 x 3 = 12 in
    // spite of the repeated step, and no stake is left waiting.
    if (database.postgres) {
        EXPECT_EQ(database.postgres->Query("SELECT count(*) FROM shared_payouts"), std::to_string(settled * 3));
        EXPECT_EQ(database.postgres->Query("SELECT count(*) FROM shared_stakes"), "0");
    }
}

TEST_P(LiveTableOn, KeepsTheStakesOfAPlayerWhoseSocketDroppedMidRound) {
    const EngineDatabase database(GetParam());
    TableServer server(database, now);
    server.Login("eve");
    {
        // Destroyed at the end of the block without Close(), so the connection drops with no
        // closing handshake.
        LiveClient first = server.Seat("eve");
        first.Next(wire::cmd::live_table);
        first.Bet(1, On(3, 7'000));
        EXPECT_EQ(ErrCode(first.Next(wire::cmd::live_stakes)), 0);
    }
    server.Step(5'000);
    // The stake belongs to the player and the round, not to the socket: the first table sent to
    // the new seat shows it again.
    LiveClient again = server.Seat("eve");
    const rapidjson::Document table = again.Next(wire::cmd::live_table);
    EXPECT_EQ(StakesOf(Data(table)[wire::key::stakes]), On(3, 7'000));
    EXPECT_EQ(Data(table)[wire::key::balance].GetInt64(), kBalance - 7'000);
    // 5 s of the 15 s window have passed; reconnecting does not start it anew.
    EXPECT_EQ(Data(table)[wire::key::seconds_left].GetDouble(), 10.0);
    // 5,000 + 10,000 ends the window, and 2,000 more brings the roll.
    server.Step(10'000);
    server.Step(2'000);
    const rapidjson::Document result = again.Next(wire::cmd::live_result);
    EXPECT_EQ(StakesOf(Data(result)[wire::key::stakes]), On(3, 7'000));
    EXPECT_EQ(Data(result)[wire::key::balance].GetInt64(), server.Money("eve"));
}

TEST_P(LiveTableOn, EveryRollChecksOutFromTheHeadOfItsChainAcrossChains) {
    const EngineDatabase database(GetParam());
    // Chains of three rounds, so that seven rounds cross from one chain to the next twice.
    TableServer server(database, now, [](server::ServerOptions& options) { options.liveTable.chainLength = 3; });
    server.Login("fay");
    LiveClient fay = server.Seat("fay");
    // Must be given the same length as the server's chains, or it would look for a new head in the
    // wrong round.
    live::ChainCheck check("main", 3);
    std::vector<std::string> heads;
    for (int round = 1; round <= 7; ++round) {
        // Tables of the round before may still be queued, so reading goes on until this round's
        // arrives.
        rapidjson::Document table = fay.Next(wire::cmd::live_table);
        while (Data(table)[wire::key::round].GetInt64() < round) table = fay.Next(wire::cmd::live_table);
        ASSERT_EQ(Data(table)[wire::key::round].GetInt64(), round);
        const std::string head = Data(table)[wire::key::head].GetString();
        // Noted only when it changes, so the list ends up with one entry per chain.
        if (heads.empty() || heads.back() != head) heads.push_back(head);
        // The head is handed over before the roll and the seed only after it; the check ties the
        // two together.
        check.Head(round, head);
        server.Step(15'000);
        server.Step(2'000);
        const rapidjson::Document result = fay.Next(wire::cmd::live_result);
        const rapidjson::Value& dice = Data(result)[wire::key::dice];
        // Takes the seed revealed with the result and the dice shown, and answers whether they fit
        // the head given before.
        const live::ChainCheck::Verdict verdict =
            check.Check(round, Data(result)[wire::key::seed].GetString(), {dice[0].GetInt(), dice[1].GetInt(), dice[2].GetInt()});
        EXPECT_TRUE(verdict.verified) << verdict.why;
        const rapidjson::Value& history = Data(result)[wire::key::history];
        // The history already includes the roll just made, with the newest at the end.
        EXPECT_EQ(history.Size(), static_cast<rapidjson::SizeType>(round));
        EXPECT_EQ(history[history.Size() - 1][0].GetInt(), dice[0].GetInt());
        server.Step(5'000);
    }
    EXPECT_EQ(check.verified(), 7);
    // Rounds 1 to 3, 4 to 6 and 7 make three chains.
    EXPECT_EQ(heads.size(), 3u) << "rounds 1, 4 and 7 start chains";
}

// A server stopped mid-round comes back to it: shortly after, the round goes on; long after,
// it is called off and every stake goes back.
TEST_P(LiveTableOn, CarriesOnOrCallsOffTheRoundAStoppedServerLeft) {
    struct Case {
        const char* name;
        std::int64_t away;
        bool voided;
    };
    // Each case has its own database, but the clock is the fixture's and runs on from the first
    // case into the second.
    for (const Case& c : {Case{"BackInTheWindow", 5'000, false}, Case{"BackLongAfter", 60'000, true}}) {
        const EngineDatabase database(GetParam());
        std::int64_t round = 0;
        const std::string id = std::string("gus-") + c.name;
        {
            // At the end of the block the seat goes first and then the server, with the round
            // unfinished. What is left of it is in the database.
            TableServer before(database, now);
            before.Login(id);
            LiveClient gus = before.Seat(id);
            round = Data(gus.Next(wire::cmd::live_table))[wire::key::round].GetInt64();
            gus.Bet(round, On(0, 4'000));
            ASSERT_EQ(ErrCode(gus.Next(wire::cmd::live_stakes)), 0) << c.name;
        }
        *now += c.away;
        // After 5 s away, 10 s of the window remain; after 60 s the whole round would have been
        // over.
        TableServer after(database, now);
        LiveClient gus = after.Seat(id);
        const rapidjson::Document table = gus.Next(wire::cmd::live_table);
        EXPECT_EQ(Data(table)[wire::key::round].GetInt64(), round) << c.name;
        // The stake is still out of the balance: coming back neither refunds it nor takes it a
        // second time.
        EXPECT_EQ(after.Money(id), kBalance - 4'000) << c.name;
        after.Step();  // the window's end, or long past it
        after.Step(2'000);
        if (!c.voided) {
            // 5 s away and 2 s stepped leave 8 s of betting, so 10 s goes past the close and the
            // next 2 s brings the result.
            after.Step(10'000);
            after.Step(2'000);
            const rapidjson::Document result = gus.Next(wire::cmd::live_result);
            EXPECT_EQ(Data(result)[wire::key::balance].GetInt64(), after.Money(id)) << c.name;
        } else {
            after.Step(5'000);
            // Tables of the round called off may come first; only one open for betting belongs to
            // the next round.
            rapidjson::Document next = gus.Next(wire::cmd::live_table);
            while (PhaseOf(next) != wire::live_phase::betting) next = gus.Next(wire::cmd::live_table);
            // The new round's table names the round that was called off, which is how a player
            // learns why the stake came back.
            EXPECT_EQ(Data(next)[wire::key::voided].GetInt64(), round) << c.name;
            EXPECT_EQ(Data(next)[wire::key::round].GetInt64(), round + 1) << c.name;
            EXPECT_EQ(after.Money(id), kBalance) << c.name << ": the stake went back";
        }
    }
}

// Two servers on one database: one leads the table, the other follows it and pushes its rolls;
// the leader gone mid-window, the follower takes the table and finishes the round.
TEST(LiveTableOnPostgres, FollowsTheLeaderAndTakesTheTableOverWhenItGoes) {
    SKIP_WITHOUT_POSTGRES();
    const auto now = std::make_shared<std::atomic<std::int64_t>>(kStartMs);
    const EngineDatabase database(Engine::Postgres);
    // Built first so that it takes the lead before the follower tries. Held by pointer so that the
    // test can destroy it mid-round.
    auto leader = std::make_unique<TableServer>(database, now);
    TableServer follower(database, now);
    const auto leads = [](TableServer& server) { return server.game->live()->tables().front()->leading(); };
    ASSERT_TRUE(leads(*leader));
    ASSERT_FALSE(leads(follower));
    // The player sits at the follower, so stakes, results and money are all tested through the
    // server that does not lead.
    follower.Login("jo");
    LiveClient jo = follower.Seat("jo");
    jo.Next(wire::cmd::live_table);
    jo.Bet(1, On(0, 3'000));
    ASSERT_EQ(ErrCode(jo.Next(wire::cmd::live_stakes)), 0);

    // The follower reads the table a second after each phase's end, NOTIFY heard or not.
    leader->Step(15'000);
    // Both servers read one clock, so their steps add up: it now stands at 16 s, 1 s after the
    // close.
    follower.Step(1'000);
    EXPECT_EQ(PhaseOf(jo.Next(wire::cmd::live_table)), wire::live_phase::closed);
    // 17 s: the leader rolls. The follower's step to 18 s then picks up the result.
    leader->Step(1'000);
    follower.Step(1'000);
    const rapidjson::Document first = jo.Next(wire::cmd::live_result);
    EXPECT_EQ(Data(first)[wire::key::balance].GetInt64(), follower.Money("jo"));
    // Taken as it stands after round 1, so only round 2 has to be worked out.
    std::int64_t expected = follower.Money("jo");

    leader->Step(4'000);  // round 2 opens
    // The leader's step reached 22 s, which is 15 + 2 + 5; the follower sees round 2 at 23 s, 1 s
    // into its window.
    follower.Step(1'000);
    rapidjson::Document table = jo.Next(wire::cmd::live_table);
    while (Data(table)[wire::key::round].GetInt64() != 2) table = jo.Next(wire::cmd::live_table);
    jo.Bet(2, On(1, 5'000));
    ASSERT_EQ(ErrCode(jo.Next(wire::cmd::live_stakes)), 0);
    expected -= 5'000;

    // The server is destroyed with round 2 open and jo's 5,000 staked.
    leader.reset();
    // Its lock goes with it: the follower takes it at its next try, within half a second.
    const auto until = std::chrono::steady_clock::now() + 5s;
    // Waits in real time, because the table's clock stands still: Step() adds nothing, so the wait
    // uses up none of the betting window. The limit ends the loop if the lead is never taken.
    while (!leads(follower) && std::chrono::steady_clock::now() < until) {
        follower.Step();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(leads(follower));
    // 23 + 14 = 37 s, exactly 15 s after round 2 opened at 22 s. A window restarted by the
    // takeover would still be open here.
    follower.Step(14'000);  // the window's end, where the leader left it
    EXPECT_EQ(PhaseOf(jo.Next(wire::cmd::live_table)), wire::live_phase::closed);
    follower.Step(2'000);
    const rapidjson::Document second = jo.Next(wire::cmd::live_result);
    const rapidjson::Value& dice = Data(second)[wire::key::dice];
    expected += server::Settle(On(1, 5'000), {dice[0].GetInt(), dice[1].GetInt(), dice[2].GetInt()},
                               server::MacauPayTable())
                    .totalWinnings;
    // The stake was taken under the old leader and is paid by the new one.
    EXPECT_EQ(Data(second)[wire::key::balance].GetInt64(), expected);
    EXPECT_EQ(follower.Money("jo"), expected);
    // One player over two rounds: one payout for each, although two servers had a hand in them.
    EXPECT_EQ(database.postgres->Query("SELECT count(*) FROM shared_payouts"), "2");
}

TEST(LiveTable, AsksTheSocketForTheCredentialARequestWouldNeed) {
    const auto now = std::make_shared<std::atomic<std::int64_t>>(kStartMs);
    const EngineDatabase database(Engine::Sqlite);
    // With this on, naming a user is not enough; the upgrade must also prove who is asking.
    TableServer server(database, now, [](server::ServerOptions& options) { options.rules.ownerCheck = true; });
    const std::string secret = identity::NewKey();
    // The first login presents the device's key, and the answer's header carries a session token,
    // so there are two credentials to try.
    const auto login = server.client->Post("/", {{"Authorization", "Device " + secret}}, LoginBody("hal"), "text/json");
    // A request that got no answer converts to false and must not be dereferenced.
    ASSERT_TRUE(login && login->status == 200);
    const std::string session = login->get_header_value(wire::header::session_token);
    ASSERT_FALSE(session.empty());

    struct Case {
        const char* name;
        std::string user, authorization, query, protocols;
        int status;
    };
    // The session is accepted either as a Bearer header or, behind "bearer.", as an entry in the
    // protocol list. No credential, another device's key or hal's session used for ivy gives 401.
    // The last two cases carry the right key, so their status comes from the table's name alone:
    // 404 for one that does not exist, 400 for one with a space in it.
    const Case cases[] = {
        {"TheDevice", "hal", "Device " + secret, "", "", 101},
        {"TheSession", "hal", "Bearer " + session, "", "", 101},
        {"TheSessionAmongTheProtocols", "hal", "", "", "sicbo-live, bearer." + session, 101},
        {"NoCredential", "hal", "", "", "", 401},
        {"AnotherDevice", "hal", "Device " + identity::NewKey(), "", "", 401},
        {"ASessionOfAnotherPlayer", "ivy", "Bearer " + session, "", "", 401},
        {"NoSuchTable", "hal", "Device " + secret, "&table=high", "", 404},
        {"NoTableAtAll", "hal", "Device " + secret, "&table=NOT%20ONE", "", 400},
    };
    for (const Case& c : cases) {
        LiveClient client(server.game->port(), c.user, c.authorization, c.query, c.protocols);
        EXPECT_EQ(client.status(), c.status) << c.name << ": " << client.body();
        // 101 is the one status with which the socket may be open.
        EXPECT_EQ(client.open(), c.status == 101) << c.name;
        if (!c.protocols.empty()) {
            // The server answers with the live protocol alone, not with the entry that carries the
            // session.
            EXPECT_EQ(client.protocol(), wire::live::protocol) << c.name;
        }
        if (c.status != 101) {
            // A refusal still has a JSON body with an errCode, so a client can read it as it reads
            // other errors.
            rapidjson::Document body;
            body.Parse(client.body().c_str());
            EXPECT_TRUE(body.IsObject() && body.HasMember(wire::key::errCode)) << c.name << ": " << client.body();
        }
    }
}

}  // namespace
}  // namespace server_test
