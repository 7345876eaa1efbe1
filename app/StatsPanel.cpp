/*
 * Turns the session's rounds and rolls, kept in record, into text and a chart on a panel laid over
 * the table. OnRoundSettled adds each settled round to record but touches no label. The labels are
 * filled from record only when Open runs for the figures, or when ShowRolls runs for the page of
 * faces, totals and rolls. BuildStatsPanel must come first, since it creates the labels, stores
 * their handles in the panel and ties the buttons to its methods. The rolls page is a child of the
 * panel that covers the figures, and page_ says which stretch of rolls it lists.
 */
#include "app/StatsPanel.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "app/SceneBuilder.h"
#include "board/BetReturns.h"
#include "board/Dice.h"
#include "board/DiceRoll.h"
#include "board/DiceSlotItem.h"
#include "board/DiceSlotItemList.h"
#include "engine/Log.h"
#include "lang/Numbers.h"
#include "platform/Culture.h"
#include "table/RoundChannel.h"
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
// Rows go down from kGroupTop by this step, so row g starts at 412 + 24 * g. Seven rows end at
// 580, just short of the CLOSE button at 590.
constexpr float kGroupHeight = 24;
constexpr ui::Color kCold{0.55f, 0.8f, 1, 1};

// A handle that yields no label is skipped, so callers need not check their handles first.
void SetText(const engine::Handle<ui::Label>& label, lang::Text text) {
    if (ui::Label* target = label.get()) target->SetText(std::move(text));
}

std::string Percent(std::int64_t won, std::int64_t staked) {
    // With nothing staked there is no return to speak of, and the division below would be by zero,
    // so a dash stands in.
    if (staked <= 0) return "-";
    return lang::FormatPercent(static_cast<double>(won) / static_cast<double>(staked), 1);
}

std::string Percent(double ratio) {
    return lang::FormatPercent(ratio, 1);
}

// The multipliers the server sent at start-up, on the spots.
std::vector<std::int64_t> PayTable(const DiceSlotItemList* board) {
    // The table has Constants::Max entries whatever the board holds. A null board, a short list or
    // an empty spot leaves zeros, so a bet type can still be used as an index.
    std::vector<std::int64_t> multipliers(Constants::Max, 0);
    for (std::size_t i = 0; board != nullptr && i < board->_listDiceSlotItem.size() && i < multipliers.size(); ++i) {
        if (const DiceSlotItem* spot = board->_listDiceSlotItem[i].get()) multipliers[i] = spot->_multiple;
    }
    return multipliers;
}

}  // namespace

// Each balance is scaled between the lowest and the highest of the whole list, not just of the
// points drawn. With balances 100, 150, 50 and at least 3 points, low is 50 and span is 100, which
// gives "chart:500,1000,0".
std::string StatsPanel::ChartArt(const std::vector<std::int64_t>& balances, std::size_t points) {
    std::string art = "chart:";
    // Without balances minmax_element would return the end iterator, which must not be
    // dereferenced. The bare prefix stands for a chart with no points.
    if (balances.empty() || points == 0) return art;
    const auto [lowest, highest] = std::minmax_element(balances.begin(), balances.end());
    const double low = static_cast<double>(*lowest);
    const double span = static_cast<double>(*highest) - low;
    const std::size_t count = std::min(points, balances.size());
    // Integer division picks the indexes: 5 balances at 3 points give i * 4 / 2, that is 0, 2 and
    // 4. A single point is handled apart because count - 1 would be a zero divisor; it takes the
    // last balance.
    for (std::size_t i = 0; i < count; ++i) {
        // Spread evenly over the rounds, the first and the last included.
        const std::size_t at = count == 1 ? balances.size() - 1 : i * (balances.size() - 1) / (count - 1);
        // When all balances are equal span is 0, so the line is put at mid-height, 500, instead of
        // dividing by zero.
        const double level = span > 0 ? (static_cast<double>(balances[at]) - low) / span : 0.5;
        if (i > 0) art += ',';
        art += std::to_string(static_cast<int>(level * 1000 + 0.5));
    }
    return art;
}

// Works everything out afresh from record on each call, so a round settled while the panel is
// showing appears in the figures only at the next Open.
void StatsPanel::Open() {
    const std::vector<SessionRecord::Round>& rounds = record.rounds();
    const std::int64_t staked = record.staked(), won = record.won();
    SetText(_rounds, std::to_string(rounds.size()));
    SetText(_staked, lang::Money(staked));
    SetText(_won, lang::Money(won));
    // The sign is written by hand and the smaller amount is taken from the larger, so Money gets a
    // value that is not negative. Staked 500 and won 300 shows "- " and then 200.
    SetText(_net, (won < staked ? "- " : "") + lang::Money(won >= staked ? won - staked : staked - won));
    SetText(_biggest, lang::Money(record.biggestGain()));
    // The rolls page may have been left active when the panel was closed; hiding it makes the
    // panel start at the figures.
    if (engine::GameObject* page = _rollsPage.get()) page->SetActive(false);

    std::vector<std::int64_t> balances;
    balances.reserve(rounds.size() + 1);
    // The balance before the first round is not stored, so it is worked back from that round. A
    // balance of 1050 after staking 100 and being paid 150 gives 1050 - 150 + 100 = 1000. This
    // makes the list one longer than the rounds.
    if (!rounds.empty()) balances.push_back(rounds.front().balance - rounds.front().won + rounds.front().staked);
    for (const SessionRecord::Round& round : rounds) balances.push_back(round.balance);
    if (ui::Sprite* chart = _chart.get()) {
        chart->art = ChartArt(balances, kChartPoints);
        chart->gameObject().SetActive(!balances.empty());
    }
    // Takes turns with the chart: the text is set only when the chart is hidden, and cleared once
    // there are balances.
    SetText(_empty, balances.empty() ? lang::Tr(kNoRounds) : lang::Text());

    // Indexed by bet type below, so each type from first to last in a group needs an entry here.
    const std::vector<double> exact = ExactReturns(PayTable(_board.get()));
    for (std::size_t g = 0; g < _groups.size() && g < kBetGroups.size(); ++g) {
        const BetGroup& group = kBetGroups[g];
        std::int64_t groupStaked = 0, groupWon = 0;
        double expected = 0, mean = 0;
        for (int type = group.first; type <= group.last; ++type) {
            std::int64_t typeStaked = 0;
            for (const SessionRecord::Round& round : rounds) {
                // The maps hold only types that were staked or paid, so a missing type adds
                // nothing.
                if (auto stake = round.stakes.find(type); stake != round.stakes.end()) typeStaked += stake->second;
                if (auto win = round.wins.find(type); win != round.wins.end()) groupWon += win->second;
            }
            groupStaked += typeStaked;
            // Weights each type's exact return by what was staked on it. With 100 on a type
            // returning 0.9 and 300 on one returning 0.8, expected is 330 and the group shows 330
            // / 400 = 82.5%. With no stakes, the plain mean of the two gives 85%.
            expected += static_cast<double>(typeStaked) * exact[static_cast<std::size_t>(type)];
            mean += exact[static_cast<std::size_t>(type)];
        }
        // What the group's own stakes would return; with none, its bets alike.
        const double returnToPlayer = groupStaked > 0 ? expected / static_cast<double>(groupStaked)
                                                      : mean / (group.last - group.first + 1);
        SetText(_groups[g].staked, lang::Money(groupStaked));
        SetText(_groups[g].observed, Percent(groupWon, groupStaked));
        SetText(_groups[g].exact, Percent(returnToPlayer));
    }
    // Comes last, so the panel appears with its new figures already in place.
    gameObject().SetActive(true);
}

void StatsPanel::OnClickBack() { gameObject().SetActive(false); }

namespace {

// Cell i stands for the value first + i, so the cells must be in rising order without gaps. Text
// and colour are set on every call, which also clears a HOT or COLD left from an earlier one.
void ShowTally(const SessionRecord::Tally& tally, int first, std::span<const StatsPanel::CountCell> cells,
               std::size_t rolls) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int value = first + static_cast<int>(i);
        const auto found = tally.counts.find(value);
        const int count = found != tally.counts.end() ? found->second : 0;
        // Before the first roll neither mark is given. If one value is both hot and cold, the
        // choices below test hot first and show it as HOT.
        const bool hot = rolls > 0 && value == tally.hot, cold = rolls > 0 && value == tally.cold;
        if (ui::Label* label = cells[i].count.get()) {
            label->SetText(std::to_string(count));
            label->color = hot ? kGold : cold ? kCold : ui::colors::White;
        }
        if (ui::Label* tag = cells[i].tag.get()) {
            tag->SetText(hot ? lang::Tr("HOT") : cold ? lang::Tr("COLD") : lang::Text());
            tag->color = hot ? kGold : kCold;
        }
    }
}

// "hot face 5: 14 of 60 dice; cold face 2: 3 of 60", in a text such as that one.
lang::Text Summary(lang::Text text, const SessionRecord::Tally& tally, std::size_t seen) {
    // The at calls throw when the hot or cold value has no count, so this needs a tally with rolls
    // in it. ShowRolls calls it only when the list of rolls is not empty.
    return std::move(text)
        .With("hot", std::to_string(tally.hot))
        .With("hot_count", std::to_string(tally.counts.at(tally.hot)))
        .With("cold", std::to_string(tally.cold))
        .With("cold_count", std::to_string(tally.counts.at(tally.cold)))
        .With("seen", std::to_string(seen));
}

}  // namespace

void StatsPanel::OnClickRolls() {
    // Each visit starts at the newest rolls, and the page is filled before it is shown.
    page_ = 0;
    ShowRolls();
    if (engine::GameObject* page = _rollsPage.get()) page->SetActive(true);
}

void StatsPanel::OnClickFigures() {
    if (engine::GameObject* page = _rollsPage.get()) page->SetActive(false);
}

void StatsPanel::OnClickOlder() {
    const std::size_t rolls = record.rolls().size();
    // Moves on only if the next page would hold at least one roll. With 50 rolls at 24 a page,
    // pages 0, 1 and 2 exist: 48 < 50 allows page 2, while 72 < 50 fails and stays there.
    if ((page_ + 1) * kRollsPerPage < rolls) ++page_;
    ShowRolls();
}

void StatsPanel::OnClickNewer() {
    // page_ is unsigned, so going below 0 would wrap round to a huge page number.
    if (page_ > 0) --page_;
    ShowRolls();
}

void StatsPanel::ShowRolls() {
    const std::vector<std::array<int, 3>> rolls = record.rolls();
    ShowTally(record.faces(), 1, _faceCells, rolls.size());
    ShowTally(record.totals(), kLowestTotal, _totalCells, rolls.size());
    // Each roll has three dice, so the faces are counted out of 3 * rolls and the totals below out
    // of rolls.
    SetText(_faceSummary,
            rolls.empty() ? lang::Tr("No rolls kept yet.")
                          : Summary(lang::Tr("hot face {hot}: {hot_count} of {seen} dice; cold face {cold}: {cold_count} of {seen}"),
                                    record.faces(), 3 * rolls.size()));
    SetText(_totalSummary,
            rolls.empty() ? lang::Text()
                          : Summary(lang::Tr("hot total {hot}: {hot_count} of {seen} rolls; cold total {cold}: {cold_count} of "
                                             "{seen}"),
                                    record.totals(), rolls.size()));
    const std::size_t first = page_ * kRollsPerPage;  // from the newest
    // The comparison guards the unsigned subtraction. On page 2 of 50 rolls first is 48 and shown
    // is 2, so the caption reads 49 TO 50 OF 50.
    const std::size_t shown = rolls.size() > first ? std::min(kRollsPerPage, rolls.size() - first) : 0;
    SetText(_rollsCaption, rolls.empty() ? lang::Tr("ROLLS")
                                         : lang::Tr("ROLLS {first} TO {last} OF {count}, NEWEST FIRST")
                                               .With("first", std::to_string(first + 1))
                                               .With("last", std::to_string(first + shown))
                                               .With("count", std::to_string(rolls.size())));
    // Goes over all the lines, not just those shown, so that a short last page blanks what the
    // page before it left.
    for (std::size_t i = 0; i < _rollLines.size(); ++i) {
        lang::Text text;
        if (i < shown) {
            // The list runs from oldest to newest, so counting back from its end gives the newest
            // first. With 50 rolls, page 0 starts at number 50, and page 2 lists numbers 2 and 1.
            const std::size_t number = rolls.size() - first - i;  // the session's roll number, from 1
            const std::array<int, 3>& roll = rolls[number - 1];
            text = "#" + std::to_string(number) + "   " + std::to_string(roll[0]) + " " + std::to_string(roll[1]) + " " +
                   std::to_string(roll[2]) + "   " + Dice::Total(roll[0], roll[1], roll[2]);
        }
        SetText(_rollLines[i], std::move(text));
    }
}

// Turns a played round into a record entry. The total won is taken from played.winnings, while the
// wins by type, which feed the group returns, come from played.wins.
void StatsPanel::OnRoundSettled(const table::PlayedRound& played, const std::vector<std::int64_t>& stakes) {
    SessionRecord::Round round;
    round.balance = played.balance;
    round.won = played.winnings;
    for (std::size_t type = 0; type < stakes.size(); ++type) {
        // Types without a stake are left out, so round.stakes holds only real bets and
        // round.staked is their sum.
        if (stakes[type] <= 0) continue;
        round.stakes[static_cast<std::int32_t>(type)] = stakes[type];
        round.staked += stakes[type];
    }
    // The check comes before dice is indexed. A round whose dice are not a roll is still passed on
    // with its money, just without dice.
    if (IsDiceRoll(played.dice)) {
        const std::vector<std::int64_t>& dice = played.dice;
        round.dice = std::array<int, 3>{static_cast<int>(dice[0]), static_cast<int>(dice[1]), static_cast<int>(dice[2])};
    }
    for (const table::PlayedRound::Win& win : played.wins) {
        // Adds instead of assigning, so several wins on one bet type in a round are summed.
        if (win.winnings > 0) round.wins[static_cast<std::int32_t>(win.betType)] += win.winnings;
    }
    // A problem comes back as text and is only logged; the game goes on.
    if (std::optional<std::string> problem = record.Add(std::move(round))) engine::Log::Warning(*problem);
}

namespace {

// Over the figures, under the title and above CLOSE: the faces, the totals and the rolls.
void BuildRollsPage(SceneBuilder& scene, StatsPanel& panel, int d) {
    GameObject& page = scene.Object("Rolls", &panel.gameObject());
    auto handle = MakeHandle(panel);
    panel._rollsPage = MakeHandle(page);
    // Covers the figures below it but ends at y 584, above the row of buttons at 590, so CLOSE
    // stays in view.
    scene.Sprite(page, "Ground", {250, 118, 780, 466}, "panel", kDarkFelt, d);
    // Sits exactly where the panel's ROLLS button is, at a greater depth, so one spot switches
    // back and forth.
    ui::Button& figures = scene.Button(page, "BtnFigures", {900, 76, 120, 40}, "button", lang::Tr("FIGURES"), 18, d + 1);
    figures.onClick.push_back(ui::Call(handle, &StatsPanel::OnClickFigures));

    scene.Label(page, "FacesCaption", {270, 124, 300, 20}, lang::Tr("FACES"), 14, d + 1, kGold, ui::Align::Left);
    for (std::size_t face = 0; face < 6; ++face) {
        const float x = 290 + 120.0f * static_cast<float>(face);
        const std::string n = std::to_string(face + 1);
        scene.Label(page, "Face" + n, {x, 144, 100, 36}, n, 32, d + 1, ui::colors::White, ui::Align::Center,
                    ui::Font::Dice);
        panel._faceCells[face] = {MakeHandle(scene.Label(page, "FaceCount" + n, {x, 182, 100, 22}, lang::Text("0"), 18, d + 1)),
                                  MakeHandle(scene.Label(page, "FaceTag" + n, {x, 202, 100, 18}, {}, 13, d + 1))};
    }
    panel._faceSummary = MakeHandle(scene.Label(page, "FaceSummary", {270, 222, 740, 22}, {}, 16, d + 1, kLine));

    scene.Label(page, "TotalsCaption", {270, 254, 300, 20}, lang::Tr("TOTALS"), 14, d + 1, kGold, ui::Align::Left);
    // Sixteen cells of 46 take 736 of the 740 wide area. The label number starts at kLowestTotal,
    // matching the first value ShowRolls passes to ShowTally.
    for (std::size_t i = 0; i < panel._totalCells.size(); ++i) {
        const float x = 270 + 46.0f * static_cast<float>(i);
        const std::string n = std::to_string(StatsPanel::kLowestTotal + static_cast<int>(i));
        scene.Label(page, "Total" + n, {x, 274, 46, 22}, "[b]" + n, 17, d + 1);
        panel._totalCells[i] = {MakeHandle(scene.Label(page, "TotalCount" + n, {x, 296, 46, 22}, lang::Text("0"), 17, d + 1)),
                                MakeHandle(scene.Label(page, "TotalTag" + n, {x, 316, 46, 16}, {}, 11, d + 1))};
    }
    panel._totalSummary = MakeHandle(scene.Label(page, "TotalSummary", {270, 334, 740, 22}, {}, 16, d + 1, kLine));

    panel._rollsCaption =
        MakeHandle(scene.Label(page, "RollsCaption", {270, 366, 740, 20}, lang::Tr("ROLLS"), 14, d + 1, kGold, ui::Align::Left));
    // Three columns of 8 rows for 24 lines. The page size must stay a multiple of 3, or the
    // leftover lines would start a fourth column.
    constexpr std::size_t rows = StatsPanel::kRollsPerPage / 3;
    for (std::size_t i = 0; i < StatsPanel::kRollsPerPage; ++i) {
        const float x = 270 + 250.0f * static_cast<float>(i / rows), y = 388 + 24.0f * static_cast<float>(i % rows);
        panel._rollLines[i] = MakeHandle(
            scene.Label(page, "Roll" + std::to_string(i), {x, y, 240, 24}, {}, 17, d + 1, ui::colors::White, ui::Align::Left));
    }
    ui::Button& newer = scene.Button(page, "BtnNewer", {270, 590, 160, 56}, "button", lang::Tr("NEWER"), 22, d + 1);
    newer.onClick.push_back(ui::Call(handle, &StatsPanel::OnClickNewer));
    ui::Button& older = scene.Button(page, "BtnOlder", {850, 590, 160, 56}, "button", lang::Tr("OLDER"), 22, d + 1);
    older.onClick.push_back(ui::Call(handle, &StatsPanel::OnClickOlder));
    page.SetActive(false);
}

}  // namespace

// Builds the panel with all its children, then hides it. Its opening button belongs to table
// instead, so it does not vanish with the panel, and is handed back through open.
StatsPanel& BuildStatsPanel(SceneBuilder& scene, GameObject& table, ui::Button*& open) {
    constexpr int d = kStatsDepth;
    auto& panel = scene.Panel<StatsPanel>("Stats", d, kWindow, lang::Tr("SESSION"));
    GameObject& object = panel.gameObject();
    auto handle = MakeHandle(panel);

    // What a round paid back includes its stakes; a gain is what it came out ahead.
    const char* names[] = {"ROUNDS", "STAKED", "PAID BACK", "NET", "BIGGEST GAIN"};
    // Runs in step with names and values: entry i of each belongs to the same figure. The object
    // names stay fixed while these captions are translated.
    const lang::Text captions[] = {lang::Tr("ROUNDS"), lang::Tr("STAKED"), lang::Tr("PAID BACK"), lang::Tr("NET"),
                                   lang::Tr("BIGGEST GAIN")};
    // Pointers to the panel's own handles, so the loop below can store each new label straight
    // into its field.
    engine::Handle<ui::Label>* values[] = {&panel._rounds, &panel._staked, &panel._won, &panel._net,
                                           &panel._biggest};
    // (800 - 60) / 5 gives columns 148 wide, with 30 left free at either side.
    const float column = (kWindow.width - 60) / 5;
    for (std::size_t i = 0; i < 5; ++i) {
        const float x = kWindow.x + 30 + column * static_cast<float>(i);
        scene.Label(object, std::string("Caption") + names[i], {x, 124, column, 20}, captions[i], 14, d + 2,
                    kGold);
        *values[i] = MakeHandle(scene.Label(object, std::string("Value") + names[i], {x, 146, column, 28}, "",
                                            20, d + 2));
    }
    scene.Label(object, "ChartCaption", {kChart.x, 182, kChart.width, 20}, lang::Tr("BALANCE AFTER EACH ROUND"), 14, d + 2,
                kGold, ui::Align::Left);
    scene.Sprite(object, "ChartGround", kChart, "row", {0, 0, 0, 0.3f}, d + 2);
    panel._chart = MakeHandle(scene.Sprite(object, "Chart", kChart.Inset(6), "chart:", kGold, d + 3));
    // Shares the chart's area; Open fills this text only when there is no chart to show.
    panel._empty = MakeHandle(scene.Label(object, "Empty", kChart, "", 20, d + 3, ui::colors::Gray));

    const float left = kChart.x, width = kChart.width;
    // Only x and width are used from these; y and height come from the header or the row. The
    // widths 250, 170, 160 and 160 add up to the chart's 740.
    const Rect columns[] = {{left, 0, 250, 0}, {left + 250, 0, 170, 0}, {left + 420, 0, 160, 0}, {left + 580, 0, width - 580, 0}};
    const lang::Text headers[] = {lang::Tr("BET GROUP"), lang::Tr("STAKED"), lang::Tr("RETURN"), lang::Tr("PAY TABLE")};
    for (std::size_t c = 0; c < 4; ++c) {
        scene.Label(object, std::string("Header") + std::to_string(c), {columns[c].x, 386, columns[c].width, 22},
                    headers[c], 14, d + 2, kGold, c == 0 ? ui::Align::Left : ui::Align::Right);
    }
    for (std::size_t g = 0; g < kBetGroups.size(); ++g) {
        const float y = kGroupTop + kGroupHeight * static_cast<float>(g);
        GameObject& line = scene.Object("Group" + std::to_string(g), &object);
        auto cell = [&](std::size_t c, lang::Text text, ui::Color color) {
            return MakeHandle(scene.Label(line, "Cell" + std::to_string(c), {columns[c].x, y, columns[c].width, kGroupHeight},
                                          std::move(text), 18, d + 2, color,
                                          c == 0 ? ui::Align::Left : ui::Align::Right));
        };
        cell(0, lang::Tr(kBetGroups[g].name), ui::colors::White);
        // The order must match GroupRow: staked, observed, exact. Rows are appended in the order
        // of kBetGroups, which Open relies on when it pairs them by index.
        panel._groups.push_back({cell(1, "", ui::colors::White), cell(2, "", ui::colors::White), cell(3, "", kLine)});
    }
    ui::Button& back = scene.Button(object, "BtnBack", {540, 590, 200, 56}, "button", lang::Tr("CLOSE"), 26, d + 2);
    back.onClick.push_back(ui::Call(handle, &StatsPanel::OnClickBack));
    ui::Button& rolls = scene.Button(object, "BtnRolls", {900, 76, 120, 40}, "button", lang::Tr("ROLLS"), 18, d + 2);
    rolls.onClick.push_back(ui::Call(handle, &StatsPanel::OnClickRolls));
    // The figures use depths up to d + 3, so starting at d + 10 puts the whole page above them.
    BuildRollsPage(scene, panel, d + 10);
    object.SetActive(false);

    // In the top bar, beside the total bet.
    ui::Button& button = scene.Button(table, "BtnStats", {664, 8, 88, 40}, "button", lang::Tr("STATS"), 16, kTableDepth + 1);
    button.onClick.push_back(ui::Call(handle, &StatsPanel::Open));
    open = &button;
    return panel;
}
