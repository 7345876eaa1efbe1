/*
 * Runs the betting board as one list of spots whose position stands for the bet type. Awake builds
 * that list and the caption list, and the other member functions that touch spots walk them, so
 * they do nothing useful before it has run. Rolls go through Result into per-type counts, which
 * GetWinRate gathers and UpdateGameRecored hands to the spots as rates. Handles are tested before
 * use, so a spot that is gone is skipped or reported as 0 without moving the others.
 */
#include "board/DiceSlotItemList.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

#include "board/DiceRoll.h"
#include "board/DiceSlotItem.h"
#include "board/GameTypeName.h"
#include "engine/Log.h"
#include "rules/WinningRule.h"
#include "rules/BetType.h"
#include "ui/Label.h"

namespace {

// The spots keep multipliers and counts in 32 bits; what the server sends in 64 is held at
// the ends of that range rather than wrapped, and none of them is below zero.
std::int32_t NonNegativeInt32(std::int64_t value) {
    constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
    // For example, -5 becomes 0 and 3,000,000,000 becomes 2,147,483,647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, kHighest));
}

}  // namespace

void DiceSlotItemList::Result(std::vector<std::int64_t>& dice, std::vector<std::int64_t>& result) {
    // This test has to come first: it guarantees the three reads below exist and that the faces
    // fit an int.
    if (!IsDiceRoll(dice)) return;
    const auto wins = rules::WinningCounts(
        {static_cast<int>(dice[0]), static_cast<int>(dice[1]), static_cast<int>(dice[2])});
    // A single face counts once here however many dice show it.
    for (std::size_t type = 0; type < wins.size() && type < result.size(); ++type) {
        // The loop stops at the shorter list, so a result with fewer entries is filled as far as
        // it goes and never overrun.
        if (wins[type] > 0) ++result[type];
    }
    // Only the three dice are sorted; anything the server appends to a roll stays put.
    if (dice[0] != dice[1] && dice[0] != dice[2] && dice[1] != dice[2]) {
        // Changes the caller's roll, after the wins were counted: 5, 2, 3 becomes 2, 3, 5, while
        // 4, 2, 4 keeps its order.
        std::sort(dice.begin(), dice.begin() + 3);
    }
}

void DiceSlotItemList::Awake() {
    std::vector<DiceSlotItem*> spots = gameObject().GetComponentsInChildren<DiceSlotItem>();
    // A stable sort keeps spots of the same type in the order they were found, so their positions
    // do not depend on the sort.
    std::stable_sort(spots.begin(), spots.end(), [](const DiceSlotItem* a, const DiceSlotItem* b) {
        return a->_gameType < b->_gameType;
    });
    // Sorting has put equal types side by side, so comparing neighbours finds every duplicate. A
    // duplicate is logged but kept, and it shifts what follows: types 0, 1, 1, 2 leave type 2 at
    // position 3, where it receives the entries meant for type 3.
    for (std::size_t i = 1; i < spots.size(); ++i) {
        const DiceSlotItem& first = *spots[i - 1];
        const DiceSlotItem& second = *spots[i];
        if (first._gameType != second._gameType) continue;
        engine::Log::Warning(std::string(GameTypeName(first._gameType)) + " : " +
                             std::string(GameTypeName(second._gameType)) + " = " + "False" +
                             "False" + "  ///   " + first.gameObject().name() + " , " +
                             second.gameObject().name());
    }

    // Both lists are rebuilt from nothing, so running this again does not enter a spot or caption
    // twice.
    _listDiceSlotItem.clear();
    _listGoTitle.clear();
    for (DiceSlotItem* spot : spots) {
        _listDiceSlotItem.push_back(engine::MakeHandle(spot));
        for (const char* name : {"Title", "Label", "Detail", "BetScale"}) {
            engine::GameObject* child = spot->gameObject().Find(name);
            // Accepts a direct child that is showing now. A caption hidden at this moment stays
            // out of the list, so ActiveWinRate will not switch it on later.
            if (child != nullptr && child->parent() == &spot->gameObject() &&
                child->activeInHierarchy()) {
                _listGoTitle.push_back(engine::MakeHandle(child));
            }
        }
    }
}

void DiceSlotItemList::UpdateGenealogy(const std::vector<std::int64_t>& gameGenealogy) {
    // With a shorter list, the spots past its end keep their former multiplier and caption.
    std::size_t count = std::min(gameGenealogy.size(), _listDiceSlotItem.size());
    for (std::size_t i = 0; i < count; ++i) {
        DiceSlotItem* spot = _listDiceSlotItem[i].get();
        if (spot == nullptr) continue;
        spot->_multiple = NonNegativeInt32(gameGenealogy[i]);
        engine::GameObject* caption = spot->gameObject().Find("BetScale");
        if (ui::Label* odds = caption != nullptr ? caption->GetComponent<ui::Label>() : nullptr) {
            odds->SetText(std::to_string(spot->_multiple) + ":1");
        }
    }
}

std::vector<std::int64_t> DiceSlotItemList::GetWinRate(GameRecord& gameRecord) {
    // One counter per bet type, all starting at 0; Result would silently leave out types beyond
    // the end of this list.
    std::vector<std::int64_t> wins(rules::Max, 0);
    // The rolls are taken by reference, so the sorting done in Result reaches the caller's record.
    for (std::vector<std::int64_t>& roll : gameRecord) Result(roll, wins);
    return wins;
}

void DiceSlotItemList::UpdateGameRecored(GameRecord& gameRecored) {
    std::vector<std::int64_t> wins = GetWinRate(gameRecored);
    std::int32_t games = NonNegativeInt32(static_cast<std::int64_t>(gameRecored.size()));
    std::size_t count = std::min(wins.size(), _listDiceSlotItem.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (DiceSlotItem* spot = _listDiceSlotItem[i].get()) {
            spot->UpdateWinRate(games, NonNegativeInt32(wins[i]));
        }
    }
}

void DiceSlotItemList::Bind(const ChipWallet* wallet, const DiceSlotItem::ChipPlaced& placed) {
    for (auto& spot : _listDiceSlotItem) {
        if (spot) spot->Bind(wallet, placed);
    }
}

void DiceSlotItemList::ResetItems() {
    for (auto& spot : _listDiceSlotItem) {
        if (spot) spot->ResetBet();
    }
}

void DiceSlotItemList::SetWinEvent(std::span<const std::int64_t> winningBetTypes, double clearAfter) {
    // A set makes repeated winners harmless and lookup quick; a type that matches no position
    // marks nothing.
    std::set<std::int64_t> winners(winningBetTypes.begin(), winningBetTypes.end());
    for (std::size_t i = 0; i < _listDiceSlotItem.size(); ++i) {
        if (DiceSlotItem* spot = _listDiceSlotItem[i].get()) {
            // Losers are called as well, because WinEvent also hides an old mark and schedules the
            // clearing of the chips.
            spot->WinEvent(winners.contains(static_cast<std::int64_t>(i)), clearAfter);
        }
    }
}

void DiceSlotItemList::ShowPaid(std::int64_t betType, const lang::Text& text) {
    // The sign is tested before the value is turned into an unsigned index.
    if (betType < 0 || static_cast<std::size_t>(betType) >= _listDiceSlotItem.size()) return;
    if (DiceSlotItem* spot = _listDiceSlotItem[static_cast<std::size_t>(betType)].get()) spot->ShowPaid(text);
}

void DiceSlotItemList::Rebet(const std::vector<std::int64_t>& betHistory) {
    // Spots beyond the end of a shorter history keep their stake. The chip listener is not called
    // for the amounts set here.
    std::size_t count = std::min(betHistory.size(), _listDiceSlotItem.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (DiceSlotItem* spot = _listDiceSlotItem[i].get()) spot->Rebet(betHistory[i]);
    }
}

std::vector<std::int64_t> DiceSlotItemList::Stakes() const {
    std::vector<std::int64_t> stakes;
    stakes.reserve(_listDiceSlotItem.size());
    // A missing spot still takes an entry of 0, so the positions stay aligned and the list can be
    // passed back to Rebet.
    for (const auto& spot : _listDiceSlotItem) stakes.push_back(spot ? spot->Stake() : 0);
    return stakes;
}

void DiceSlotItemList::ActiveWinRate(bool isActive) {
    for (auto& spot : _listDiceSlotItem) {
        if (spot) spot->ActiveWinRate(isActive);
    }
    // Captions go the opposite way to the rates: showing the rates hides them, and hiding the
    // rates brings them back.
    for (auto& caption : _listGoTitle) {
        if (caption) caption->SetActive(!isActive);
    }
}

std::vector<std::int64_t> DiceSlotItemList::Multipliers() const {
    std::vector<std::int64_t> multipliers;
    multipliers.reserve(_listDiceSlotItem.size());
    for (const auto& spot : _listDiceSlotItem) multipliers.push_back(spot ? spot->_multiple : 0);
    return multipliers;
}
