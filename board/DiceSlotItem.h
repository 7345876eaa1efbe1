// One bet spot of the board: the tap that places a chip of the selected kind, the chip
// stack, the win mark after a round and, on request, the spot's win rate.
//
// The chip label is the spot's record of its stake: each character "1" to "5" is one chip
// of 1,000 to 10,000,000, and the label is always rewritten largest chips first, with as
// few chips as possible.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Object.h"
#include "table/Constants.h"

namespace ui {
class Label;
class Sprite;
}  // namespace ui

class DiceSlotItem : public engine::Component {
public:
    DiceSlotItem();

    std::int32_t _multiple = 0;  // payout, to one, from the server; 0 to the 32-bit top
    Constants::eGameType _gameType = Constants::big;
    std::string _numberText;
    engine::Handle<ui::Label> _chipFont;
    engine::Handle<ui::Sprite> _winMark;  // also the tinted ground of the win rate
    engine::Handle<ui::Label> _winRate;
    engine::Handle<ui::Label> _chipFontWinRate;
    std::int64_t _totalBet = 0;  // the stake as last read from the chip label
    std::int64_t _prvTotalBet = 0;
    std::int32_t _totalWin = 0;
    std::int32_t _totalWinBet = 0;
    std::int32_t _totalWinRate = 0;  // percent

    void OnClickSlot();
    void SetBet(std::string_view bet);
    void UpdateBetText();
    void UpdateChipFont(std::int64_t value);
    void Rebet(std::int64_t totalBet) { UpdateChipFont(totalBet); }
    // The stake the chip label reads as.
    [[nodiscard]] std::int64_t Stake() const;
    void UpdateBet(std::int64_t betValue);
    void ClearBet();
    void WinEvent(bool isWin);
    void ResetBet();
    void UpdateWinRate(std::int32_t totalGameCount, std::int32_t winCount);
    void ActiveWinRate(bool isActive);

    static constexpr double kResetDelay = 3.0;  // seconds from the win marking to the clear

protected:
    void Start() override;
};
