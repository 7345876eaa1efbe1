// The betting board: the 52 bet spots in bet-type order, the operations that concern every
// spot at once (payouts, win marking, clearing and repeating bets, win rates), and the rule
// that says which bet types a roll of three dice wins.
//
// Every 52-entry list applied to the board puts entry i on the spot at position i, which
// carries bet type i when the scene has exactly one spot of each type.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "lang/Text.h"
#include "rules/BetType.h"

#include "board/DiceSlotItem.h"

class ChipWallet;

namespace ui {
class Label;
}

class DiceSlotItemList : public engine::Component {
public:
    using GameRecord = std::vector<std::vector<std::int64_t>>;

    std::vector<engine::Handle<DiceSlotItem>> _listDiceSlotItem;  // by bet type
    // The spots' captions and odds texts, hidden while the win rates show.
    std::vector<engine::Handle<engine::GameObject>> _listGoTitle;

    // Dice numbers to bet types. Arguments are not checked: a total from 4 to 17, a face
    // from 1 to 6, and for a domino the smaller face first.
    [[nodiscard]] static std::int32_t GetBetType_TotalNumber(std::int64_t number) {
        return rules::TotalOf(number);
    }
    [[nodiscard]] static std::int32_t GetBetType_Triple(std::int64_t number) {
        return rules::TripleOf(number);
    }
    [[nodiscard]] static std::int32_t GetBetType_Pair(std::int64_t number) {
        return rules::PairOf(number);
    }
    [[nodiscard]] static std::int32_t GetBetType_Single(std::int64_t number) {
        return rules::SingleOf(number);
    }
    // -1 when number_0 is not a face from 1 to 5.
    [[nodiscard]] static std::int32_t GetBetType_Domino(std::int64_t number_0,
                                                        std::int64_t number_1) {
        return rules::DominoOf(number_0, number_1);
    }

    // Adds 1 to result[t] for every bet type t that the roll wins. A roll whose three faces
    // differ is left sorted ascending. A roll of fewer than three dice, or with a face off
    // the die, counts nothing.
    static void Result(std::vector<std::int64_t>& dice, std::vector<std::int64_t>& result);

    // Stores each multiplier on its spot and writes it as the spot's odds caption; one below
    // 0 or past the 32-bit range is held at that end.
    void UpdateGenealogy(const std::vector<std::int64_t>& gameGenealogy);
    // Every spot's win rate over the whole record. Rolls of three different faces are
    // left sorted, as Result leaves them.
    void UpdateGameRecored(GameRecord& gameRecored);
    // How many rolls of the record each bet type won, entry i for type i.
    [[nodiscard]] std::vector<std::int64_t> GetWinRate(GameRecord& gameRecord);
    // Hands every spot the wallet its taps play with and who pays the chips they take.
    void Bind(const ChipWallet* wallet, const DiceSlotItem::ChipPlaced& placed);
    // Empties every spot; the chips' money is the table's to give back.
    void ResetItems();
    // Marks the spots of the bet types in the result list (entries with a bet_type);
    // every spot clears its chips three seconds later.
    template <class ResultList>
    requires requires(const ResultList& list) {
        { (*std::begin(list)).bet_type } -> std::convertible_to<std::int64_t>;
    }
    void SetWinEvent(const ResultList& resultList) {
        std::vector<std::int64_t> winners;
        for (const auto& item : resultList) winners.push_back(item.bet_type);
        SetWinEvent(std::span<const std::int64_t>(winners));
    }
    // Marks the winners; every spot clears its chips `clearAfter` seconds later.
    void SetWinEvent(std::span<const std::int64_t> winningBetTypes, double clearAfter = DiceSlotItem::kResetDelay);
    // Shows on the spot of a bet type what it paid; nothing for a type off the board.
    void ShowPaid(std::int64_t betType, const lang::Text& text);
    // Shows amount i as chips on spot i; the session's amounts are the controller's.
    void Rebet(const std::vector<std::int64_t>& betHistory);
    // The multipliers the spots were given, entry i for spot i (0 before any).
    [[nodiscard]] std::vector<std::int64_t> Multipliers() const;
    // The stake on each spot as its chips read, entry i for spot i.
    [[nodiscard]] std::vector<std::int64_t> Stakes() const;
    void ActiveWinRate(bool isActive);

protected:
    // Collects the shown spots on and below the board, in bet-type order, and their
    // shown captions.
    void Awake() override;
};
