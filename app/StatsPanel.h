// The session's figures over the table: rounds played, staked, won, net and the biggest
// win, a chart of the balance after each round, and each bet group's return beside what it
// returns under the server's pay table. The STATS button and the S key open it. Its ROLLS
// page counts the session's faces and totals, names the hot and cold ones, and lists every
// roll of the session, newest first, a page at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/SessionRecord.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "lang/Text.h"

namespace ui {
class Button;
class Label;
class Sprite;
}  // namespace ui
namespace app_scene {
class SceneBuilder;
}
namespace table {
struct PlayedRound;
}

class DiceSlotItemList;

class StatsPanel : public engine::Component {
public:
    static constexpr std::size_t kChartPoints = 120;  // the most the chart draws
    static constexpr const char* kNoRounds = lang::Mark("No rounds played yet.");
    static constexpr std::size_t kRollsPerPage = 24;
    static constexpr int kLowestTotal = 3;

    struct CountCell {
        engine::Handle<ui::Label> count;
        engine::Handle<ui::Label> tag;  // "HOT", "COLD" or nothing
    };

    struct GroupRow {
        engine::Handle<ui::Label> staked;
        engine::Handle<ui::Label> observed;  // won / staked
        engine::Handle<ui::Label> exact;     // under the pay table, for the group's stakes
    };

    engine::Handle<DiceSlotItemList> _board;  // whose pay table the exact returns are worked out from
    engine::Handle<ui::Label> _rounds;
    engine::Handle<ui::Label> _staked;
    engine::Handle<ui::Label> _won;
    engine::Handle<ui::Label> _net;
    engine::Handle<ui::Label> _biggest;
    engine::Handle<ui::Sprite> _chart;  // its art carries the balances, from before the first round
    engine::Handle<ui::Label> _empty;
    std::vector<GroupRow> _groups;  // in the order of kBetGroups

    engine::Handle<engine::GameObject> _rollsPage;
    std::array<CountCell, 6> _faceCells;    // faces 1 to 6
    std::array<CountCell, 16> _totalCells;  // totals 3 to 18
    engine::Handle<ui::Label> _faceSummary;
    engine::Handle<ui::Label> _totalSummary;
    engine::Handle<ui::Label> _rollsCaption;
    std::array<engine::Handle<ui::Label>, kRollsPerPage> _rollLines;

    SessionRecord record;

    // Fills the figures and shows the panel.
    void Open();
    void OnClickBack();
    // The ROLLS page, from its newest rolls; FIGURES goes back.
    void OnClickRolls();
    void OnClickFigures();
    // Older and newer rolls; nothing past either end.
    void OnClickOlder();
    void OnClickNewer();
    [[nodiscard]] std::size_t rollsPage() const { return page_; }
    // A round the table played: stakes, entry i for bet type i, as they went to the server.
    void OnRoundSettled(const table::PlayedRound& round, const std::vector<std::int64_t>& stakes);

    // "chart:" and the balances, each from 0 (the lowest) to 1000 (the highest), at most
    // points of them, the last always.
    [[nodiscard]] static std::string ChartArt(const std::vector<std::int64_t>& balances, std::size_t points);

private:
    void ShowRolls();
    std::size_t page_ = 0;  // 0: the newest rolls
};

// The panel (hidden) and the table's button that opens it.
StatsPanel& BuildStatsPanel(app_scene::SceneBuilder& scene, engine::GameObject& table, ui::Button*& open);
