#include "app/StatsPanel.h"

#include <algorithm>
#include <cstdio>

#include "app/SceneBuilder.h"
#include "board/BetReturns.h"
#include "board/DiceSlotItem.h"
#include "board/DiceSlotItemList.h"
#include "engine/Log.h"
#include "platform/Culture.h"
#include "protocol/BaseResponse.h"
#include "table/Constants.h"
#include "table/KobalSystem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Sprite.h"

namespace {

using namespace app_scene;
using engine::MakeHandle;

constexpr int kStatsDepth = kOptionDepth + 40;  // over the table and the shop, under the popup
constexpr Rect kWindow{240, 60, 800, 600};
constexpr Rect kChart{270, 206, 740, 170};
constexpr float kGroupTop = 412;
constexpr float kGroupHeight = 24;

void SetText(const engine::Handle<ui::Label>& label, std::string text) {
    if (ui::Label* target = label.get()) target->SetText(std::move(text));
}

std::string Percent(std::int64_t won, std::int64_t staked) {
    if (staked <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(won) / static_cast<double>(staked));
    return text;
}

std::string Percent(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * ratio);
    return text;
}

// The multipliers the server sent at start-up, on the spots.
std::vector<std::int64_t> PayTable() {
    std::vector<std::int64_t> multipliers(Constants::Max, 0);
    const KobalSystem* table = KobalSystem::Instance();
    const DiceSlotItemList* board = table != nullptr ? table->_ListDiceSlotItem.get() : nullptr;
    for (std::size_t i = 0; board != nullptr && i < board->_listDiceSlotItem.size() && i < multipliers.size(); ++i) {
        if (const DiceSlotItem* spot = board->_listDiceSlotItem[i].get()) multipliers[i] = spot->_multiple;
    }
    return multipliers;
}

}  // namespace

std::string StatsPanel::ChartArt(const std::vector<std::int64_t>& balances, std::size_t points) {
    std::string art = "chart:";
    if (balances.empty() || points == 0) return art;
    const auto [lowest, highest] = std::minmax_element(balances.begin(), balances.end());
    const double low = static_cast<double>(*lowest);
    const double span = static_cast<double>(*highest) - low;
    const std::size_t count = std::min(points, balances.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Spread evenly over the rounds, the first and the last included.
        const std::size_t at = count == 1 ? balances.size() - 1 : i * (balances.size() - 1) / (count - 1);
        const double level = span > 0 ? (static_cast<double>(balances[at]) - low) / span : 0.5;
        if (i > 0) art += ',';
        art += std::to_string(static_cast<int>(level * 1000 + 0.5));
    }
    return art;
}

void StatsPanel::Open() {
    const std::vector<SessionRecord::Round>& rounds = record.rounds();
    const std::int64_t staked = record.staked(), won = record.won();
    SetText(_rounds, std::to_string(rounds.size()));
    SetText(_staked, platform::MoneyText(staked));
    SetText(_won, platform::MoneyText(won));
    SetText(_net, (won < staked ? "- " : "") + platform::MoneyText(won >= staked ? won - staked : staked - won));
    SetText(_biggest, platform::MoneyText(record.biggestGain()));

    std::vector<std::int64_t> balances;
    balances.reserve(rounds.size() + 1);
    if (!rounds.empty()) balances.push_back(rounds.front().balance - rounds.front().won + rounds.front().staked);
    for (const SessionRecord::Round& round : rounds) balances.push_back(round.balance);
    if (ui::Sprite* chart = _chart.get()) {
        chart->art = ChartArt(balances, kChartPoints);
        chart->gameObject().SetActive(!balances.empty());
    }
    SetText(_empty, balances.empty() ? kNoRounds : "");

    const std::vector<double> exact = ExactReturns(PayTable());
    for (std::size_t g = 0; g < _groups.size() && g < kBetGroups.size(); ++g) {
        const BetGroup& group = kBetGroups[g];
        std::int64_t groupStaked = 0, groupWon = 0;
        double expected = 0, mean = 0;
        for (int type = group.first; type <= group.last; ++type) {
            std::int64_t typeStaked = 0;
            for (const SessionRecord::Round& round : rounds) {
                if (auto stake = round.stakes.find(type); stake != round.stakes.end()) typeStaked += stake->second;
                if (auto win = round.wins.find(type); win != round.wins.end()) groupWon += win->second;
            }
            groupStaked += typeStaked;
            expected += static_cast<double>(typeStaked) * exact[static_cast<std::size_t>(type)];
            mean += exact[static_cast<std::size_t>(type)];
        }
        // What the group's own stakes would return; with none, its bets alike.
        const double returnToPlayer = groupStaked > 0 ? expected / static_cast<double>(groupStaked)
                                                      : mean / (group.last - group.first + 1);
        SetText(_groups[g].staked, platform::MoneyText(groupStaked));
        SetText(_groups[g].observed, Percent(groupWon, groupStaked));
        SetText(_groups[g].exact, Percent(returnToPlayer));
    }
    gameObject().SetActive(true);
}

void StatsPanel::OnClickBack() { gameObject().SetActive(false); }

void StatsPanel::OnRoundSettled(const Response_Game& answer, const std::vector<std::int64_t>& stakes) {
    if (!answer.data) return;
    SessionRecord::Round round;
    round.balance = answer.data->user_money;
    round.won = answer.data->total_winnings;
    for (std::size_t type = 0; type < stakes.size(); ++type) {
        if (stakes[type] <= 0) continue;
        round.stakes[static_cast<std::int32_t>(type)] = stakes[type];
        round.staked += stakes[type];
    }
    if (answer.data->game_result) {
        for (const auto& item : *answer.data->game_result) {
            if (item && item->winnings > 0) round.wins[static_cast<std::int32_t>(item->bet_type)] += item->winnings;
        }
    }
    if (std::optional<std::string> problem = record.Add(std::move(round))) engine::Log::Warning(*problem);
}

StatsPanel& BuildStatsPanel(SceneBuilder& scene, GameObject& table, ui::Button*& open) {
    constexpr int d = kStatsDepth;
    auto& panel = scene.Panel<StatsPanel>("Stats", d, kWindow, "SESSION");
    GameObject& object = panel.gameObject();
    auto handle = MakeHandle(panel);

    // What a round paid back includes its stakes; a gain is what it came out ahead.
    const char* captions[] = {"ROUNDS", "STAKED", "PAID BACK", "NET", "BIGGEST GAIN"};
    engine::Handle<ui::Label>* values[] = {&panel._rounds, &panel._staked, &panel._won, &panel._net,
                                           &panel._biggest};
    const float column = (kWindow.width - 60) / 5;
    for (std::size_t i = 0; i < 5; ++i) {
        const float x = kWindow.x + 30 + column * static_cast<float>(i);
        scene.Label(object, std::string("Caption") + captions[i], {x, 124, column, 20}, captions[i], 14, d + 2,
                    kGold);
        *values[i] = MakeHandle(scene.Label(object, std::string("Value") + captions[i], {x, 146, column, 28}, "",
                                            20, d + 2));
    }
    scene.Label(object, "ChartCaption", {kChart.x, 182, kChart.width, 20}, "BALANCE AFTER EACH ROUND", 14, d + 2,
                kGold, ui::Align::Left);
    scene.Sprite(object, "ChartGround", kChart, "row", {0, 0, 0, 0.3f}, d + 2);
    panel._chart = MakeHandle(scene.Sprite(object, "Chart", kChart.Inset(6), "chart:", kGold, d + 3));
    panel._empty = MakeHandle(scene.Label(object, "Empty", kChart, "", 20, d + 3, ui::colors::Gray));

    const float left = kChart.x, width = kChart.width;
    const Rect columns[] = {{left, 0, 250, 0}, {left + 250, 0, 170, 0}, {left + 420, 0, 160, 0}, {left + 580, 0, width - 580, 0}};
    const char* headers[] = {"BET GROUP", "STAKED", "RETURN", "PAY TABLE"};
    for (std::size_t c = 0; c < 4; ++c) {
        scene.Label(object, std::string("Header") + std::to_string(c), {columns[c].x, 386, columns[c].width, 22},
                    headers[c], 14, d + 2, kGold, c == 0 ? ui::Align::Left : ui::Align::Right);
    }
    for (std::size_t g = 0; g < kBetGroups.size(); ++g) {
        const float y = kGroupTop + kGroupHeight * static_cast<float>(g);
        GameObject& line = scene.Object("Group" + std::to_string(g), &object);
        auto cell = [&](std::size_t c, std::string text, ui::Color color) {
            return MakeHandle(scene.Label(line, "Cell" + std::to_string(c), {columns[c].x, y, columns[c].width, kGroupHeight},
                                          std::move(text), 18, d + 2, color,
                                          c == 0 ? ui::Align::Left : ui::Align::Right));
        };
        cell(0, std::string(kBetGroups[g].name), ui::colors::White);
        panel._groups.push_back({cell(1, "", ui::colors::White), cell(2, "", ui::colors::White), cell(3, "", kLine)});
    }
    ui::Button& back = scene.Button(object, "BtnBack", {540, 590, 200, 56}, "button", "CLOSE", 26, d + 2);
    back.onClick.push_back(ui::Call(handle, &StatsPanel::OnClickBack));
    object.SetActive(false);

    // In the top bar, beside the total bet.
    ui::Button& button = scene.Button(table, "BtnStats", {664, 8, 88, 40}, "button", "STATS", 16, kTableDepth + 1);
    button.onClick.push_back(ui::Call(handle, &StatsPanel::Open));
    open = &button;
    return panel;
}
