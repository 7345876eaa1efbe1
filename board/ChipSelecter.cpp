/*
 * Keeps the chip buttons, their outlines and the wallet's selection in step. Init hides the
 * outlines, lets AutoSelecter choose a chip when none is selected, and then has UpdateData draw
 * the result, so the choice must come before the drawing. Clicks go from button to kind to wallet.
 * No selection is stored here, and without a bound wallet nothing is selected.
 */
#include "board/ChipSelecter.h"

#include <cstdint>

#include "engine/GameObject.h"
#include "board/ChipWallet.h"
#include "rules/Chips.h"
#include "ui/Button.h"
#include "ui/Sprite.h"

void ChipSelecter::Init() {
    ClearOutLine();
    AutoSelecter();
    UpdateData();
}

void ChipSelecter::ShowOutline(std::size_t index, bool shown) {
    if (index >= chipOutLines.size()) return;
    if (ui::Sprite* outline = chipOutLines[index].get()) outline->gameObject().SetActive(shown);
}

void ChipSelecter::ClearOutLine() {
    for (std::size_t i = 0; i < chipOutLines.size(); ++i) ShowOutline(i, false);
}

void ChipSelecter::AutoSelecter() {
    if (wallet_ == nullptr || wallet_->SelectedChip() != 0) return;
    std::int64_t balance = wallet_->Balance();
    // The largest chip that is at most a tenth of the balance; the smallest one as soon as
    // the balance covers it.
    for (std::int32_t kind = rules::kChipKinds; kind >= 2; --kind) {
        if (balance >= 10 * rules::ChipValue(kind)) {
            wallet_->SelectChip(kind);
            return;
        }
    }
    if (balance >= rules::ChipValue(1)) wallet_->SelectChip(1);
}

void ChipSelecter::UpdateData() {
    if (wallet_ == nullptr) return;
    // Going from the largest chip down lets a selection stepped down to kind - 1 be judged by the
    // next pass, which outlines it or steps it down again. If even kind 1 is not covered, the
    // selection ends at 0, none.
    for (std::size_t i = chipButton.size(); i-- > 0;) {
        auto kind = static_cast<std::int32_t>(i + 1);
        ui::Button* button = chipButton[i].get();
        if (wallet_->CanBet(rules::ChipValue(kind))) {
            if (button != nullptr) {
                button->SetIsEnabled(true);
                button->SetLook(ui::ButtonLook::Normal);
            }
            ShowOutline(i, kind == wallet_->SelectedChip());
        } else {
            if (button != nullptr) {
                button->SetIsEnabled(false);
                button->SetLook(ui::ButtonLook::Disabled);
            }
            ShowOutline(i, false);
            if (kind == wallet_->SelectedChip()) wallet_->SelectChip(kind - 1);
        }
    }
}

void ChipSelecter::OnClickChip(const ui::Button* chip) {
    std::size_t index = 0;
    while (index < chipButton.size() && chipButton[index].get() != chip) ++index;
    OnClickChip(index < chipButton.size() ? static_cast<std::int32_t>(index + 1) : 0);
}

void ChipSelecter::OnClickChip(std::int32_t kind) {
    ClearOutLine();
    // A kind below 1 has no position, so it gets one past the last button.
    const std::size_t index = kind >= 1 ? static_cast<std::size_t>(kind - 1) : chipButton.size();
    if (wallet_ == nullptr || !wallet_->CanBet(rules::ChipValue(kind))) return;
    ShowOutline(index, true);
    wallet_->SelectChip(kind);
}
