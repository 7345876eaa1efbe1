/*
 * Builds the table scene in code rather than from a layout file: the objects, their rectangles,
 * depths and captions, and the wiring of taps to handlers. RegisterTableScene gives the engine a
 * callback, which runs BuildTableScene when the scene is wanted. That function makes the
 * KobalSystem controller first, then passes it through the Build functions, which add widgets and
 * store handles to them in the controller's fields. Later steps read those handles or find buttons
 * by name, so the order of the calls matters. BindServices comes last and receives the finished
 * handles.
 */
#include "app/TableScene.h"
#include "app/VideoOverlay.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "board/ChipSelecter.h"
#include "board/Dice.h"
#include "board/GameTimer.h"
#include "board/DiceSlotItem.h"
#include "board/DiceSlotItemList.h"
#include "board/GameTypeName.h"
#include "board/ScoreBoard.h"
#include "board/ScoreItem.h"
#include "app/FairPanel.h"
#include "app/HelpPanel.h"
#include "app/KeyboardPlay.h"
#include "app/LeaderboardPanel.h"
#include "app/SceneBuilder.h"
#include "app/ServiceBindings.h"
#include "app/ShopPanel.h"
#include "app/StatsPanel.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "lang/Text.h"
#include "protocol/NetworkManager.h"
#include "rules/BetTable.h"
#include "rules/Chips.h"
#include "services/GooglePlay.h"
#include "services/Loading.h"
#include "services/Option.h"
#include "services/Popup.h"
#include "services/RewardedAds.h"
#include "services/Rotate.h"
#include "table/Constants.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"
#include "ui/Button.h"
#include "ui/InputBlocker.h"
#include "ui/Label.h"
#include "ui/ProgressBar.h"
#include "ui/SoundPlayer.h"
#include "ui/Sprite.h"

namespace {

using namespace app_scene;
using engine::MakeHandle;

// Over the round's blocker, which dims the rest of the table: what the round shows.
constexpr int kOverBlockerDepth = kBlockerDepth + 1;
// Black at 30 percent for the blocker under the round. Widgets from kOverBlockerDepth up lie over
// it and keep their full brightness.
constexpr ui::Color kRoundDim{0, 0, 0, 0.3f};

// The board: five rows across x 16 to 1000, a column of dice and history to the right.
constexpr float kBoardX = 16;
// 16 + 984 = 1000, the board's right edge. Six cells of 164 fill this width exactly, and the rows
// of totals and dominoes divide it by 14 and 15.
constexpr float kBoardWidth = 984;
// Taken off a cell before it is drawn or made tappable, so cells that touch in CellOf show a gap,
// and a tap in the gap belongs to neither spot.
constexpr float kSpotMargin = 2;
constexpr float kCaptionMargin = 6;  // from a spot's edge to its texts

struct SpotText {
    // The caption as the rules give it, never translated. Its length sizes a title set in pips,
    // and the spot component gets it as _numberText.
    std::string title;  // in English or in faces
    lang::Text shownTitle;
    ui::Font titleFont = ui::Font::Regular;
    // Either caption may be empty. LayoutOf then shrinks its box to one unit on a narrow spot.
    lang::Text label;
    lang::Text detail;
};

// Where each bet type sits, like the printed layout of a Sic Bo table.
Rect CellOf(int type) {
    using C = Constants;
    // Tops of the five rows. With the heights below, each row ends 4 units above the next (64 +
    // 124 = 188, then 192), and the last ends at 444 + 76 = 520, the bottom of the area where dice
    // are thrown.
    constexpr float kRowA = 64, kRowB = 192, kRowC = 260, kRowD = 352, kRowE = 444;
    // The top row is laid by hand from left to right: widths 140, 90, 180, 164, 180, 90 and 140
    // add up to 984, so changing one width means moving the cells after it.
    if (type == C::small) return {16, kRowA, 140, 124};
    if (type == C::odd) return {156, kRowA, 90, 124};
    // The range tests and the offsets from the first enumerator need each group's enumerators to
    // be consecutive and in ascending order. Here triple_3 lands at 246 + 120 = 366 and ends at
    // 426, where anyTriple starts.
    if (type >= C::triple_1 && type <= C::triple_3)
        return {246 + 60.0f * (type - C::triple_1), kRowA, 60, 124};
    if (type == C::anyTriple) return {426, kRowA, 164, 124};
    if (type >= C::triple_4 && type <= C::triple_6)
        return {590 + 60.0f * (type - C::triple_4), kRowA, 60, 124};
    if (type == C::even) return {770, kRowA, 90, 124};
    if (type == C::big) return {860, kRowA, 140, 124};
    if (type >= C::pair_1 && type <= C::pair_6)
        return {kBoardX + 164.0f * (type - C::pair_1), kRowB, 164, 64};
    if (type >= C::total_number_4 && type <= C::total_number_17) {
        // 984 / 14 is about 70.3, so total 17, at index 13, starts near 929.7 and ends at 1000.
        float width = kBoardWidth / 14;
        return {kBoardX + width * static_cast<float>(type - C::total_number_4), kRowC, width, 88};
    }
    if (type >= C::domino_12 && type <= C::domino_56) {
        // 984 / 15 = 65.6, one column for each pair of two different faces, which makes these the
        // narrowest of the wide rows' cells after the totals.
        float width = kBoardWidth / 15;
        return {kBoardX + width * static_cast<float>(type - C::domino_12), kRowD, width, 88};
    }
    // Whatever matched no test above is placed as a single, by its distance from single_1. A new
    // bet type without a branch of its own would land here, outside its proper place.
    return {kBoardX + 164.0f * static_cast<float>(type - C::single_1), kRowE, 164, 76};
}

// A caption of rules' table in the current language: its texts are marked there, in the
// context "spot" but for the total that odd and even name.
lang::Text CaptionText(const rules::Spot& spot, std::string_view caption) {
    // An empty result is meaningful: LayoutOf tests for it to give the caption's room to the
    // chips.
    if (caption.empty()) return {};
    // Text made only of digits, blanks and hyphens, such as "4" or "1 - 2", reads the same in any
    // language and skips the lookup. One letter is enough to send a caption to translation.
    if (caption.find_first_not_of("0123456789 -") == std::string_view::npos) return std::string(caption);
    // The word TOTAL is looked up in a context of its own on these two kinds, so a translator can
    // word it differently there than on the other spots.
    const bool oddOrEven = spot.kind == rules::Kind::Odd || spot.kind == rules::Kind::Even;
    return lang::TrIn(oddOrEven && caption == "TOTAL" ? "odd or even" : "spot", caption);
}

// Gathers a spot's wording from the rules' table. The title is kept twice, raw for measuring and
// translated for showing. Faces written as digits pass CaptionText unchanged, which the Dice font
// needs to draw them as pips.
SpotText TextOf(int type) {
    const rules::Spot& spot = rules::SpotOf(type);
    // A title that names faces is set in pips.
    const ui::Font font = spot.faces[0] != 0 ? ui::Font::Dice : ui::Font::Regular;
    return {std::string(spot.caption.title), CaptionText(spot, spot.caption.title), font,
            CaptionText(spot, spot.caption.label), CaptionText(spot, spot.caption.detail)};
}

// Where a spot's texts and chips stand, none over another: a wide spot's chips beside its
// title and caption, on its right, over its detail line; a narrow one's in a band of their own
// between its captions and its payout line, each text's band as tall as its size needs. A
// caption left out gives its room to the chips.
struct SpotLayout {
    // Boxes in the scene's own coordinates, not relative to the spot, so BuildSpot hands them to
    // the labels as they are.
    Rect title, label, detail, chips, payout;
    float titleSize = 0, captionSize = 0, detailSize = 0, payoutSize = 0;
};

// Pure arithmetic on a rectangle whose margin is already taken off. Sizes are the least of a share
// of the height, a share of the width and a fixed cap, so text fits the small cells without
// growing too large in the big ones. The flag for a title of several words affects only narrow
// spots with an ordinary title.
SpotLayout LayoutOf(const Rect& rect, const SpotText& text, bool words) {
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const float tx = x + kCaptionMargin, tw = w - 2 * kCaptionMargin;
    // Counts the bytes of the raw title, which equals the number of dice when each face is one
    // digit. It is used only for titles in the Dice font.
    const float glyphs = static_cast<float>(text.title.size());
    const bool dice = text.titleFont == ui::Font::Dice;
    SpotLayout at;
    // On a 136 by 120 spot the candidates are 18, 21.8 and 14, so the cap wins. On a 61.6 by 84
    // domino they are 12.6, 9.9 and 14, so the width decides.
    at.captionSize = std::min({h * 0.15f, w * 0.16f, 14.0f});
    at.detailSize = std::min(at.captionSize, 10.0f);
    at.payoutSize = std::min(at.captionSize, 13.0f);
    // Passed by the pairs (160 by 60 after the margin) and the singles (160 by 72). The any triple
    // cell is as wide, but at 120 high it takes the narrow layout.
    if (w >= 2 * h) {
        // The text column is the middle 40 percent, from 0.3 to 0.7 of the width, and the chips
        // start exactly where it ends. Widening the column without moving chipsX would put the
        // title under the chips.
        const float column = w * 0.4f, chipsX = x + w * 0.7f;
        const float cx = x + (w - column) / 2;
        // Half a glyph is added so that a row of pips keeps some air at its ends. Two glyphs in a
        // 160 by 60 spot give 64 / 2.5 = 25.6, but 0.32 of the height is 19.2, which is the size
        // used.
        at.titleSize = dice ? std::min(h * 0.32f, column / (glyphs + 0.5f)) : std::min({h * 0.3f, w * 0.3f, 32.0f});
        at.title = {cx, y + h * 0.06f, column, h * 0.36f};
        at.label = {cx, y + h * 0.44f, column, h * 0.18f};
        at.detail = {tx, y + h * 0.62f, tw, h * 0.16f};  // the whole width, under the chips
        at.payout = {tx, y + h * 0.78f, tw, h * 0.2f};
        // Ends at 0.61 of the height, just above the detail line at 0.62, which runs the full
        // width.
        at.chips = {chipsX, y + h * 0.06f, x + w - kCaptionMargin / 2 - chipsX, h * 0.55f};
        return at;
    }
    // A title of two words (ANY TRIPLE) is set smaller than one (BIG), so that a longer one in
    // another language still reads.
    at.titleSize = dice ? std::min(h * 0.3f, tw / (glyphs + 0.5f)) : std::min({h * 0.3f, w * 0.3f, words ? 24.0f : 28.0f});
    // From here each box hangs from the bottom of the one above, so a larger title pushes both
    // captions down and shortens the chips' band.
    at.title = {tx, y + h * 0.04f, tw, at.titleSize * 1.15f};
    // A caption left out keeps a hairline of a box, as every widget has one.
    at.label = {tx, at.title.bottom(), tw, text.label.empty() ? 1 : at.captionSize * 1.2f};
    // The box is a quarter taller than the text. Without text it is one unit high, and the chips
    // start almost directly under the title.
    at.detail = {tx, at.label.bottom(), tw, text.detail.empty() ? 1 : at.detailSize * 1.25f};
    const float payoutHeight = at.payoutSize * 1.45f;
    // Anchored to the spot's bottom edge, one unit in, unlike the boxes stacked from the top. The
    // payout lines of one row therefore align whatever captions stand above them.
    at.payout = {tx, y + h - 1 - payoutHeight, tw, payoutHeight};
    const float top = at.detail.bottom() + 1;
    // The chips take what is left, one unit clear on both sides. A 61.6 by 84 spot with two pips
    // and no captions has its title end at 26.2 and its payout start at 68.7, which leaves a band
    // from 29.2 that is 38.5 high.
    at.chips = {tx, top, tw, at.payout.y - 1 - top};
    return at;
}

// Makes one betting spot: background, tap area and DiceSlotItem on a single object, with the texts
// and marks as children. The parts that appear only at times are created here and switched off,
// and the component gets handles to them.
DiceSlotItem& BuildSpot(SceneBuilder& scene, GameObject& board, int type) {
    Rect rect = CellOf(type).Inset(kSpotMargin);
    SpotText text = TextOf(type);
    GameObject& object = scene.Object("Spot_" + std::string(GameTypeName(type)), &board);
    SceneBuilder::SpriteOn(object, rect, "spot", kLine, kTableDepth);
    // Covers the same inset rectangle as the background, at the same depth, so what is seen and
    // what can be tapped agree.
    auto& area = object.AddComponent<ui::TapArea>();
    area.rect = rect;
    area.depth = kTableDepth;
    auto& spot = object.AddComponent<DiceSlotItem>();
    // The cast is not checked. It holds because BuildBoard passes only values from 0 up to
    // Constants::Max.
    spot._gameType = static_cast<Constants::eGameType>(type);
    spot._numberText = text.title;
    // Appended here. BuildTableScene later puts another handler in front of it, so this one is not
    // the first to run on a tap.
    area.onClick.push_back(ui::Call(MakeHandle(spot), &DiceSlotItem::OnClickSlot));

    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // Looks for a blank in the English title, not in the translated one, so the size limit of a
    // spot stays the same in each language.
    const bool words = std::string_view(rules::SpotOf(type).caption.title).find(' ') != std::string_view::npos;
    const SpotLayout at = LayoutOf(rect, text, words);
    const float tx = at.title.x, tw = at.title.width;
    const float titleSize = at.titleSize;
    const Rect titleRect = at.title;
    scene.Label(object, "Title", titleRect, "[b]" + text.shownTitle, titleSize, kTableDepth + 1,
                ui::colors::White, ui::Align::Center, text.titleFont);
    scene.Label(object, "Label", at.label, text.label, at.captionSize, kTableDepth + 1, kLine);
    scene.Label(object, "Detail", at.detail, text.detail, at.detailSize, kTableDepth + 1, kLine);
    scene.Label(object, "BetScale", at.payout, {}, at.payoutSize, kTableDepth + 1, kGold);

    // From here the depths above the blocker form a fixed stack: win mark at the base, win rate at
    // +1, chips at +2, paid band at +3 and its amount at +4. The band thus covers the chips where
    // they overlap.
    ui::Sprite& mark =
        scene.Sprite(object, "WinMark", rect, "win_mark", ui::colors::White, kOverBlockerDepth);
    mark.gameObject().SetActive(false);
    spot._winMark = MakeHandle(mark);
    ui::Label& rate = scene.Label(object, "WinRate", titleRect, lang::Text("0%"),
                                  std::min({h * 0.32f, w * 0.3f, 30.0f}), kOverBlockerDepth + 1);
    // The record view hides the captions; the spot's name shows with its rate, under it.
    scene.Label(rate.gameObject(), "RateName", {tx, y + h * 0.5f, tw, h * 0.36f}, "[b]" + text.shownTitle,
                titleSize * 0.8f, kOverBlockerDepth + 1, kLine, ui::Align::Center, text.titleFont);
    // RateName is a child of this label's object, so this one switch governs both.
    rate.gameObject().SetActive(false);
    spot._winRate = MakeHandle(rate);
    // What a winning spot won and paid back, on a dark band under its title, which stays in sight.
    GameObject& paidBand = scene.Object("Paid", &object);
    // Starts where the title's box ends and stays 2 units inside the sides and the bottom. Because
    // it follows the title box, it leaves the title visible in both layouts.
    const Rect paidRect{x + 2, titleRect.bottom(), w - 4, y + h - 2 - titleRect.bottom()};
    SceneBuilder::SpriteOn(paidBand, paidRect, "strip", {0, 0, 0, 0.8f}, kOverBlockerDepth + 3);
    ui::Label& paid = SceneBuilder::LabelOn(paidBand, paidRect, {}, std::min({h * 0.2f, w * 0.16f, 20.0f}),
                                            kOverBlockerDepth + 4, kGold);
    // The amount's label sits on the band's own object, so switching that object shows or hides
    // the background and the text together.
    paidBand.SetActive(false);
    spot._paid = MakeHandle(paid);
    // At a shared table, what the others stake on the spot, in its corner over the title.
    // (the whole width on a narrow spot, where half would shrink it past reading)
    const float othersWidth = w < 100 ? w - 2 * kCaptionMargin : w * 0.5f - kCaptionMargin;
    // A total, 66.3 units wide, uses its full width less 12, about 54. A pair, 160 wide, uses 80 -
    // 6 = 74. The size is held between 10 and 12: a height of 60 would give 8.4 and is raised, one
    // of 120 would give 16.8 and is lowered.
    ui::Label& others = scene.Label(object, "Others", {x + w - kCaptionMargin - othersWidth, y + 2, othersWidth, h * 0.16f}, "",
                                    std::clamp(h * 0.14f, 10.0f, 12.0f), kTableDepth + 2, kGold, ui::Align::Right);
    others.gameObject().SetActive(false);
    spot._others = MakeHandle(others);
    // The chips stand clear of the title, the rules' captions and the payout line.
    ui::Label& chips =
        scene.Label(object, "ChipFont", at.chips, {}, std::min(w, h) * 0.4f,
                    kOverBlockerDepth + 2, ui::colors::White, ui::Align::Center, ui::Font::Chips);
    // The label starts empty and stays active, unlike the mark, the rate and the paid band.
    spot._chipFont = MakeHandle(chips);
    return spot;
}

DiceSlotItemList& BuildBoard(SceneBuilder& scene, GameObject& table) {
    GameObject& object = scene.Object("DiceSlotItemList", &table);
    // Runs through each value below Max without gaps, so CellOf and rules::SpotOf must both have
    // an answer for any type added to the enumeration.
    for (int type = 0; type < Constants::Max; ++type) BuildSpot(scene, object, type);
    // Added after its spots so that it finds them even when woken at once.
    return object.AddComponent<DiceSlotItemList>();
}

// Fills the left part of the top bar. Amounts start at zero, and the controller gets handles both
// to the value labels and to the two objects it can switch between.
void BuildMoney(SceneBuilder& scene, GameObject& table, KobalSystem& system) {
    SceneBuilder::SpriteOn(scene.Object("TopBar", &table), {0, 0, ui::kDesignWidth, 56}, "bar",
                           {0, 0, 0, 0.35f}, kTableDepth);
    GameObject& balance = scene.Object("Balance", &table);
    scene.Label(balance, "Caption", {16, 6, 320, 18}, lang::Tr("BALANCE"), 14, kTableDepth + 1, kGold,
                ui::Align::Left);
    system._totalBalance =
        MakeHandle(scene.Label(balance, "Value", {16, 24, 320, 30}, lang::Money(0), 26, kTableDepth + 1,
                               ui::colors::White, ui::Align::Left));

    GameObject& totalBet = scene.Object("TotalBet", &table);
    scene.Label(totalBet, "Caption", {380, 6, 320, 18}, lang::Tr("TOTAL BET"), 14, kTableDepth + 1, kGold,
                ui::Align::Left);
    // Up to the FAIR button: a larger amount is set smaller rather than run under it.
    system._totalBet = MakeHandle(scene.Label(totalBet, "Value", {380, 24, 180, 30}, lang::Money(0), 26,
                                              kTableDepth + 1, ui::colors::White, ui::Align::Left));
    system._totalBetObject = MakeHandle(totalBet);

    // Stands in exactly the same place as TOTAL BET, so only one of the two may be active at a
    // time. The scene starts with this one hidden.
    GameObject& lastWin = scene.Object("LastWin", &table);
    scene.Label(lastWin, "Caption", {380, 6, 320, 18}, lang::Tr("LAST WIN"), 14, kTableDepth + 1, kGold,
                ui::Align::Left);
    system._lastWin = MakeHandle(scene.Label(lastWin, "Value", {380, 24, 180, 30}, lang::Money(0), 26,
                                             kTableDepth + 1, kGold, ui::Align::Left));
    system._lastWinObject = MakeHandle(lastWin);
    lastWin.SetActive(false);
}

// Builds the tray with the last result, the three dice thrown over the board, the total of a roll
// and the display of a live table. The tray lies above the round's blocker, so the result stays
// bright while the rest is dimmed.
void BuildDice(SceneBuilder& scene, GameObject& table, KobalSystem& system) {
    GameObject& object = scene.Object("Dice", &table);
    SceneBuilder::SpriteOn(object, {1012, 64, 256, 124}, "dice_tray", kDarkFelt, kOverBlockerDepth);
    auto& dice = object.AddComponent<Dice>();
    dice._resultDice =
        MakeHandle(scene.Label(object, "ResultDice", {1012, 84, 256, 84}, {}, 64, kOverBlockerDepth + 1,
                               ui::colors::White, ui::Align::Center, ui::Font::Dice));
    // The thrown dice: over the board, above the round's dimming.
    dice.throwArea = {kBoardX, 64, kBoardWidth, 456};
    // Each die is a shadow with a face one depth above it. Both are made with empty rectangles and
    // switched off, since nothing has been thrown yet.
    for (std::size_t die = 0; die < 3; ++die) {
        const std::string n = std::to_string(die);
        ui::Sprite& shadow = scene.Sprite(object, "Shadow" + n, {}, "track", {0, 0, 0, 0.4f}, kOverBlockerDepth + 1);
        ui::Label& face = scene.Label(object, "Thrown" + n, {}, {}, Dice::kDieSide, kOverBlockerDepth + 2,
                                      ui::colors::White, ui::Align::Center, ui::Font::Dice);
        dice._shadows[die] = MakeHandle(shadow);
        dice._thrownDice[die] = MakeHandle(face);
        // The very rectangles BuildHistory gives the faces of its top row: y is 240 + 1, and x
        // steps by 30 from 1020. Move that row and these must move with it.
        dice.historyFaces[die] = {1020 + 30.0f * static_cast<float>(die), 241, 26, 24};
        shadow.gameObject().SetActive(false);
        face.gameObject().SetActive(false);
    }
    // The label spans the board, and its text is centred at 16 + 492 = 508. The dark plate behind
    // it, 240 wide from 388, has the same centre.
    ui::Label& total = scene.Label(object, "ResultTotal", {kBoardX, 362, kBoardWidth, 52}, {}, 40,
                                   kOverBlockerDepth + 2, kGold);
    SceneBuilder::SpriteOn(total.gameObject(), {388, 362, 240, 52}, "track", {0, 0, 0, 0.7f}, kOverBlockerDepth + 1);
    dice._resultTotal = MakeHandle(total);
    // The plate was added to the label's own object, so it disappears with the number.
    total.gameObject().SetActive(false);
    auto& roll = scene.Object("SoundRoll", &object).AddComponent<ui::SoundPlayer>();
    roll.clip = "roll";
    dice._soundRoll = MakeHandle(roll);
    system._resultDice = MakeHandle(dice);

    // At a live table: while it takes bets, the window's seconds left large over the tray
    // (the last roll stays on the history board); always, the players at the tray's top.
    GameObject& live = scene.Object("Live", &table);
    auto& timer = live.AddComponent<GameTimer>();
    // A child apart from the players' label, so the countdown can be hidden while the number of
    // players stays. Hiding the parent hides both.
    GameObject& window = scene.Object("Window", &live);
    scene.Sprite(window, "Shade", {1016, 68, 248, 116}, "panel", {0.02f, 0.12f, 0.07f, 0.92f}, kOverBlockerDepth + 1);
    scene.Label(window, "Caption", {1016, 84, 248, 18}, lang::Tr("PLACE YOUR BETS"), 14, kOverBlockerDepth + 2, kGold);
    timer._mainTimer = MakeHandle(scene.Label(window, "Countdown", {1016, 104, 248, 72}, "", 60, kOverBlockerDepth + 2,
                                              ui::colors::White));
    window.SetActive(false);
    system._betWindow = MakeHandle(window);
    system._gameTimer = MakeHandle(timer);
    // One depth above the countdown's texts, because its box lies within the shade's area and
    // would be covered by it at a lower one.
    system._players = MakeHandle(scene.Label(live, "Players", {1024, 166, 232, 18}, "", 13, kOverBlockerDepth + 3,
                                             kGold, ui::Align::Right));
    live.SetActive(false);
}

// Builds the board of past rolls: three shares in a header, then one line for each kept roll. Row
// y is 240 + 28 * row, and the panel ends at 192 + 328 = 520, so ten rows are the most that fit.
void BuildHistory(SceneBuilder& scene, GameObject& table, KobalSystem& system) {
    GameObject& object = scene.Object("ScoreBoard", &table);
    SceneBuilder::SpriteOn(object, {1012, 192, 256, 328}, "panel", kDarkFelt, kTableDepth);
    auto& history = object.AddComponent<ScoreBoard>();

    // Used to name the objects, so they stay the same in any language, while the translated
    // captions below are only shown. Both arrays must keep the same order.
    const std::array<const char*, 3> names{"BIG", "SMALL", "TRIPLE"};
    // The shares of the history's rolls: big, small and any triple among them.
    const std::array<lang::Text, 3> captions{lang::TrIn("history board", "BIG"), lang::TrIn("history board", "SMALL"),
                                             lang::TrIn("history board", "TRIPLE")};
    const float column = 256.0f / 3;
    // Filled in the order big, small, triple, and handed to the three named fields after the loop.
    // Reordering the names would attach the percentages to the wrong fields.
    std::array<ui::Label*, 3> values{};
    for (std::size_t i = 0; i < 3; ++i) {
        float x = 1012 + column * static_cast<float>(i);
        history.labels.push_back(
            MakeHandle(scene.Label(object, std::string(names[i]) + "Caption",
                                   {x, 196, column, 16}, captions[i], 13, kTableDepth + 1, kGold)));
        values[i] = &scene.Label(object, std::string(names[i]) + "Percent", {x, 212, column, 22},
                                 lang::Text("[b]0%"), 20, kTableDepth + 1);
    }
    history._bigWinRatePer = MakeHandle(values[0]);
    history._smallWinRatePer = MakeHandle(values[1]);
    history._tripleWinRatePer = MakeHandle(values[2]);

    for (std::size_t row = 0; row < ScoreBoard::kRows; ++row) {
        float y = 240 + 28.0f * static_cast<float>(row);
        GameObject& line = scene.Object("Row" + std::to_string(row), &object);
        // 26 high in a step of 28, which leaves 2 units between lines.
        SceneBuilder::SpriteOn(line, {1016, y, 248, 26}, "row", {1, 1, 1, 0.08f}, kTableDepth + 1);
        auto& item = line.AddComponent<ScoreItem>();
        for (std::size_t die = 0; die < 3; ++die) {
            Rect face{1020 + 30.0f * static_cast<float>(die), y + 1, 26, 24};
            // A die's white face under the tint, so the half-opaque colours read as on a die.
            scene.Sprite(line, "FaceTile" + std::to_string(die), face, "face_bg", ui::colors::White,
                         kTableDepth + 2);
            // Shares its depth with the white tile made just before it, so only the order of
            // creation puts the tint on top. Keep the tile first.
            item._diceNumberBG[die] =
                MakeHandle(scene.Sprite(line, "FaceBG" + std::to_string(die), face, "face_bg",
                                        {1, 1, 1, 0.5f}, kTableDepth + 2));
            item._diceNumbers[die] =
                MakeHandle(scene.Label(line, "Face" + std::to_string(die), face, {}, 18,
                                       kTableDepth + 3, ui::colors::Black));
        }
        item._totalNumber =
            MakeHandle(scene.Label(line, "Total", {1112, y, 56, 26}, {}, 18, kTableDepth + 2));
        item._winType = MakeHandle(
            scene.Label(line, "Kind", {1172, y, 88, 26}, {}, 18, kTableDepth + 2, kGold));
        // Rows are added from top to bottom, so index 0 is the line whose faces the thrown dice
        // are given as their places.
        history._scoreItems.push_back(MakeHandle(item));
    }
    system._scoreBoard = MakeHandle(history);
}

// Builds the five chips. Each has an outline below it, the button itself and a second tap area
// beneath the button for when the chip cannot be used.
void BuildChips(SceneBuilder& scene, GameObject& table, KobalSystem& system) {
    GameObject& object = scene.Object("ChipSelecter", &table);
    auto& selecter = object.AddComponent<ChipSelecter>();
    for (std::size_t i = 0; i < 5; ++i) {
        // Centres at 96, 200, 304, 408 and 512. The outlines are 104 wide, the same as the step,
        // so neighbours touch without overlapping.
        float centerX = 96 + 104.0f * static_cast<float>(i), centerY = 624;
        // Chips are numbered from 1 in names, images and rules::ChipValue, while the vectors
        // filled below count from 0.
        std::string kind = std::to_string(i + 1);
        ui::Sprite& outline =
            scene.Sprite(object, "Outline" + kind, {centerX - 52, centerY - 52, 104, 104},
                         "chip_outline", kGold, kTableDepth);
        outline.gameObject().SetActive(false);
        ui::Button& chip = scene.Button(object, "Chip" + kind, {centerX - 44, centerY - 44, 88, 88},
                                        "chip" + kind, lang::Compact(rules::ChipValue(static_cast<int>(i) + 1)), 20,
                                        kTableDepth + 1);
        // A chip the balance cannot cover lets its tap through, to this, which says why.
        auto& under = scene.Object("Short" + kind, &object).AddComponent<ui::TapArea>();
        // The same rectangle one depth lower, so an enabled chip takes the tap first.
        under.rect = chip.rect;
        under.depth = kTableDepth;
        // The value is fixed when the scene is built. The handle is tested when the tap comes, so
        // a controller that is gone by then is not called.
        under.onClick.push_back([table = MakeHandle(system), value = rules::ChipValue(static_cast<int>(i) + 1)] {
            if (table) table->SayIfShort(value);
        });
        // A lambda rather than ui::Call, because the selecter needs to be told which button was
        // tapped.
        chip.onClick.push_back([selecter = MakeHandle(selecter), button = MakeHandle(chip)] {
            if (selecter) selecter->OnClickChip(button.get());
        });
        // Button and outline are added in the same pass, so one index means the same chip in both
        // vectors. Anything added to one must be added to the other.
        selecter.chipButton.push_back(MakeHandle(chip));
        selecter.chipOutLines.push_back(MakeHandle(outline));
    }
    system._chipSelecter = MakeHandle(selecter);
    // Under the chips, shown once the server has sent limits.
    ui::Label& limits = scene.Label(object, "Limits", {44, 680, 520, 22}, {}, 15, kTableDepth + 1, kGold);
    limits.gameObject().SetActive(false);
    system._chipLimits = MakeHandle(limits);
}

// Builds the round's buttons and the right side of the top bar, and returns the roll button, which
// the caller gives to the keyboard.
ui::Button& BuildButtons(SceneBuilder& scene, GameObject& table, KobalSystem& system) {
    auto handle = MakeHandle(system);
    // The bet buttons in a row between the chips and the roll button.
    ui::Button& clear =
        scene.Button(table, "BtnClear", {580, 590, 100, 70}, "button", lang::Tr("CLEAR"), 20, kTableDepth);
    clear.onClick.push_back(ui::Call(handle, &KobalSystem::OnClickClearBet));
    // CLEAR and REBET start hidden, while UNDO and DOUBLE are visible from the start. The
    // controller holds a handle to each of the four.
    clear.gameObject().SetActive(false);
    system._btnClearBets = MakeHandle(clear);

    ui::Button& rebet =
        scene.Button(table, "BtnRebet", {684, 590, 100, 70}, "button", lang::Tr("REBET"), 20, kTableDepth);
    rebet.onClick.push_back(ui::Call(handle, &KobalSystem::OnClickRebet));
    rebet.gameObject().SetActive(false);
    system._btnRebet = MakeHandle(rebet);

    ui::Button& undo =
        scene.Button(table, "BtnUndo", {788, 590, 100, 70}, "button", lang::Tr("UNDO"), 20, kTableDepth);
    undo.onClick.push_back(ui::Call(handle, &KobalSystem::OnClickUndo));
    system._btnUndo = MakeHandle(undo);

    // Last of four buttons of 100 with gaps of 4: it ends at 992, which leaves 20 units before the
    // roll button at 1012.
    ui::Button& doubleBet =
        scene.Button(table, "BtnDouble", {892, 590, 100, 70}, "button", lang::Tr("DOUBLE"), 20, kTableDepth);
    doubleBet.onClick.push_back(ui::Call(handle, &KobalSystem::OnClickDouble));
    system._btnDouble = MakeHandle(doubleBet);

    ui::Button& roll =
        scene.Button(table, "BtnRoll", {1012, 560, 256, 120}, "button_roll", lang::Tr("ROLL"), 40, kTableDepth);
    roll.onClick.push_back(ui::Call(handle, &KobalSystem::OnClickRoll));
    system._btnRoll = MakeHandle(roll);

    // Beside HELP: the live table and back, shown where the game has one to offer.
    ui::Button& live =
        scene.Button(table, "BtnLive", {1012, 526, 128, 30}, "button", lang::Tr("LIVE"), 16, kTableDepth + 1);
    live.onClick.push_back(ui::Call(handle, &KobalSystem::OnClickLive));
    live.gameObject().SetActive(false);
    system._btnLive = MakeHandle(live);

    // The top bar's right side: record views and the options.
    ui::Button& winRate =
        scene.Button(table, "BtnWinRate", {760, 8, 120, 40}, "button", lang::Tr("RECORD"), 18, kTableDepth + 1);
    winRate.onClick.push_back(ui::Call(handle, &KobalSystem::OnClickWinRate));
    system._dataShowCount = MakeHandle(scene.Label(table, "DataShowCount", {884, 8, 70, 40}, lang::Text("(0/10)"), 18,
                                                   kTableDepth + 1, ui::colors::Gray, ui::Align::Left));
    // BindKeyboard finds this button and BtnWinRate by these names. Renaming one here alone would
    // leave its key with an empty handle.
    ui::Button& option =
        scene.Button(table, "BtnOption", {1170, 8, 100, 40}, "button", lang::Tr("OPTIONS"), 16, kTableDepth + 1);
    option.onClick.push_back(ui::Call(handle, &KobalSystem::OnClickOption));
    return roll;
}

void BuildMessage(SceneBuilder& scene, KobalSystem& system) {
    constexpr float w = ui::kDesignWidth;
    // Across the table's middle; over a panel, at the top above every panel's window but the
    // rules', over the dimmed top bar.
    system.stripOverTable = {{0, 276, w, 168}, {0, 290, w, 60}, {0, 352, w, 80}, 44, 28};
    // Same fields for the flat variant, where background, title and text share only 58 units of
    // height, so the sizes drop from 44 and 28 to 26 and 18.
    system.stripOverPanel = {{0, 0, w, 58}, {0, 1, w, 30}, {0, 30, w, 27}, 26, 18};
    // The strip is first built in its place over the table. Both places are kept on the
    // controller, so it can be moved without being rebuilt.
    const KobalSystem::StripPlace& place = system.stripOverTable;
    GameObject& strip = scene.Object("Message");
    system._message =
        MakeHandle(SceneBuilder::LabelOn(strip, place.title, {}, place.titleSize, kMessageDepth + 1, kGold));
    system._messageBack =
        MakeHandle(scene.Sprite(strip, "MessageBG", place.back, "strip", {0, 0, 0, 0.75f}, kMessageDepth));
    system._messageText =
        MakeHandle(scene.Label(strip, "MessageText", place.text, {}, place.textSize, kMessageDepth + 1));
    // Title, background and text all belong to this object or its children, so one switch shows
    // the message.
    strip.SetActive(false);
}

void BuildLoading(SceneBuilder& scene, KobalSystem& system) {
    GameObject& panel = scene.Object("Loading");
    // Fills the screen in dark felt at the loading depth. The widgets after it are one depth
    // higher to be seen over it.
    SceneBuilder::BlockerOn(panel, kDarkFelt, kLoadingDepth);
    auto& loading = panel.AddComponent<Loading>();
    scene.Label(panel, "Title", {0, 200, ui::kDesignWidth, 80}, "[b]" + lang::Tr("SIC BO"), 64, kLoadingDepth + 1,
                kGold);
    ui::Sprite& spinner = scene.Sprite(panel, "Spinner", {600, 310, 80, 80}, "chip5",
                                       ui::colors::White, kLoadingDepth + 1);
    spinner.gameObject().AddComponent<Rotate>();
    auto& bar = scene.Object("Slider", &panel).AddComponent<ui::ProgressBar>();
    bar.rect = {340, 440, 600, 22};
    bar.depth = kLoadingDepth + 1;
    loading._slider = MakeHandle(bar);
    loading._per =
        MakeHandle(scene.Label(panel, "Per", {340, 470, 600, 28}, lang::Text("0%"), 22, kLoadingDepth + 1));
    panel.SetActive(false);
    // Has its own switch besides the panel's: after the panel is shown, this line stays hidden
    // until it is activated itself.
    loading._status = MakeHandle(scene.Label(panel, "Status", {240, 520, 800, 28}, {}, 20, kLoadingDepth + 1, kGold));
    loading._status->gameObject().SetActive(false);
    system._loading = MakeHandle(loading);
}

// Builds the options window. The two sound rows differ only in data, so a small table describes
// them and one loop creates their widgets. The rest is placed by hand below them.
void BuildOption(SceneBuilder& scene, KobalSystem& system) {
    constexpr int d = kOptionDepth;
    auto& option = scene.Panel<Option>("Option", d, {400, 80, 480, 560}, lang::Tr("OPTIONS"));
    GameObject& panel = option.gameObject();
    auto handle = MakeHandle(option);

    // Each sound: its switch, then its level stepped down or up, with a bar of how loud.
    struct Row {
        const char* name;
        lang::Text caption;
        float y;
        // These pointers lead to the handle fields of the Option component itself. The loop writes
        // each new widget's handle through them, so the component must already exist.
        engine::Handle<ui::Button>* button;
        engine::Handle<ui::Label>* state;
        engine::Handle<ui::Label>* level;
        engine::Handle<ui::ProgressBar>* bar;
        // Member functions are kept in the table and joined to the panel's handle in the loop, so
        // each row's buttons call its own handlers.
        void (Option::*toggle)();
        void (Option::*down)();
        void (Option::*up)();
    };
    const Row rows[] = {
        {"BGM", lang::Tr("MUSIC"), 170, &option.buttonBgm, &option.labelBgm, &option.labelBgmLevel, &option.barBgm, &Option::OnClickBGM,
         &Option::OnClickBgmDown, &Option::OnClickBgmUp},
        {"Sound", lang::Tr("SOUND"), 250, &option.buttonSound, &option.labelSound, &option.labelSoundLevel, &option.barSound, &Option::OnClickSound,
         &Option::OnClickSoundDown, &Option::OnClickSoundUp},
    };
    for (const Row& row : rows) {
        const std::string name = row.name;
        // The music row's caption object is called Music, though its other objects use the BGM
        // name.
        scene.Label(panel, name == "BGM" ? "Music" : name, {424, row.y, 130, 60}, row.caption, 26, d + 2,
                    ui::colors::White, ui::Align::Left);
        // The button gets no caption of its own. A child label carries ON, and its separate handle
        // lets the text change without touching the button.
        ui::Button& toggle = scene.Button(panel, "Btn" + name, {556, row.y, 104, 60}, "toggle", {}, 0, d + 2);
        *row.button = MakeHandle(toggle);
        *row.state = MakeHandle(scene.Label(toggle.gameObject(), "State", toggle.rect, lang::Tr("ON"), 26, d + 3));
        toggle.onClick.push_back(ui::Call(handle, row.toggle));
        ui::Button& down = scene.Button(panel, "Btn" + name + "Down", {672, row.y + 6, 44, 44}, "button", lang::Text("\u2212"), 26, d + 2);
        down.onClick.push_back(ui::Call(handle, row.down));
        *row.level = MakeHandle(scene.Label(panel, name + "Level", {716, row.y, 76, 50}, lang::Text("100%"), 22, d + 2));
        ui::Button& up = scene.Button(panel, "Btn" + name + "Up", {792, row.y + 6, 44, 44}, "button", lang::Text("+"), 26, d + 2);
        up.onClick.push_back(ui::Call(handle, row.up));
        auto& bar = scene.Object(name + "Bar", &panel).AddComponent<ui::ProgressBar>();
        // Spans from the left edge of the minus button at 672 to the right edge of the plus
        // button, 792 + 44 = 836, and sits 4 units below both.
        bar.rect = {672, row.y + 54, 164, 6};
        bar.depth = d + 2;
        // Full, to agree with the 100% the level label starts with.
        bar.value = 1;
        *row.bar = MakeHandle(bar);
    }

    // The language, named in itself; each tap the next, at once.
    scene.Label(panel, "LanguageCaption", {424, 322, 130, 56}, lang::Tr("LANGUAGE"), 22, d + 2, ui::colors::White,
                ui::Align::Left);
    ui::Button& language = scene.Button(panel, "BtnLanguage", {556, 326, 280, 48}, "button", {}, 0, d + 2);
    // Starts without text. Option gets the handle, so the language's name can be filled in later.
    option.labelLanguage = MakeHandle(scene.Label(language.gameObject(), "Name", language.rect, {}, 22, d + 3));
    language.onClick.push_back(ui::Call(handle, &Option::OnClickLanguage));

    // The quick round: the dice land at once and the table takes bets again soon after.
    scene.Label(panel, "QuickRoundCaption", {424, 382, 130, 56}, lang::Tr("QUICK ROUND"), 22, d + 2, ui::colors::White,
                ui::Align::Left);
    ui::Button& quick = scene.Button(panel, "BtnQuickRound", {556, 386, 104, 48}, "toggle", {}, 0, d + 2);
    option.buttonQuickRound = MakeHandle(quick);
    option.labelQuickRound = MakeHandle(scene.Label(quick.gameObject(), "State", quick.rect, lang::Tr("OFF"), 26, d + 3));
    quick.onClick.push_back(ui::Call(handle, &Option::OnClickQuickRound));

    ui::Button& recovery =
        scene.Button(panel, "BtnRecoveryCode", {420, 444, 440, 56}, "button", {}, 0, d + 2);
    option.labelRecoveryCode = MakeHandle(scene.Label(recovery.gameObject(), "Code", recovery.rect,
                                                      lang::Tr(Option::kRecoveryCaption), Option::kCaptionSize, d + 3));
    recovery.onClick.push_back(ui::Call(handle, &Option::OnClickRecoveryCode));

    option.labelVersion = MakeHandle(
        scene.Label(panel, "Version", {400, 596, 480, 30}, {}, 18, d + 2, ui::colors::Gray));
    ui::Button& newCode =
        scene.Button(panel, "BtnNewCode", {430, 512, 200, 60}, "button", lang::Tr("NEW CODE"), 26, d + 2);
    newCode.onClick.push_back(ui::Call(handle, &Option::OnClickNewCode));
    ui::Button& back =
        scene.Button(panel, "BtnBack", {650, 512, 200, 60}, "button", lang::Tr("CLOSE"), 26, d + 2);
    back.onClick.push_back(ui::Call(handle, &Option::OnClickBack));
    // The window is hidden only after its content is built, and the handle stored next still
    // reaches it while it is inactive.
    panel.SetActive(false);
    system._option = handle;
}

void BuildPopup(SceneBuilder& scene, KobalSystem& system) {
    constexpr int d = kPopupDepth;
    // The window covers x 390 to 890. The two buttons, each 190 wide, stand 40 units from its
    // sides and from each other.
    auto& popup = scene.Panel<Popup>("Popup", d, {390, 210, 500, 300}, lang::Tr("QUIT"));
    GameObject& panel = popup.gameObject();
    auto handle = MakeHandle(popup);
    scene.Label(panel, "Text", {390, 290, 500, 60}, lang::Tr("Do you want to leave the table?"), 26, d + 2);
    ui::Button& ok = scene.Button(panel, "BtnOK", {430, 400, 190, 70}, "button", lang::Tr("OK"), 28, d + 2);
    // Both buttons report to the Popup component, not to the controller, which only gets a handle
    // to the window.
    ok.onClick.push_back(ui::Call(handle, &Popup::OnClickOK));
    ui::Button& cancel =
        scene.Button(panel, "BtnCancel", {660, 400, 190, 70}, "button", lang::Tr("CANCEL"), 28, d + 2);
    cancel.onClick.push_back(ui::Call(handle, &Popup::OnClickBack));
    panel.SetActive(false);
    system._popup = handle;
}

// Where QUIT goes where the program cannot end (a page): the table left, and the way back.
void BuildLeft(SceneBuilder& scene, KobalSystem& system) {
    constexpr int d = kLeftDepth;
    GameObject& screen = scene.Object("Left");
    // Covers the table completely, so while this screen is shown its button is the way on.
    SceneBuilder::BlockerOn(screen, kDarkFelt, d);
    scene.Label(screen, "Title", {0, 220, ui::kDesignWidth, 80}, "[b]" + lang::Tr("SIC BO"), 64, d + 1, kGold);
    scene.Label(screen, "Text", {0, 310, ui::kDesignWidth, 60}, lang::Tr("You left the table."), 30, d + 1);
    ui::Button& back =
        scene.Button(screen, "BtnBack", {440, 420, 400, 90}, "button", lang::Tr("BACK TO THE TABLE"), 30, d + 1);
    // Goes straight to the controller, because this screen has no component of its own.
    back.onClick.push_back(ui::Call(MakeHandle(system), &KobalSystem::ReturnToTable));
    screen.SetActive(false);
    system._left = MakeHandle(screen);
}

// The buttons the keys press that the controller does not hold, and the ring of focus.
void BindKeyboard(SceneBuilder& scene, GameObject& table, KeyboardPlay& keyboard, ui::Button& help,
                  HelpPanel& helpPanel) {
    // Finds a button under the table by name. An unknown name, or an object without a Button,
    // gives an empty handle instead of an error, so a mismatch shows only as a key that does
    // nothing. The buttons must exist by now, hence the call after the panels are built.
    auto button = [&table](const char* name) {
        GameObject* object = table.Find(name);
        return MakeHandle(object != nullptr ? object->GetComponent<ui::Button>() : nullptr);
    };
    keyboard._btnRecord = button("BtnWinRate");
    keyboard._btnShop = button("BtnShop");
    keyboard._btnRanking = button("BtnLeaderboard");
    keyboard._btnOption = button("BtnOption");
    keyboard._btnHelp = MakeHandle(help);
    // Copies a handle the help panel already holds, so that panel has to be complete first.
    keyboard._btnHelpClose = helpPanel._btnClose;
    GameObject& focus = scene.Object("Focus", &table);
    // Three strokes are made without a place and hidden. At kTableDepth + 5 they lie over a spot's
    // texts, which reach +2.
    for (int stroke = 0; stroke < 3; ++stroke) {
        ui::Sprite& ring = scene.Sprite(focus, "Ring" + std::to_string(stroke), {}, "spot", {0.4f, 0.85f, 1, 1},
                                        kTableDepth + 5);
        ring.gameObject().SetActive(false);
        keyboard._focus.push_back(MakeHandle(ring));
    }
}

}  // namespace

// Assembles the scene from the controller outwards. Handles are copied when they are assigned, so
// a field must be filled before another object reads it. The session is used by reference and must
// outlive the scene.
void BuildTableScene(engine::Engine& engine, KobalLocalDB& session) {
    SceneBuilder scene(engine);

    GameObject& controller = scene.Object("KobalSystem");
    KobalSystem& system = controller.AddComponent<KobalSystem>(session);

    GameObject& music = scene.Object("BGM", &controller);
    auto& bgm = music.AddComponent<engine::AudioSource>();
    bgm.clip = "bgm";
    bgm.loop = true;
    system.audioSourceBGM = MakeHandle(bgm);

    auto& chipSound = scene.Object("ChipSound", &controller).AddComponent<ui::SoundPlayer>();
    chipSound.clip = "chip";
    system._chipSound = MakeHandle(chipSound);
    // One word names the object, selects the clip and chooses the field: "win" goes to _soundWin,
    // and anything else would go to _soundLose.
    for (const char* outcome : {"win", "lose"}) {
        auto& sound = scene.Object(std::string("Sound_") + outcome, &controller).AddComponent<ui::SoundPlayer>();
        sound.clip = outcome;
        (std::string_view(outcome) == "win" ? system._soundWin : system._soundLose) = MakeHandle(sound);
    }

    GameObject& table = scene.Object("Table");
    SceneBuilder::SpriteOn(table, {0, 0, ui::kDesignWidth, ui::kDesignHeight}, "felt", kFelt,
                           kFeltDepth);
    BuildMoney(scene, table, system);
    // The board must come before the loop below, which walks its tap areas and puts the check for
    // a short balance ahead of the OnClickSlot that BuildSpot added.
    DiceSlotItemList& board = BuildBoard(scene, table);
    system._ListDiceSlotItem = MakeHandle(board);
    // Before the spot or the chip sees the tap: one the balance cannot cover says why.
    for (ui::TapArea* area : board.gameObject().GetComponentsInChildren<ui::TapArea>(true))
        area->onClick.insert(area->onClick.begin(), ui::Call(MakeHandle(system), &KobalSystem::SayIfShortOfTheChip));
    BuildDice(scene, table, system);
    BuildHistory(scene, table, system);
    BuildChips(scene, table, system);
    ui::Button& roll = BuildButtons(scene, table, system);
    auto& keyboard = scene.Object("Keyboard", &controller).AddComponent<KeyboardPlay>();
    keyboard._table = MakeHandle(system);
    keyboard._btnRoll = MakeHandle(roll);
    BuildShop(scene, table, system);
    system._ranking = MakeHandle(BuildLeaderboardPanel(scene, table).gameObject());
    // An output parameter: BuildStatsPanel stores the button it makes here. The FAIR and HELP
    // buttons come back the same way.
    ui::Button* statsButton = nullptr;
    StatsPanel& stats = BuildStatsPanel(scene, table, statsButton);
    keyboard._btnStats = MakeHandle(statsButton);
    // Copies the handle set when the board was built. Placed before that step, it would leave the
    // panel without a board.
    stats._board = system._ListDiceSlotItem;
    system._stats = MakeHandle(stats.gameObject());
    ui::Button* fairButton = nullptr;
    BuildFairPanel(scene, table, system, fairButton);
    keyboard._btnFair = MakeHandle(fairButton);
    ui::Button* helpButton = nullptr;
    HelpPanel& help = BuildHelpPanel(scene, table, helpButton);
    system._help = MakeHandle(help.gameObject());
    help._board = system._ListDiceSlotItem;
    help._table = MakeHandle(system);
    // The help button is dereferenced here without a test, so BuildHelpPanel must have set it. The
    // shop and ranking buttons are looked up inside, so their panels come earlier too.
    BindKeyboard(scene, table, keyboard, *helpButton, help);
    // The figures keep a round once its answer is in, so a game closed during the roll keeps it.
    system.onRoundAnswered = [panel = MakeHandle(stats)](const table::PlayedRound& answer,
                                                         const std::vector<std::int64_t>& stakes) {
        // The handle is resolved when the answer arrives. If the panel is gone by then, the round
        // is simply not counted.
        if (StatsPanel* target = panel.get()) target->OnRoundSettled(answer, stakes);
    };

    GameObject& blocker = scene.Object("ColliderTop");
    system._colliderTop =
        MakeHandle(SceneBuilder::BlockerOn(blocker, kRoundDim, kBlockerDepth));
    // Starts off, so the table is neither dimmed nor blocked until the controller activates it.
    blocker.SetActive(false);

    // The platform's managers: the game server, games services and rewarded videos.
    scene.Object("NetworkManager").AddComponent<NetworkManager>();
    // These two components are kept as references because BindServices needs handles to them. The
    // network manager is created without one.
    auto& play = scene.Object("GooglePlay").AddComponent<GooglePlay>();
    auto& ads = scene.Object("RewardedAds").AddComponent<RewardedAds>();

    // The loading, option and popup builders set fields on the controller, two of which are passed
    // to BindServices below, so they cannot move after it.
    BuildLoading(scene, system);
    BuildOption(scene, system);
    BuildPopup(scene, system);
    BuildMessage(scene, system);
    BuildLeft(scene, system);
    VideoOverlay& video = BuildVideoOverlay(scene);
    system._video = video._screen;
    // Lets the controller close the video without knowing the overlay's type. The call does
    // nothing once the overlay no longer exists.
    system.closeVideo = [overlay = MakeHandle(video)] {
        if (VideoOverlay* target = overlay.get()) target->OnClickClose();
    };
    // Comes last because the handles are read from the controller's fields at this moment; earlier
    // they could still be empty. The braces fill a structure by position, so their order must
    // match its fields.
    BindServices(system, session,
                 {system.audioSourceBGM, system._option, system._popup, system.shop,
                  MakeHandle(play), MakeHandle(ads)});
}

// Uses the shared local database. The pointer is dereferenced at once, so the instance must exist
// by the time of this call.
void RegisterTableScene(engine::Engine& engine) { RegisterTableScene(engine, *KobalLocalDB::Instance()); }

void RegisterTableScene(engine::Engine& engine, KobalLocalDB& session) {
    // Only registers the builder; nothing is created until the engine runs it. The session is
    // captured by reference and must live as long as the scene can be loaded, while the engine is
    // taken from the argument of each call.
    engine.RegisterScene(kTableScene, [&session](engine::Engine& target) { BuildTableScene(target, session); });
}
