/*
 * Builds the panel that explains each bet, its payout and its computed return, and refreshes the
 * figures whenever it opens. BuildHelpPanel lays out the fixed text once, hides the panel and
 * leaves the labels for pays, returns and limits empty. Open fills these from the board's
 * multipliers and the table's limits before it shows the panel. The entries of _lines are matched
 * to Bets() by index, so both must keep the same order.
 */
#include "app/HelpPanel.h"

#include <algorithm>
#include <cstdio>

#include "app/SceneBuilder.h"
#include "board/BetReturns.h"
#include "board/DiceSlotItemList.h"
#include "lang/Numbers.h"
#include "rules/BetType.h"
#include "table/KobalSystem.h"
#include "table/LimitsText.h"
#include "ui/Button.h"
#include "ui/Label.h"

namespace {

using namespace app_scene;
using engine::MakeHandle;

constexpr int kHelpDepth = kOptionDepth + 42;  // over the table and the shop, under the popup
constexpr Rect kWindow{150, 24, 980, 672};
constexpr float kRowsTop = 128;
constexpr float kRowHeight = 25;

// Both ends are included, so Run(3, 5) gives 3, 4, 5. It relies on the bet types of one line being
// numbered without gaps.
std::vector<int> Run(int first, int last) {
    std::vector<int> types;
    for (int type = first; type <= last; ++type) types.push_back(type);
    return types;
}

std::string Percent(double ratio) {
    return lang::FormatPercent(ratio, 2);
}

// One value, or the lowest and the highest of the line's when they differ.
template <class T, class Write>
lang::Text Span(const HelpPanel::Bet& bet, std::span<const T> values, Write write) {
    // A type beyond the end of values counts as zero, so an empty pay table still gives a text.
    // The bet must name at least one type, because the lowest and highest are dereferenced below.
    std::vector<T> seen;
    for (int type : bet.types) {
        const auto i = static_cast<std::size_t>(type);
        seen.push_back(i < values.size() ? values[i] : T{});
    }
    const auto [low, high] = std::minmax_element(seen.begin(), seen.end());
    // The values are compared, not their texts: 8 and 8 give one figure, 8 and 10 give a range
    // from the lower to the higher.
    if (*low == *high) return write(*low);
    return lang::Tr("{lowest} to {highest}").With("lowest", write(*low)).With("highest", write(*high));
}

}  // namespace

const std::vector<HelpPanel::Bet>& HelpPanel::Bets() {
    using namespace rules;
    // Built once and kept, so references to it stay valid. The texts are only marked here and are
    // translated where they are shown. Totals share a line when they are equally likely: 4 and 17
    // each come up in 3 of the 216 rolls.
    static const std::vector<Bet> bets{
        {lang::Mark("Big / Small"), lang::Mark("total 11 to 17 / 4 to 10, not a triple"), {big, small}},
        {lang::Mark("Odd / Even"), lang::Mark("odd / even total, not a triple"), {odd, even}},
        {lang::Mark("Any triple"), lang::Mark("three dice alike"), {anyTriple}},
        {lang::Mark("Triple"), lang::Mark("three dice of its face"), Run(triple_1, triple_6)},
        {lang::Mark("Pair"), lang::Mark("two dice of its face, not three"), Run(pair_1, pair_6)},
        {lang::Mark("Combination"), lang::Mark("both its faces among the dice"), Run(domino_12, domino_56)},
        {lang::Mark("Total 4 or 17"), lang::Mark("the dice add up to it"), {total_number_4, total_number_17}},
        {lang::Mark("Total 5 or 16"), lang::Mark("the dice add up to it"), {total_number_5, total_number_16}},
        {lang::Mark("Total 6 or 15"), lang::Mark("the dice add up to it"), {total_number_6, total_number_15}},
        {lang::Mark("Total 7 or 14"), lang::Mark("the dice add up to it"), {total_number_7, total_number_14}},
        {lang::Mark("Total 8 or 13"), lang::Mark("the dice add up to it"), {total_number_8, total_number_13}},
        {lang::Mark("Total 9 or 12"), lang::Mark("the dice add up to it"), {total_number_9, total_number_12}},
        {lang::Mark("Total 10 or 11"), lang::Mark("the dice add up to it"), {total_number_10, total_number_11}},
        {lang::Mark("Single"), lang::Mark("a die shows its face, paid for each"), Run(single_1, single_6), true},
    };
    return bets;
}

// The "a die" wording goes around the finished text, so a range of payouts gets it once and not at
// each end.
lang::Text HelpPanel::Pays(const Bet& bet, std::span<const std::int64_t> multipliers) {
    lang::Text pays = Span(bet, multipliers, [](std::int64_t m) { return lang::Text(std::to_string(m) + ":1"); });
    // TRANSLATORS: what a single pays for each die showing its face, e.g. "1:1 a die".
    return bet.perDie ? lang::Tr("{pays} a die").With("pays", std::move(pays)) : pays;
}

lang::Text HelpPanel::Returns(const Bet& bet, std::span<const double> returns) {
    return Span(bet, returns, [](double ratio) { return lang::Text(Percent(ratio)); });
}

std::string HelpPanel::PaysText(const Bet& bet, std::span<const std::int64_t> multipliers) {
    return Pays(bet, multipliers).str();
}

std::string HelpPanel::ReturnText(const Bet& bet, std::span<const double> returns) {
    return Returns(bet, returns).str();
}

void HelpPanel::Open() {
    // Without a board the list stays empty, and every line then shows a payout of zero.
    std::vector<std::int64_t> multipliers;
    if (const DiceSlotItemList* board = _board.get()) multipliers = board->Multipliers();
    // Computed from the same multipliers as the payouts, so the two columns belong together.
    const std::vector<double> returns = ExactReturns(multipliers);
    const std::vector<Bet>& bets = Bets();
    // Bounded by both lists, as _lines holds only the rows that BuildHelpPanel has added.
    for (std::size_t i = 0; i < bets.size() && i < _lines.size(); ++i) {
        if (ui::Label* pays = _lines[i].pays.get()) pays->SetText(Pays(bets[i], multipliers));
        if (ui::Label* back = _lines[i].returns.get()) back->SetText(Returns(bets[i], returns));
    }
    if (ui::Label* limits = _limits.get()) {
        lang::Text line;
        if (const KobalSystem* table = _table.get()) line = table::LimitsLine(table->round().limits());
        // Without a table, or with no limits to tell, the line is empty and its label is hidden.
        limits->gameObject().SetActive(!line.empty());
        limits->SetText(std::move(line));
    }
    gameObject().SetActive(true);
}

void HelpPanel::OnClickBack() {
    gameObject().SetActive(false);
}

// Creates the panel hidden, and passes the table's help button back through open.
HelpPanel& BuildHelpPanel(SceneBuilder& scene, GameObject& table, ui::Button*& open) {
    constexpr int d = kHelpDepth;
    auto& panel = scene.Panel<HelpPanel>("Help", d, kWindow, lang::Tr("RULES AND PAY TABLE"));
    GameObject& object = panel.gameObject();
    auto handle = MakeHandle(panel);

    const float left = kWindow.x + 40;
    // The y and height stay 0 because each row supplies its own. The widths add up to 900, which
    // is the window's 980 less a margin of 40 on either side.
    const Rect columns[] = {{left, 0, 200, 0},
                            {left + 200, 0, 380, 0},
                            {left + 580, 0, 150, 0},
                            {left + 730, 0, 170, 0}};
    const lang::Text headers[] = {lang::Tr("BET"), lang::Tr("WINS WHEN"), lang::Tr("PAYS"), lang::Tr("RETURN")};
    for (std::size_t c = 0; c < 4; ++c) {
        scene.Label(object, std::string("Header") + std::to_string(c),
                    {columns[c].x, kRowsTop - 26, columns[c].width, 22}, headers[c], 15, d + 2,
                    kGold, c < 2 ? ui::Align::Left : ui::Align::Right);
    }
    const std::vector<HelpPanel::Bet>& bets = HelpPanel::Bets();
    for (std::size_t b = 0; b < bets.size(); ++b) {
        // Rows follow the order of Bets(), 25 apart: the first is at 128, the second at 153.
        const float y = kRowsTop + kRowHeight * static_cast<float>(b);
        GameObject& line = scene.Object("Bet" + std::to_string(b), &object);
        // Makes one label in column c of the current row. The two text columns are aligned left
        // and the two figure columns right, like their headers.
        auto cell = [&](std::size_t c, lang::Text text, ui::Color color) {
            return MakeHandle(scene.Label(
                line, "Cell" + std::to_string(c), {columns[c].x, y, columns[c].width, kRowHeight},
                std::move(text), 17, d + 2, color, c < 2 ? ui::Align::Left : ui::Align::Right));
        };
        cell(0, lang::Tr(bets[b].name), ui::colors::White);
        cell(1, lang::Tr(bets[b].wins), kLine);
        // The last two cells start empty and are remembered for Open. Each bet must add exactly
        // one entry here, or figures would land in the wrong row.
        panel._lines.push_back({cell(2, {}, ui::colors::White), cell(3, {}, ui::colors::White)});
    }
    // Everything below hangs on the number of bets: 14 rows give 128 + 350 + 6 = 484. The last
    // line of keys then ends at 622, just above the CLOSE button, which is fixed at 626, so
    // another row would need the layout adjusted.
    const float below = kRowsTop + kRowHeight * static_cast<float>(bets.size()) + 6;
    scene.Label(object, "Note", {left, below, 900, 22},
                lang::Tr("A win pays its stake back as well. The return is what a stake of 1 brings back, "
                         "on average over the 216 rolls."),
                14, d + 2, ui::colors::Gray, ui::Align::Left);
    const lang::Text keys[] = {
        lang::Tr("Arrows move over the spots, P places the chip there, 1 to 5 pick a chip, Space or Enter "
                 "rolls."),
        lang::Tr("U or Backspace undoes, D doubles, C clears, R rebets, S STATS, F FAIR, V RECORD."),
        lang::Tr("B SHOP, L RANKING, O OPTIONS, H HELP; Escape closes a panel or asks to leave, F11 full "
                 "screen."),
    };
    // The server's limits, when it sent any, filled in as the panel opens.
    ui::Label& limits = scene.Label(object, "Limits", {left, below + 24, 900, 20}, {}, 14, d + 2, kLine, ui::Align::Left);
    // Hidden until Open finds limits to show.
    limits.gameObject().SetActive(false);
    panel._limits = MakeHandle(limits);
    scene.Label(object, "KeysCaption", {left, below + 50, 900, 20}, lang::Tr("KEYS"), 15, d + 2, kGold,
                ui::Align::Left);
    for (std::size_t k = 0; k < std::size(keys); ++k) {
        scene.Label(object, "Keys" + std::to_string(k),
                    {left, below + 72 + 22 * static_cast<float>(k), 900, 22}, keys[k], 16, d + 2,
                    ui::colors::White, ui::Align::Left);
    }
    ui::Button& back =
        scene.Button(object, "BtnBack", {540, 626, 200, 56}, "button", lang::Tr("CLOSE"), 26, d + 2);
    // Bound through a handle to the panel, as is the button that opens it.
    back.onClick.push_back(ui::Call(handle, &HelpPanel::OnClickBack));
    panel._btnClose = MakeHandle(back);
    // Hidden only after its children are built; Open makes it visible again.
    object.SetActive(false);

    // Above the roll button, under the history board.
    ui::Button& button =
        scene.Button(table, "BtnHelp", {1148, 526, 120, 30}, "button", lang::Tr("HELP"), 16, kTableDepth + 1);
    // This button belongs to the table and not to the panel, so hiding the panel does not hide the
    // way to open it.
    button.onClick.push_back(ui::Call(handle, &HelpPanel::Open));
    open = &button;
    return panel;
}
