#include "board/ChipSelecter.h"

#include <cstdint>

#include "engine/GameObject.h"
#include "board/ChipWallet.h"
#include "ui/Button.h"
#include "ui/Sprite.h"

namespace {

std::int64_t ChipValue(std::int32_t kind) {
    static constexpr std::int64_t kValues[] = {1000, 10000, 100000, 1000000, 10000000};
    return kind >= 1 && kind <= 5 ? kValues[kind - 1] : 0;
}

}  // namespace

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
    if (balance >= 100'000'000) {
        wallet_->SelectChip(5);
    } else if (balance >= 10'000'000) {
        wallet_->SelectChip(4);
    } else if (balance >= 1'000'000) {
        wallet_->SelectChip(3);
    } else if (balance >= 100'000) {
        wallet_->SelectChip(2);
    } else if (balance >= 1'000) {
        wallet_->SelectChip(1);
    }
}

void ChipSelecter::UpdateData() {
    if (wallet_ == nullptr) return;
    for (std::size_t i = chipButton.size(); i-- > 0;) {
        auto kind = static_cast<std::int32_t>(i + 1);
        ui::Button* button = chipButton[i].get();
        if (wallet_->CanBet(ChipValue(kind))) {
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
    const std::size_t index = kind >= 1 ? static_cast<std::size_t>(kind - 1) : chipButton.size();
    if (wallet_ == nullptr || !wallet_->CanBet(ChipValue(kind))) return;
    ShowOutline(index, true);
    wallet_->SelectChip(kind);
}
