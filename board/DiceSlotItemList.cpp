#include "board/DiceSlotItemList.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

#include "board/DiceRoll.h"
#include "board/DiceSlotItem.h"
#include "board/GameTypeName.h"
#include "engine/Log.h"
#include "table/Constants.h"
#include "ui/Label.h"

std::int32_t DiceSlotItemList::GetBetType_Domino(std::int64_t number_0, std::int64_t number_1) {
    std::int64_t offset = 0;
    switch (number_0) {
        case 1: offset = 15; break;
        case 2: offset = 19; break;
        case 3: offset = 22; break;
        case 4: offset = 24; break;
        case 5: offset = 25; break;
        default: return -1;
    }
    return static_cast<std::int32_t>(number_1 + offset);
}

namespace {

// The spots keep multipliers and counts in 32 bits; what the server sends in 64 is held at
// the ends of that range rather than wrapped, and none of them is below zero.
std::int32_t NonNegativeInt32(std::int64_t value) {
    constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, kHighest));
}

void Count(std::vector<std::int64_t>& result, std::int64_t betType) {
    if (betType >= 0 && betType < static_cast<std::int64_t>(result.size())) {
        ++result[static_cast<std::size_t>(betType)];
    }
}

}  // namespace

void DiceSlotItemList::Result(std::vector<std::int64_t>& dice, std::vector<std::int64_t>& result) {
    if (!IsDiceRoll(dice)) return;
    const std::int64_t d1 = dice[0], d2 = dice[1], d3 = dice[2];
    const std::int64_t sum = d1 + d2 + d3;

    if (sum >= 4 && sum <= 17) Count(result, GetBetType_TotalNumber(sum));

    if (d1 == d2 && d2 == d3) {
        Count(result, Constants::anyTriple);
        Count(result, GetBetType_Triple(d1));
        Count(result, GetBetType_Single(d1));
        return;
    }

    Count(result, sum < 11 ? Constants::small : Constants::big);
    Count(result, sum % 2 == 0 ? Constants::even : Constants::odd);

    auto countPair = [&](std::int64_t pair, std::int64_t other) {
        Count(result, GetBetType_Pair(pair));
        Count(result, GetBetType_Domino(std::min(pair, other), std::max(pair, other)));
        Count(result, GetBetType_Single(pair));
        Count(result, GetBetType_Single(other));
    };
    if (d1 == d2) return countPair(d1, d3);
    if (d1 == d3) return countPair(d1, d2);
    if (d2 == d3) return countPair(d2, d1);

    // Only the three dice are sorted; anything the server appends to a roll stays put.
    std::sort(dice.begin(), dice.begin() + 3);
    const std::int64_t a = dice[0], b = dice[1], c = dice[2];
    Count(result, GetBetType_Domino(a, b));
    Count(result, GetBetType_Domino(a, c));
    Count(result, GetBetType_Domino(b, c));
    Count(result, GetBetType_Single(a));
    Count(result, GetBetType_Single(b));
    Count(result, GetBetType_Single(c));
}

void DiceSlotItemList::Awake() {
    std::vector<DiceSlotItem*> spots = gameObject().GetComponentsInChildren<DiceSlotItem>();
    std::stable_sort(spots.begin(), spots.end(), [](const DiceSlotItem* a, const DiceSlotItem* b) {
        return a->_gameType < b->_gameType;
    });
    for (std::size_t i = 1; i < spots.size(); ++i) {
        const DiceSlotItem& first = *spots[i - 1];
        const DiceSlotItem& second = *spots[i];
        if (first._gameType != second._gameType) continue;
        engine::Log::Warning(std::string(GameTypeName(first._gameType)) + " : " +
                             std::string(GameTypeName(second._gameType)) + " = " + "False" +
                             "False" + "  ///   " + first.gameObject().name() + " , " +
                             second.gameObject().name());
    }

    _listDiceSlotItem.clear();
    _listGoTitle.clear();
    for (DiceSlotItem* spot : spots) {
        _listDiceSlotItem.push_back(engine::MakeHandle(spot));
        for (const char* name : {"Title", "Label", "Detail", "BetScale"}) {
            engine::GameObject* child = spot->gameObject().Find(name);
            if (child != nullptr && child->parent() == &spot->gameObject() &&
                child->activeInHierarchy()) {
                _listGoTitle.push_back(engine::MakeHandle(child));
            }
        }
    }
}

void DiceSlotItemList::UpdateGenealogy(const std::vector<std::int64_t>& gameGenealogy) {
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
    std::vector<std::int64_t> wins(Constants::Max, 0);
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

void DiceSlotItemList::SetWinEvent(std::span<const std::int64_t> winningBetTypes) {
    std::set<std::int64_t> winners(winningBetTypes.begin(), winningBetTypes.end());
    for (std::size_t i = 0; i < _listDiceSlotItem.size(); ++i) {
        if (DiceSlotItem* spot = _listDiceSlotItem[i].get()) {
            spot->WinEvent(winners.contains(static_cast<std::int64_t>(i)));
        }
    }
}

void DiceSlotItemList::Rebet(const std::vector<std::int64_t>& betHistory) {
    std::size_t count = std::min(betHistory.size(), _listDiceSlotItem.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (DiceSlotItem* spot = _listDiceSlotItem[i].get()) spot->Rebet(betHistory[i]);
    }
}

std::vector<std::int64_t> DiceSlotItemList::Stakes() const {
    std::vector<std::int64_t> stakes;
    stakes.reserve(_listDiceSlotItem.size());
    for (const auto& spot : _listDiceSlotItem) stakes.push_back(spot ? spot->Stake() : 0);
    return stakes;
}

void DiceSlotItemList::ActiveWinRate(bool isActive) {
    for (auto& spot : _listDiceSlotItem) {
        if (spot) spot->ActiveWinRate(isActive);
    }
    for (auto& caption : _listGoTitle) {
        if (caption) caption->SetActive(!isActive);
    }
}
