/*
 * Puts a list of scores behind the leaderboard panel, opens it through its table button and reads
 * the rows, the player's own rank and the message back as text. FakeLeaderboard installs itself as
 * the source the panel asks, so it is built before the Board and outlives it. The last test uses
 * the local games services instead: two players' scores are reported to them, and
 * GamesServicesLeaderboard passes them on to the panel.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/LeaderboardPanel.h"
#include "platform/LocalGamesServices.h"
#include "services/Popup.h"
#include "support/TestTable.h"
#include "ui/InputBlocker.h"
#include "ui/Sprite.h"

namespace {

using testing_support::TestTable;

struct FakeLeaderboard final : LeaderboardSource {
    std::vector<LeaderboardRow> rows;
    std::string self;
    std::string asked;
    explicit FakeLeaderboard(std::size_t players, std::string own = "") : self(std::move(own)) {
        // Scores fall by 100,000 a row, best first and without ties: with 12 players, id0 has
        // 1,200,000 and id9 has 300,000.
        for (std::size_t i = 0; i < players; ++i) {
            rows.push_back({"id" + std::to_string(i), "Player " + std::to_string(i),
                            static_cast<std::int64_t>(100'000 * (players - i))});
        }
        // Only the address is installed, so the object must not be copied or moved, and two must
        // not be alive together: the destructor clears the source whichever one is installed.
        Install(this);
    }
    ~FakeLeaderboard() override { Install(nullptr); }
    std::vector<LeaderboardRow> Entries(const std::string& leaderboard) const override {
        // The interface is const, but the test wants to know which leaderboard was asked for; the
        // cast is valid as long as the object itself is not declared const.
        const_cast<FakeLeaderboard*>(this)->asked = leaderboard;
        return rows;
    }
    std::string PlayerId() const override { return self; }
};

struct Board {
    TestTable table;
    LeaderboardPanel& panel = *table.Object("Leaderboard").GetComponent<LeaderboardPanel>();

    void Open() { table.Tap(*table.Object("Table/BtnLeaderboard").GetComponent<ui::Button>()); }
    std::string Text(std::size_t row, const char* column) {
        return table.Object("Leaderboard/Row" + std::to_string(row) + "/" + column)
            .GetComponent<ui::Label>()
            ->text();
    }
    bool RowShown(std::size_t row) { return panel._rows[row].object->activeSelf(); }
    bool Highlighted(std::size_t row) {
        return panel._rows[row].highlight->gameObject().activeSelf();
    }
};

TEST(LeaderboardPanel, OpensFromTheTableWithTheBestBalancesAndThePlayersOwnRank) {
    FakeLeaderboard source(12, "id9");
    Board board;
    EXPECT_FALSE(board.panel.gameObject().activeSelf());
    board.Open();
    ASSERT_TRUE(board.panel.gameObject().activeSelf());
    EXPECT_EQ(source.asked, "leaderboard_money");
    // The player is tenth, below the rows listed, so no row is marked and the rank is given only
    // in the line of its own.
    for (std::size_t row = 0; row < LeaderboardPanel::kRows; ++row) {
        EXPECT_TRUE(board.RowShown(row));
        EXPECT_FALSE(board.Highlighted(row));
    }
    EXPECT_EQ(board.Text(0, "Rank"), "[b]1");
    EXPECT_EQ(board.Text(0, "Name"), "Player 0");
    EXPECT_EQ(board.Text(0, "Score"), "$ 1,200,000");
    // Each row is a player's best balance reported, not the balance the player has now.
    EXPECT_EQ(board.table.Object("Leaderboard/ScoreCaption").GetComponent<ui::Label>()->text(), "BEST BALANCE");
    EXPECT_EQ(board.Text(7, "Rank"), "[b]8");
    EXPECT_EQ(board.panel._own->text(), "Your rank: [b]10[/b] of 12   $ 300,000");
    EXPECT_EQ(board.panel._message->text(), "");

    board.table.Tap(*board.table.Object("Leaderboard/BtnBack").GetComponent<ui::Button>());
    EXPECT_FALSE(board.panel.gameObject().activeSelf());
}

TEST(LeaderboardPanel, TheBackKeyClosesItAndAsksNothing) {
    FakeLeaderboard source(3);
    Board board;
    board.Open();
    ASSERT_TRUE(board.panel.gameObject().activeSelf());
    board.table.t.engine.input().PressKey(engine::KeyCode::Escape);
    board.table.t.Frames(1);
    EXPECT_FALSE(board.panel.gameObject().activeSelf());
    EXPECT_FALSE(TestTable::Shown(board.table.system->_popup));
}

TEST(LeaderboardPanel, MarksThePlayersOwnRowAndListsOnlyWhoIsThere) {
    FakeLeaderboard source(3, "id1");
    Board board;
    board.Open();
    EXPECT_TRUE(board.Highlighted(1));
    EXPECT_FALSE(board.Highlighted(0));
    EXPECT_TRUE(board.RowShown(2));
    EXPECT_FALSE(board.RowShown(3));
    EXPECT_EQ(board.panel._own->text(), "Your rank: [b]2[/b] of 3   $ 200,000");
}

struct EmptyCase {
    const char* name;
    bool source;
    const char* message;
    const char* own;
    friend void PrintTo(const EmptyCase& c, std::ostream* out) { *out << c.name; }
};

class EmptyLeaderboard : public testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyLeaderboard, SaysWhyNothingIsListed) {
    // Left empty, nothing is installed at all, which differs from a source with no players.
    // emplace builds it in place, so the installed address stays valid until the test ends.
    std::optional<FakeLeaderboard> source;
    if (GetParam().source) source.emplace(0, "me");
    Board board;
    board.Open();
    EXPECT_FALSE(board.RowShown(0));
    EXPECT_EQ(board.panel._message->text(), GetParam().message);
    EXPECT_EQ(board.panel._own->text(), GetParam().own);
}

// With an empty source the own line says the player is not ranked; without a source there is no
// ranking to be in, so that line stays empty.
INSTANTIATE_TEST_SUITE_P(LeaderboardPanel, EmptyLeaderboard,
                         testing::Values(EmptyCase{"NoScores", true, LeaderboardPanel::kNoScores,
                                                   LeaderboardPanel::kNotRanked},
                                         EmptyCase{"NoSource", false,
                                                   LeaderboardPanel::kUnavailable, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LeaderboardPanel, TheRoundsBlockerKeepsItClosed) {
    FakeLeaderboard source(2);
    Board board;
    board.table.system->_colliderTop->gameObject().SetActive(true);
    board.Open();
    EXPECT_FALSE(board.panel.gameObject().activeSelf());
}

TEST(LeaderboardPanel, ReadsTheLocalGamesServicesLeaderboardFile) {
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("sicbo-leaderboard-" + std::to_string(::getpid()));
    {
        Board board;
        engine::SettingsStore& settings = board.table.t.settings;
        LocalGamesServices games(board.table.t.engine, {dir / "leaderboard", 0, 0});
        games.Initialize({});
        games.Authenticate({});
        board.table.t.Frames(2);
        // One services object reports for two players by changing the stored identity first. Me
        // comes last and so remains the current player, whose row is marked.
        auto report = [&](const char* id, const char* name, std::int64_t score) {
            settings.SetString(LocalGamesServices::kPlayerIdKey, id);
            settings.SetString(LocalGamesServices::kDisplayNameKey, name);
            games.ReportScore(score, "leaderboard_money", {});
        };
        report("rival", "Rival", 9'000'000);
        report("me", "Me", 4'000'000);
        GamesServicesLeaderboard leaderboard(games);
        LeaderboardSource::Install(&leaderboard);
        board.Open();
        EXPECT_EQ(board.Text(0, "Name"), "Rival");
        EXPECT_EQ(board.Text(1, "Score"), "$ 4,000,000");
        EXPECT_TRUE(board.Highlighted(1));
        EXPECT_EQ(board.panel._own->text(), "Your rank: [b]2[/b] of 2   $ 4,000,000");
    }
    // The inner scope has ended, and with it the leaderboard; the source must no longer point to
    // it. The folder is removed only now, when the services that use it are gone.
    EXPECT_EQ(LeaderboardSource::Installed(), nullptr);
    fs::remove_all(dir);
}

}  // namespace
