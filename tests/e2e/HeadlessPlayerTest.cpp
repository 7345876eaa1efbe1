/*
 * Runs the headless player against a real embedded game server and checks its exit status, its
 * printed summary or error line and the time it took. Play is the shared path: it parses the
 * flags, lets RunHeadless drive the game and returns what came out as an Outcome. The failure
 * tests first redirect the client's server address, to a port that refuses connections or to a
 * proxy that holds game requests. Run time is read from the game's manual clock, so a 60-second
 * give-up need not take 60 real seconds. The last test recomputes a run's figures from its JSON
 * lines and compares them with the HTML report.
 */
#include <gtest/gtest.h>

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TestGame.h"
#include "app/HeadlessPlayer.h"
#include "app/Options.h"
#include "server/PayTable.h"
#include "tests/support/TempDir.h"
#include "tests/support/Gate.h"
#include "tests/support/ScriptedHttpServer.h"

namespace {

using e2e::Setup;
using e2e::TestGame;

using e2e::ManualPace;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    double seconds = 0;  // on the game's clock
};

// The extra flags go after the defaults, so a flag given twice takes its later value: the report
// test passes "--rounds 40" over the 3 here and counts 40 rounds.
Outcome Play(TestGame& game, std::vector<std::string> extraFlags = {}) {
    std::vector<std::string> flags{"--headless", "--rounds", "3", "--bet", "big=1000"};
    flags.insert(flags.end(), extraFlags.begin(), extraFlags.end());
    ManualPace pace(game);
    std::ostringstream out, err;
    Outcome outcome;
    outcome.status = RunHeadless(game.engine, game.table, ParseOptions(flags), pace, out, err, false);
    outcome.out = out.str();
    outcome.err = err.str();
    // Counts from the engine's start, not from this call, so a test that steps frames before Play
    // would add them to the figure.
    outcome.seconds = game.engine.time().realtimeSinceStartup();
    return outcome;
}

// A port on 127.0.0.1 that refuses every connection while it lives: bound, never listening.
class RefusingPort {
public:
    // The zeroed sin_port asks the kernel for any free port. getsockname then writes the chosen
    // one back into address, in network byte order, hence ntohs.
    RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size);
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(socket_); }
    // A copy would close the same descriptor twice and free the port while the other object still
    // counts on it.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    [[nodiscard]] std::string url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/";
    }

private:
    int socket_;
    int port_ = 0;
};

TEST(HeadlessPlayer, PlaysEveryRoundAskedForAndExitsWithZero) {
    TestGame game;
    Outcome run = Play(game);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // rfind with position 0 can match only at the start, so this is a prefix test. Three rounds of
    // 1,000 on big make the 3,000.
    EXPECT_EQ(run.out.rfind("rounds 3 of 3, staked $ 3,000", 0), 0U) << run.out;
}

TEST(HeadlessPlayer, ServerThatWantsANewerGameEndsTheRunWithItsMessage) {
    TestGame game({.serverArgs = {"--min-client-version", "9.0"}});
    Outcome run = Play(game);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "sicbo: stopped after 0 of 3 rounds: the table closed; the table said \"Update "
              "required: An update is required. After 2 seconds, you will go to the PlayStore "
              "screen.\"\n");
    EXPECT_EQ(run.out.rfind("rounds 0 of 3", 0), 0U) << run.out;
    // Far below the 60 s a table is given to open by default: a closed table has to end the run at
    // once, not by timeout.
    EXPECT_LT(run.seconds, 5);
}

TEST(HeadlessPlayer, UnreachableServerEndsTheRunWithinItsBound) {
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        std::string reason;
        double bound;  // seconds on the game's clock
    };
    // A refused connection is known at once, and the table tries again after 1, 2, 4 ... s.
    const std::string retrying =
        "; the table said \"Cannot reach the game server. Trying again in ";
    // The first two reasons stop before the retry delay, as the error is compared by prefix. The
    // third pins it: tries fall at about 0, 1 and 3 s, so when 5 s run out the table is in its 4 s
    // wait, due to end at 7 s.
    const Case cases[] = {
        {"rounds alone", {}, "the table did not open within 60 s" + retrying, 61},
        {"give-up flag", {"--give-up", "20"}, "the table did not open within 20 s" + retrying, 21},
        {"seconds run out", {"--seconds", "5"}, "--seconds ran out" + retrying + "4 s.\"\n", 5.1},
    };
    // Lives outside the loop so that the port stays taken, and refusing, through all the cases.
    RefusingPort refusing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame game;
        NetworkManager::Instance()->local_url = refusing.url();
        Outcome run = Play(game, c.flags);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("sicbo: stopped after 0 of 3 rounds: " + c.reason, 0), 0U)
            << run.err;
        EXPECT_LT(run.seconds, c.bound);
    }
}

TEST(HeadlessPlayer, ServerThatNeverAnswersGamesIsGivenUpOnAfterTheLostRounds) {
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        const char* lost;
        double bound;  // seconds on the game's clock: a round is lost a second after its roll
    };
    const Case cases[] = {
        {"default", {}, "3 rounds in a row were lost", 10},
        {"lost-rounds flag", {"--lost-rounds", "1"}, "1 round was lost", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::Gate gate;
        std::string realServer;
        // Passes every request on to the real server, but a game's, which it holds.
        testing_support::ScriptedHttpServer proxy(
            [&](const testing_support::ReceivedRequest& request) {
                // Only game requests are held. The others still reach the real server, so the
                // table can open and rounds can be sent.
                if (request.body.find("\"cmd\":\"game\"") != std::string::npos) {
                    gate.Wait();
                    // Sent only once the gate opens, after the run has been judged by the client's
                    // own timeout.
                    return testing_support::ScriptedAnswer(503);
                }
                return e2e::Forward(realServer, request);
            });
        // Locals are destroyed in reverse order: the game first, then this opener, then the proxy.
        // The gate is thus open before the proxy goes, and no handler is left waiting in it.
        struct Opener {
            testing_support::Gate& gate;
            ~Opener() { gate.Open(); }
        } opener{gate};
        TestGame game;
        // The proxy's handler captured realServer by reference while it was still empty, so it
        // must be filled before local_url sends the client to the proxy.
        realServer = game.runtime->serverUrl();
        realServer.pop_back();  // httplib takes the address without the path
        NetworkManager::Instance()->local_url = proxy.url();
        game.table->answerTimeoutSeconds = 1;
        Outcome run = Play(game, c.flags);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  std::string("sicbo: stopped after 0 of 3 rounds: ") + c.lost +
                      "; the table said \"CONNECTION LOST: The server did not answer in time. Your "
                      "balance is being restored from the server.\"\n");
        EXPECT_LT(run.seconds, c.bound);
    }
}

// The report against the run's own JSON lines: the balances, the totals, and each bet's
// winnings settled again from the dice under the server's pay table.
TEST(HeadlessPlayer, ReportHoldsTheFiguresOfTheRunsJsonLines) {
    // The rolls are mixed so that the bets both win and lose: 6 6 6 hits triple_6, 4 4 1 holds two
    // fours and 2 2 2 none. The interval checks at the end need that spread.
    TestGame game({.dice = {"6 6 6", "4 4 1", "1 2 3", "4 5 6", "2 2 2", "3 4 4", "6 5 4", "1 1 4", "5 5 6"}});
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "report.html").string();
    Outcome run = Play(game, {"--rounds", "40", "--bet", "big=1000,triple_6=1000,single_4=10000", "--json",
                              "--report", path});
    ASSERT_EQ(run.status, 0) << run.err;

    // Must mirror the --bet flag above, since the winnings are settled again from these stakes.
    server::BetList bets{};
    bets[rules::big] = 1'000;
    bets[rules::TripleOf(6)] = 1'000;
    bets[rules::SingleOf(4)] = 10'000;
    std::vector<std::int64_t> balances;
    std::int64_t staked = 0, won = 0;
    std::map<int, std::int64_t> wonPerBet;
    const std::regex line(R"(\{"round":\d+,"dice":\[(\d),(\d),(\d)\],"staked":(\d+),"won":(\d+),"balance":(\d+)\})");
    std::istringstream lines(run.out);
    std::string text;
    while (std::getline(lines, text)) {
        std::smatch m;
        // Skips output that is not a round, such as the report line.
        if (!std::regex_match(text, m, line)) continue;
        const server::Roll roll{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};
        const std::int64_t roundStaked = std::stoll(m[4]), roundWon = std::stoll(m[5]), balance = std::stoll(m[6]);
        // Works back to the balance before the first round. "won" includes returned stakes: 95,000
        // after staking 12,000 and winning 7,000 means a start of 100,000.
        if (balances.empty()) balances.push_back(balance - roundWon + roundStaked);
        balances.push_back(balance);
        staked += roundStaked;
        won += roundWon;
        const server::Settlement settled = server::Settle(bets, roll, server::MacauPayTable());
        for (int type : std::initializer_list<int>{rules::big, rules::TripleOf(6), rules::SingleOf(4)})
            wonPerBet[type] += settled.winnings[static_cast<std::size_t>(type)];
    }
    // The starting balance plus one for each of the 40 rounds.
    ASSERT_EQ(balances.size(), 41U) << run.out;

    std::ifstream file(path);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string html((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::smatch figures;
    // The dot does not match a newline, so the figures must stand on one line of the page.
    ASSERT_TRUE(std::regex_search(html, figures, std::regex(R"(<script type="application/json" id="figures">(.*)</script>)")));
    const std::string json = figures[1];
    std::string balanceList;
    for (std::int64_t balance : balances) balanceList += (balanceList.empty() ? "" : ",") + std::to_string(balance);
    EXPECT_NE(json.find(R"("rounds":40,"staked":)" + std::to_string(staked) + R"(,"won":)" + std::to_string(won)),
              std::string::npos) << json;
    EXPECT_NE(json.find(R"("balances":[)" + balanceList + "]"), std::string::npos) << json;
    // The keys are bet types and must equal the rules constants used above, because they index
    // both bets and wonPerBet.
    for (const auto& [type, name] : std::map<int, std::string>{{0, "big"}, {10, "triple_6"}, {49, "single_4"}}) {
        SCOPED_TRACE(name);
        std::smatch bet;
        ASSERT_TRUE(std::regex_search(json, bet, std::regex(R"(\{"bet":")" + name + R"(","staked":(\d+),"won":(\d+),"observed":([\d.]+),"low":([-\d.]+),"high":([-\d.]+))")));
        // The stake is the same each round: 1,000 on big over 40 rounds is 40,000.
        const std::int64_t betStaked = bets[static_cast<std::size_t>(type)] * 40;
        EXPECT_EQ(std::stoll(bet[1]), betStaked);
        EXPECT_EQ(std::stoll(bet[2]), wonPerBet[type]);
        // The share of the stake paid back. The report prints it as a rounded decimal, hence the
        // tolerance.
        const double observed = static_cast<double>(wonPerBet[type]) / static_cast<double>(betStaked);
        EXPECT_NEAR(std::stod(bet[3]), observed, 1e-6);
        EXPECT_LT(std::stod(bet[4]), observed);  // the dice vary: an interval of some width
        EXPECT_GT(std::stod(bet[5]), observed);
    }
    // Self-contained: the chart is inline and nothing is fetched.
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_EQ(html.find("src="), std::string::npos);
    EXPECT_EQ(html.find("href="), std::string::npos);
    EXPECT_NE(run.out.find("report " + path + ": big "), std::string::npos) << run.out;
}

}  // namespace
