// One bet spot of the board: the tap that places a chip of the selected kind, the chip
// stack, the win mark after a round and, on request, the spot's win rate.
//
// The spot keeps its stake as a number; the chip label only shows it, each character "1"
// to "5" one chip of 1,000 to 10,000,000, largest chips first, with as few as possible.
// A tap asks the wallet the board was handed whether the selected chip is covered, and
// tells the board's listener of the chip, which pays it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Object.h"
#include "lang/Text.h"
#include "rules/BetType.h"

namespace ui {
class Label;
class Sprite;
}  // namespace ui

class ChipWallet;

class DiceSlotItem : public engine::Component {
public:
    // Told of a chip this spot took: its bet type and its value.
    using ChipPlaced = std::function<void(std::int64_t betType, std::int64_t betMoney)>;

    DiceSlotItem();

    std::int32_t _multiple = 0;  // payout, to one, from the server; 0 to the 32-bit top
    rules::eGameType _gameType = rules::big;
    std::string _numberText;
    engine::Handle<ui::Label> _chipFont;
    engine::Handle<ui::Sprite> _winMark;  // also the tinted ground of the win rate
    engine::Handle<ui::Label> _winRate;
    engine::Handle<ui::Label> _chipFontWinRate;
    engine::Handle<ui::Label> _paid;  // what the spot paid, from its marking to its reset
    engine::Handle<ui::Label> _others;  // at a shared table, what the other players stake on it
    std::int64_t _totalBet = 0;  // the stake
    std::int64_t _prvTotalBet = 0;  // the stake at the last reset
    std::int32_t _totalWinBet = 0;
    std::int32_t _totalWinRate = 0;  // percent

    // What the board hands every spot: the money taps play with, and who pays a chip.
    void Bind(const ChipWallet* wallet, ChipPlaced placed);

    void OnClickSlot();
    // Adds the chips a text of chip characters names to the stake; an empty text empties it.
    void SetBet(std::string_view bet);
    // Shows the stake as chips.
    void UpdateBetText();
    // Writes an amount as chips on the label; the stake stays as it is.
    void UpdateChipFont(std::int64_t value);
    // The stake becomes this amount (a rebet, an undo, a double).
    void Rebet(std::int64_t totalBet);
    [[nodiscard]] std::int64_t Stake() const { return _totalBet; }
    // The stake grows by a chip, and the listener pays it.
    void UpdateBet(std::int64_t betValue);
    void ClearBet();
    // Marks the spot a winner or not; its chips clear `clearAfter` seconds later.
    void WinEvent(bool isWin, double clearAfter = kResetDelay);
    // Shows what the spot paid in the round just marked, until its chips clear.
    void ShowPaid(const lang::Text& text);
    // Shows what the other players at a shared table stake on the spot; an empty text hides it.
    void ShowOthers(const lang::Text& text);
    void ResetBet();
    void UpdateWinRate(std::int32_t totalGameCount, std::int32_t winCount);
    void ActiveWinRate(bool isActive);

    static constexpr double kResetDelay = 3.0;  // seconds from the win marking to the clear

protected:
    void Start() override;

private:
    const ChipWallet* wallet_ = nullptr;
    ChipPlaced placed_;
};
