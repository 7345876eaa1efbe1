// What the chip buttons and the bet spots ask of the player's money: the chip kind
// selected, whether the balance covers an amount, and the balance the automatic selection
// goes by. The table hands the board the session that answers; the board never reaches
// for it.
#pragma once

#include <cstdint>

class ChipWallet {
public:
    virtual ~ChipWallet() = default;

    [[nodiscard]] virtual std::int32_t SelectedChip() const = 0;  // 0 for none, 1 to 5
    virtual void SelectChip(std::int32_t kind) = 0;
    [[nodiscard]] virtual std::int64_t Balance() const = 0;
    [[nodiscard]] virtual bool CanBet(std::int64_t amount) const = 0;
};
