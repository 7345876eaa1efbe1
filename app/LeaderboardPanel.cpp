/*
 * Fills and shows a ranking of players by balance, with the player's own place under it.
 * BuildLeaderboardPanel creates a fixed set of hidden rows once and stores handles to their parts;
 * Open then asks the installed LeaderboardSource for the entries and writes them into those rows.
 * GamesServicesLeaderboard is a source that reads them from the local games services. Open relies
 * on the source giving the entries highest first, since an entry's position serves as its rank.
 */
#include "app/LeaderboardPanel.h"

#include <limits>

#include "app/SceneBuilder.h"
#include "platform/Culture.h"
#include "platform/LocalGamesServices.h"
#include "services/GooglePlay.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Sprite.h"
#include "ui/TapArea.h"

namespace {

using namespace app_scene;
using engine::MakeHandle;

constexpr int kLeaderboardDepth = kOptionDepth + 50;  // over the shop and options, under the popup
constexpr Rect kWindow{340, 80, 600, 560};
constexpr float kRowTop = 200;
constexpr float kRowHeight = 38;

// A handle whose object is gone or was never set is skipped, here and in SetText, so Open can fill
// a panel that lacks some parts.
template <class T>
void SetShown(const engine::Handle<T>& handle, bool shown) {
    if (T* target = handle.get()) target->gameObject().SetActive(shown);
}

void SetText(const engine::Handle<ui::Label>& label, lang::Text text) {
    if (ui::Label* target = label.get()) target->SetText(std::move(text));
}

}  // namespace

std::vector<LeaderboardRow> GamesServicesLeaderboard::Entries(
    const std::string& leaderboard) const {
    std::vector<LeaderboardRow> rows;
    // Asks for as many entries as there are, not just the rows on show, because Open finds the
    // player's rank and the count of players from the full list.
    for (LeaderboardEntry& entry :
         games_.TopEntries(leaderboard, std::numeric_limits<std::size_t>::max())) {
        rows.push_back({std::move(entry.playerId), std::move(entry.name), entry.score});
    }
    return rows;
}

std::string GamesServicesLeaderboard::PlayerId() const {
    return games_.PlayerId();
}

void LeaderboardPanel::Open() {
    // Without a GooglePlay instance the panel keeps the name it already has.
    if (GooglePlay* play = GooglePlay::Instance()) leaderboard = play->leaderboard_money;
    LeaderboardSource* source = LeaderboardSource::Installed();
    std::vector<LeaderboardRow> entries;
    std::string self;
    if (source != nullptr) {
        entries = source->Entries(leaderboard);
        self = source->PlayerId();
    }
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        Row& row = _rows[i];
        engine::GameObject* object = row.object.get();
        if (object == nullptr) continue;
        // Rows are reused between openings, so those past the end are hidden each time: with 3
        // entries rows 0 to 2 show and the rest do not.
        object->SetActive(i < entries.size());
        if (i >= entries.size()) continue;
        const LeaderboardRow& entry = entries[i];
        SetText(row.rank, "[b]" + std::to_string(i + 1));
        SetText(row.name, entry.name);
        SetText(row.score, lang::Money(entry.score));
        // Set both ways on each opening, since the row may have held the player last time. An
        // empty id counts as no player, so it matches no entry.
        SetShown(row.highlight, !self.empty() && entry.playerId == self);
    }
    if (source == nullptr) {
        SetText(_message, lang::Tr(kUnavailable));
    } else {
        // The message lies at y 300, across the rows, so it must be emptied when there are entries
        // to list.
        SetText(_message, entries.empty() ? lang::Tr(kNoScores) : lang::Text());
    }
    // 0 means not found, as ranks start at 1. The search covers all the entries, so a player in
    // 12th place still learns the rank though the panel has 8 rows.
    std::size_t rank = 0;
    for (std::size_t i = 0; i < entries.size() && !self.empty(); ++i) {
        if (entries[i].playerId == self) {
            rank = i + 1;
            break;
        }
    }
    if (source == nullptr) {
        SetText(_own, "");
    } else if (rank == 0) {
        SetText(_own, lang::Tr(kNotRanked));
    } else {
        SetText(_own, lang::Tr("Your rank: [b]{rank}[/b] of {count}")
                              .With("rank", std::to_string(rank))
                              .With("count", std::to_string(entries.size())) +
                          "   " + lang::Money(entries[rank - 1].score));
    }
    // Shown last, once the rows and both labels hold the new contents.
    gameObject().SetActive(true);
}

void LeaderboardPanel::OnClickBack() {
    gameObject().SetActive(false);
}

LeaderboardPanel& BuildLeaderboardPanel(SceneBuilder& scene, GameObject& table) {
    constexpr int d = kLeaderboardDepth;
    auto& panel = scene.Panel<LeaderboardPanel>("Leaderboard", d, kWindow, lang::Tr("LEADERBOARD"));
    GameObject& object = panel.gameObject();
    auto handle = MakeHandle(panel);

    // A margin of 30 on both sides: left is 370 and width 540, so the score column runs from 710
    // to 910.
    const float left = kWindow.x + 30, width = kWindow.width - 60;
    scene.Label(object, "RankCaption", {left, 160, 60, 30}, lang::Tr("RANK"), 15, d + 2, kGold);
    scene.Label(object, "NameCaption", {left + 80, 160, 280, 30}, lang::Tr("PLAYER"), 15, d + 2, kGold,
                ui::Align::Left);
    scene.Label(object, "ScoreCaption", {left + 340, 160, width - 340, 30}, lang::Tr("BEST BALANCE"), 15, d + 2,
                kGold, ui::Align::Right);
    for (std::size_t i = 0; i < LeaderboardPanel::kRows; ++i) {
        // The first row is at y 200 and the last at 200 + 7 * 38 = 466; the 4 taken off the height
        // leaves a gap between rows.
        float y = kRowTop + kRowHeight * static_cast<float>(i);
        GameObject& line = scene.Object("Row" + std::to_string(i), &object);
        SceneBuilder::SpriteOn(line, {left - 6, y, width + 12, kRowHeight - 4}, "row",
                               {1, 1, 1, 0.06f}, d + 2);
        LeaderboardPanel::Row row;
        row.object = MakeHandle(line);
        ui::Sprite& highlight =
            scene.Sprite(line, "Self", {left - 6, y, width + 12, kRowHeight - 4}, "row",
                         {kGold.r, kGold.g, kGold.b, 0.3f}, d + 3);
        // Its depth lies between the row's background and its texts, so the tint does not cover
        // them; Open decides which row shows it.
        highlight.gameObject().SetActive(false);
        row.highlight = MakeHandle(highlight);
        row.rank = MakeHandle(
            scene.Label(line, "Rank", {left, y, 60, kRowHeight - 4}, {}, 20, d + 4, kGold));
        row.name = MakeHandle(scene.Label(line, "Name", {left + 80, y, 260, kRowHeight - 4}, {}, 20,
                                          d + 4, ui::colors::White, ui::Align::Left));
        row.score =
            MakeHandle(scene.Label(line, "Score", {left + 340, y, width - 340, kRowHeight - 4}, "",
                                   20, d + 4, ui::colors::White, ui::Align::Right));
        line.SetActive(false);
        panel._rows.push_back(row);
    }
    panel._message = MakeHandle(scene.Label(object, "Message", {kWindow.x, 300, kWindow.width, 40},
                                            "", 22, d + 2, ui::colors::Gray));
    // Below the last row: 200 + 38 * 8 + 8 = 512, ending at 546, clear of the CLOSE button at 560.
    panel._own = MakeHandle(scene.Label(
        object, "Own",
        {kWindow.x, kRowTop + kRowHeight * LeaderboardPanel::kRows + 8, kWindow.width, 34}, {}, 22,
        d + 2));
    ui::Button& back =
        scene.Button(object, "BtnBack", {540, 560, 200, 60}, "button", lang::Tr("CLOSE"), 26, d + 2);
    back.onClick.push_back(ui::Call(handle, &LeaderboardPanel::OnClickBack));
    object.SetActive(false);

    // At the right of the top bar.
    ui::Button& open = scene.Button(table, "BtnLeaderboard", {958, 8, 88, 40}, "button", lang::Tr("RANKING"),
                                    15, kTableDepth + 1);
    // This button belongs to the table, not to the panel, so it stays usable while the panel is
    // hidden.
    open.onClick.push_back(ui::Call(handle, &LeaderboardPanel::Open));
    return panel;
}
