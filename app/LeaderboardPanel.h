// The leaderboard panel: a button on the table opens it over the table with the best
// balances reported to the games-services leaderboard and the player's own rank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "lang/Text.h"

namespace ui {
class Label;
class Sprite;
}  // namespace ui
namespace app_scene {
class SceneBuilder;
}
class LocalGamesServices;

struct LeaderboardRow {
    std::string playerId;
    std::string name;
    std::int64_t score = 0;
};

// Where the panel reads the leaderboard; the app installs one, tests a fake.
class LeaderboardSource {
public:
    virtual ~LeaderboardSource() = default;
    // The best score of each player on the leaderboard, highest first.
    [[nodiscard]] virtual std::vector<LeaderboardRow> Entries(
        const std::string& leaderboard) const = 0;
    [[nodiscard]] virtual std::string PlayerId() const = 0;

    static void Install(LeaderboardSource* source) { installed_ = source; }
    [[nodiscard]] static LeaderboardSource* Installed() { return installed_; }

private:
    static inline LeaderboardSource* installed_ = nullptr;
};

// The leaderboard of the games-services client that runs on this machine.
class GamesServicesLeaderboard final : public LeaderboardSource {
public:
    explicit GamesServicesLeaderboard(const LocalGamesServices& games) : games_(games) {}
    ~GamesServicesLeaderboard() override {
        if (Installed() == this) Install(nullptr);
    }
    [[nodiscard]] std::vector<LeaderboardRow> Entries(
        const std::string& leaderboard) const override;
    [[nodiscard]] std::string PlayerId() const override;

private:
    const LocalGamesServices& games_;
};

class LeaderboardPanel : public engine::Component {
public:
    static constexpr std::size_t kRows = 8;
    static constexpr const char* kNoScores = lang::Mark("No balance has been reported yet.");
    static constexpr const char* kUnavailable = lang::Mark("The leaderboard cannot be reached.");
    static constexpr const char* kNotRanked = lang::Mark("You are not on the leaderboard yet.");

    struct Row {
        engine::Handle<engine::GameObject> object;
        engine::Handle<ui::Label> rank;
        engine::Handle<ui::Label> name;
        engine::Handle<ui::Label> score;
        engine::Handle<ui::Sprite> highlight;  // shown on the player's own row
    };

    std::vector<Row> _rows;
    engine::Handle<ui::Label> _own;      // the player's own rank
    engine::Handle<ui::Label> _message;  // when there is nothing to list
    // The games service's name of the leaderboard; the scene's games-services wrapper's.
    std::string leaderboard = "leaderboard_money";

    // Reads the leaderboard, fills the rows and shows the panel.
    void Open();
    void OnClickBack();
};

// The panel (hidden) and the table's button that opens it.
LeaderboardPanel& BuildLeaderboardPanel(app_scene::SceneBuilder& scene, engine::GameObject& table);
