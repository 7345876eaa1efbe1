// The row of chip buttons: the player picks the chip kind that the next taps on spots
// place. The buttons follow the balance: a chip the balance cannot cover is disabled, and
// a selection it no longer covers steps down to a smaller chip. The selection itself is
// the wallet's, which the table hands the selector.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

namespace ui {
class Button;
class Sprite;
}  // namespace ui

class ChipWallet;

class ChipSelecter : public engine::Component {
public:
    void Bind(ChipWallet* wallet) { wallet_ = wallet; }

    std::vector<engine::Handle<ui::Button>> chipButton;    // position i holds kind i + 1
    std::vector<engine::Handle<ui::Sprite>> chipOutLines;  // the selection outline of each

    void Init();
    // Enables the chips the balance covers, from the largest down, stepping the selection
    // down past each one it does not.
    void UpdateData();
    // Picks a chip by the balance, only while none is selected.
    void AutoSelecter();
    void OnClickChip(const ui::Button* chip);
    // The same for the chip of a kind, 1 to 5.
    void OnClickChip(std::int32_t kind);
    void ClearOutLine();

private:
    ChipWallet* wallet_ = nullptr;

    void ShowOutline(std::size_t index, bool shown);
};
