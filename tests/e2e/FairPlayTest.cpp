#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>

#include "TestGame.h"
#include "app/FairPanel.h"
#include "engine/SettingsStore.h"
#include "ui/Clipboard.h"
#include "app/HeadlessPlayer.h"
#include "app/Options.h"
#include "platform/Crypto.h"
#include "protocol/FairDice.h"
#include "protocol/LiveChain.h"
#include "table/Constants.h"
#include "table/FairPlay.h"

namespace {

using e2e::TestGame;

// Bets a chip on big, rolls, and waits until the table takes bets again.
bool PlayRound(TestGame& game) {
    game.PlaceChip(1, Constants::big);
    game.Tap(game.Button("Table/BtnRoll"));
    return game.BlockerUp() && game.RunUntil([&] { return !game.BlockerUp(); }, 10);
}

bool Reveal(TestGame& game) {
    game.table->Fair().OnClickNewSeed();
    return game.table->Fair().Status().busy && game.RunUntil([&] { return !game.table->Fair().Status().busy; }, 5);
}

TEST(CheckableRolls, EveryRoundOfTheRealServerIsVerifiedAlsoAcrossARestart) {
    testing_support::TempDir dir;
    const e2e::Setup setup{.dice = {}, .settingsFile = dir.path() / "settings", .folder = dir.path()};
    std::string clientSeed;
    {
        TestGame game(setup);
        ASSERT_TRUE(game.OpenTable());
        // The server's own client seed went at login for the player's.
        ASSERT_TRUE(game.RunUntil([&] { return !game.table->Fair().Status().busy && !game.BlockerUp(); }, 5));
        clientSeed = game.table->Fair().Status().clientSeed;
        EXPECT_EQ(game.table->Fair().Status().verdict, "");  // no round to verify: nothing claimed
        for (int round = 0; round < 3; ++round) ASSERT_TRUE(PlayRound(game)) << round;
        EXPECT_EQ(game.table->Fair().Status().rounds, 3);
    }
    TestGame game(setup);
    ASSERT_TRUE(game.OpenTable());
    const table::FairStatus& status = game.table->Fair().Status();
    EXPECT_EQ(status.clientSeed, clientSeed);
    EXPECT_FALSE(status.busy);  // the server has the player's seed: nothing to send
    EXPECT_EQ(status.rounds, 3);
    for (int round = 0; round < 2; ++round) ASSERT_TRUE(PlayRound(game)) << round;
    ASSERT_TRUE(Reveal(game));
    EXPECT_EQ(status.verdict, "5 of 5 rounds verified");
    EXPECT_FALSE(status.mismatch);
    EXPECT_EQ(game.Message(), "VERIFIED");
    EXPECT_EQ(game.MessageBody(), "5 of 5 rounds verified");
    EXPECT_EQ(status.rounds, 0);
    EXPECT_TRUE(protocol::fair::IsCommitment(status.commitment));
}

struct RecordingClipboard final : ui::Clipboard {
    RecordingClipboard() { Install(this); }
    ~RecordingClipboard() override { Install(nullptr); }
    bool SetText(const std::string& text) override {
        copied.push_back(text);
        return true;
    }
    std::vector<std::string> copied;
};

// Through the panel against the real server: COPY puts the revealed seed on the clipboard,
// and a client seed the player types is refused with the fair command's rule, or played
// from the next seed on, which the next reveal checks.
TEST(CheckableRolls, PanelCopiesTheRevealedSeedAndPlaysTheClientSeedTyped) {
    RecordingClipboard clipboard;
    TestGame game({.dice = {}});
    ASSERT_TRUE(game.OpenTable());
    ASSERT_TRUE(game.RunUntil([&] { return !game.table->Fair().Status().busy && !game.BlockerUp(); }, 5));
    FairPanel& panel = *game.table->_fair->GetComponent<FairPanel>();
    ASSERT_TRUE(PlayRound(game));
    game.Tap(game.Button("Table/BtnFair"));
    game.Frame();
    ASSERT_TRUE(Reveal(game));
    const table::FairStatus& status = game.table->Fair().Status();
    ASSERT_EQ(status.revealedSeed.size(), 64U);
    game.Tap(game.Button("Fair/BtnCopy"));
    EXPECT_EQ(clipboard.copied, std::vector<std::string>{status.revealedSeed});
    EXPECT_EQ(panel._note->text(), FairPanel::kCopied);

    const std::string before = status.clientSeed;
    struct Case {
        std::string typed;
        bool taken;
    };
    const Case cases[] = {{"", false}, {std::string(65, 'x'), false}, {"d\xC3\xA9" "s", false}, {"my lucky seed #7", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        game.Tap(game.Button("Fair/BtnEditSeed"));
        ASSERT_TRUE(panel.editing());
        EXPECT_TRUE(game.engine.input().textEntry());
        game.engine.input().TypeText(c.typed + "?");
        game.engine.input().PressKey(engine::KeyCode::Backspace);  // the "?" again
        game.Frame();
        EXPECT_EQ(panel.draft(), c.typed);
        game.engine.input().PressKey(engine::KeyCode::Return);
        game.Frame();
        if (!c.taken) {
            EXPECT_EQ(panel._note->text(), table::FairPlay::kClientSeedRule);
            EXPECT_TRUE(panel.editing());
            EXPECT_EQ(status.clientSeed, before);
            game.Tap(game.Button("Fair/BtnBack"));  // closing gives the keys back to the table
            EXPECT_FALSE(game.engine.input().textEntry());
            game.Tap(game.Button("Table/BtnFair"));
            game.Frame();
            continue;
        }
        EXPECT_FALSE(panel.editing());
        EXPECT_FALSE(game.engine.input().textEntry());
        ASSERT_TRUE(game.RunUntil([&] { return !status.busy; }, 5));
        EXPECT_EQ(status.clientSeed, c.typed);
        EXPECT_EQ(game.engine.settings().GetString(table::FairPlay::kClientSeedKey), c.typed);
        EXPECT_EQ(panel._clientSeed->text(), c.typed);
    }
    game.Tap(game.Button("Fair/BtnBack"));
    ASSERT_TRUE(PlayRound(game));
    ASSERT_TRUE(Reveal(game));
    EXPECT_EQ(status.verdict, "1 of 1 rounds verified");  // played with the seed typed
    EXPECT_FALSE(status.mismatch);
}

// A test-only server in front of the real one that lies about one round, its second or the
// first after it that can be told apart: it says other dice, the same ones in another order,
// so that every bet, the winnings and the balance stay as the real server settled them (or,
// the other lie, it names the next nonce). It keeps what the client must find. Or it plays
// the round and loses its answer, which is no lie.
class LyingServer {
public:
    enum class Lie { None, OtherDice, SkippedNonce, LostAnswer };

    explicit LyingServer(Lie lie)
        : lie_(lie), proxy_([this](const testing_support::ReceivedRequest& request) { return Answer(request); }) {}

    // The game's server, as its runtime started it; the game then plays through this one.
    void Serve(TestGame& game) {
        std::string real = game.runtime->serverUrl();
        real.pop_back();  // httplib takes the address without the path
        {
            std::lock_guard lock(mutex_);
            real_ = real;
        }
        NetworkManager::Instance()->local_url = proxy_.url();
    }
    [[nodiscard]] std::string told() const {
        std::lock_guard lock(mutex_);
        return told_;
    }

private:
    testing_support::ScriptedAnswer Answer(const testing_support::ReceivedRequest& request) {
        std::lock_guard lock(mutex_);
        testing_support::ScriptedAnswer answer = e2e::Forward(real_, request);
        if (lie_ == Lie::None || request.body.find("\"cmd\":\"game\"") == std::string::npos || ++games_ < 2 ||
            !told_.empty()) {
            return answer;
        }
        std::smatch m;
        static const std::regex kDice(R"re("dice":\[(\d),(\d),(\d)\](.*)"nonce":(\d+)\}\}\}$)re");
        if (lie_ == Lie::LostAnswer) {
            told_ = "lost";
            return testing_support::ScriptedAnswer(503);
        }
        if (!std::regex_search(answer.body, m, kDice)) return answer;
        const protocol::fair::Roll rolled{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};
        const protocol::fair::Roll other{rolled[1], rolled[2], rolled[0]};
        const std::int64_t nonce = std::stoll(m[5]);
        if (lie_ == Lie::OtherDice) {
            if (other == rolled) return answer;  // a triple reads the same in any order: lie next time
            const std::string said = "[" + std::to_string(other[0]) + "," + std::to_string(other[1]) + "," +
                                     std::to_string(other[2]) + "]";
            std::string rest = m[4];
            // The record's last roll is this one.
            const std::size_t last = rest.rfind("]],\"game_result\"");
            const std::size_t first = rest.rfind('[', last);
            rest.replace(first, last + 1 - first, said);
            answer.body = m.prefix().str() + "\"dice\":" + said + rest + "\"nonce\":" + std::to_string(nonce) + "}}}";
            told_ = table::FairPlay::RollMismatchText(nonce, other, rolled);
        } else {
            answer.body = m.prefix().str() + m[0].str().substr(0, static_cast<std::size_t>(m.position(5) - m.position(0))) +
                          std::to_string(nonce + 1) + "}}}";
            told_ = "Round " + std::to_string(nonce + 2) + " came after round " + std::to_string(nonce);
        }
        return answer;
    }

    const Lie lie_;
    mutable std::mutex mutex_;
    std::string real_;
    int games_ = 0;
    std::string told_;
    testing_support::ScriptedHttpServer proxy_;  // last: its thread calls Answer
};

struct LieCase {
    const char* name;
    LyingServer::Lie lie;
    bool atReveal;  // found only when the seed is revealed, else as soon as the round ends
    friend void PrintTo(const LieCase& c, std::ostream* out) { *out << c.name; }
};

class Lying : public testing::TestWithParam<LieCase> {};

TEST_P(Lying, ServerIsCaughtOnTheStrip) {
    LyingServer server(GetParam().lie);
    TestGame game({.dice = {}});  // gone before the proxy, so that no connection keeps it waiting
    server.Serve(game);
    ASSERT_TRUE(game.OpenTable());
    ASSERT_TRUE(game.RunUntil([&] { return !game.BlockerUp(); }, 5));
    for (int round = 0; round < 6 && server.told().empty(); ++round) ASSERT_TRUE(PlayRound(game)) << round;
    const std::string told = server.told();
    ASSERT_FALSE(told.empty()) << "no round to lie about";
    const table::FairStatus& status = game.table->Fair().Status();
    if (GetParam().atReveal) {
        EXPECT_FALSE(status.mismatch);  // nothing to see until the seed is revealed
        ASSERT_TRUE(Reveal(game));
    }
    EXPECT_TRUE(status.mismatch);
    EXPECT_EQ(status.verdict, told);
    EXPECT_TRUE(game.MessageShown());
    EXPECT_EQ(game.Message(), "NOT VERIFIED");
    EXPECT_EQ(game.MessageBody(), told);
}

INSTANTIATE_TEST_SUITE_P(CheckableRolls, Lying,
                         testing::Values(LieCase{"OtherDice", LyingServer::Lie::OtherDice, true},
                                         LieCase{"SkippedNonce", LyingServer::Lie::SkippedNonce, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A round whose answer was lost is asked for again under its key: the server's kept answer is
// played and checked like any other, with no gap and no alarm.
TEST(CheckableRolls, RoundPlayedWhoseAnswerWasLostIsAskedForAgainAndChecked) {
    LyingServer server(LyingServer::Lie::LostAnswer);
    TestGame game({.dice = {}});
    server.Serve(game);
    game.table->answerTimeoutSeconds = 1;
    ASSERT_TRUE(game.OpenTable());
    ASSERT_TRUE(game.RunUntil([&] { return !game.BlockerUp(); }, 5));
    for (int round = 0; round < 4; ++round) ASSERT_TRUE(PlayRound(game)) << round;
    ASSERT_EQ(server.told(), "lost");
    const table::FairStatus& status = game.table->Fair().Status();
    EXPECT_FALSE(status.mismatch) << status.verdict;
    EXPECT_EQ(status.rounds, 4);
    ASSERT_TRUE(Reveal(game));
    EXPECT_EQ(status.verdict, "4 of 4 rounds verified");
    EXPECT_FALSE(status.mismatch);
}

TEST(CheckableRolls, HeadlessRunRevealsAtItsEndAndFailsOnALie) {
    for (LyingServer::Lie lie : {LyingServer::Lie::None, LyingServer::Lie::OtherDice}) {
        SCOPED_TRACE(static_cast<int>(lie));
        LyingServer server(lie);
        TestGame game({.dice = {}});
        server.Serve(game);
        e2e::ManualPace pace(game);
        std::ostringstream out, err;
        testing_support::TempDir dir;
        const std::string report = (dir.path() / "report.html").string();
        const int status = RunHeadless(
            game.engine, game.table, ParseOptions({"--headless", "--rounds", "6", "--bet", "big=1000", "--report", report}), pace,
            out, err, false);
        std::ifstream file(report);
        const std::string html((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (lie == LyingServer::Lie::None) {
            EXPECT_EQ(status, 0) << err.str();
            EXPECT_NE(out.str().find("\nfair: 6 of 6 rounds verified\n"), std::string::npos) << out.str();
            EXPECT_EQ(err.str(), "");
            EXPECT_NE(html.find("<p>Dice checked: 6 of 6 rounds verified, each round's dice derived again"),
                      std::string::npos);
        } else {
            ASSERT_FALSE(server.told().empty());
            EXPECT_EQ(status, 1);
            EXPECT_NE(out.str().find("\nfair: " + server.told() + "\n"), std::string::npos) << out.str();
            EXPECT_EQ(err.str(), "sicbo: the rolls do not check out: " + server.told() + "\n");
            EXPECT_NE(html.find("<p>Dice checked: Round "), std::string::npos) << html;
        }
    }
}

struct Printed {
    int status = -1;
    std::string output;
};

Printed Verify(const std::string& arguments) {
    Printed run;
    FILE* pipe = ::popen(("'" SICBO_BINARY "' --verify " + arguments + " 2>&1").c_str(), "r");
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.output += buffer.data();
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(CheckableRolls, VerifyCommandPrintsTheDiceOfAKnownAnswer) {
    // Rows of the dice's known answers, worked out by Python's hmac and hashlib.
    const Printed skipped = Verify("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f player 21");
    EXPECT_EQ(skipped.status, 0);
    EXPECT_EQ(skipped.output, "3 2 5\n");
    const Printed longest = Verify("90905f7dcf6540a24f4a3c467bae17238408ce148164f4188f1ce4b724b65ba7 " +
                               std::string(64, 'x') + " 123456789012");
    EXPECT_EQ(longest.output, "3 1 6\n");

    const Printed odd = Verify("0001f player 0");
    EXPECT_EQ(odd.status, 2);
    EXPECT_EQ(odd.output.rfind("sicbo: --verify: the server seed is hex, two digits a byte, as revealed, not \"0001f\"\n", 0),
              0U) << odd.output;
}

// A live table's roll: the seed revealed with its result, the table, its place in the chain
// and the chain's head, as FAIR shows them.
TEST(CheckableRolls, VerifyCommandChecksALiveRollAgainstItsChainsHead) {
    const protocol::live::SeedChain chain(std::string(32, '\x5a'), 5);
    const std::string seed = platform::HexText(platform::AsBytes(chain.Seed(3)));
    const Printed checked = Verify(seed + " main 3 " + chain.Head());
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(checked.output, protocol::fair::RollText(chain.Dice("main", 3)) +
                                  "\nthe seed follows from the chain's head in 3 hashes\n");

    const Printed misplaced = Verify(seed + " main 2 " + chain.Head());
    EXPECT_EQ(misplaced.status, 1);
    EXPECT_NE(misplaced.output.find("sicbo: the seed does not follow from that chain's head in 2 hashes"),
              std::string::npos) << misplaced.output;
}

}  // namespace
