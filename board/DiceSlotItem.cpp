/*
 * Keeps a spot's stake as a number and redraws the chip label when it changes. A tap runs from
 * OnClickSlot to UpdateBet, which grows the stake, redraws the chips and then tells the listener
 * given to Bind; SetBet and Rebet change the stake without telling it. WinEvent schedules
 * ResetBet, which empties the spot after the round. The win marking and the win rate share one
 * sprite, so whichever ran last decides its colour and visibility.
 */
#include "board/DiceSlotItem.h"

#include <string>

#include "board/ChipWallet.h"
#include "engine/GameObject.h"
#include "rules/Chips.h"
#include "ui/Label.h"
#include "ui/Sprite.h"

DiceSlotItem::DiceSlotItem() = default;

void DiceSlotItem::Bind(const ChipWallet* wallet, ChipPlaced placed) {
    wallet_ = wallet;
    placed_ = std::move(placed);
}

void DiceSlotItem::Start() {
    ClearBet();
    if (ui::Label* rate = _winRate.get()) {
        rate->gameObject().SetActive(false);
        rate->SetText("0%");
    }
}

void DiceSlotItem::ClearBet() {
    _totalBet = 0;
    if (ui::Label* chips = _chipFont.get()) chips->SetText("");
}

void DiceSlotItem::OnClickSlot() {
    if (wallet_ == nullptr) return;
    const std::int32_t kind = wallet_->SelectedChip();
    const std::int64_t amount = rules::ChipValue(kind);
    // The wallet is asked here and not in UpdateBet, so a direct call to UpdateBet stakes the
    // amount unchecked.
    if (!wallet_->CanBet(amount)) return;
    UpdateBet(amount);
}

void DiceSlotItem::UpdateBet(std::int64_t betValue) {
    _totalBet += betValue;
    UpdateBetText();
    if (placed_) placed_(static_cast<std::int64_t>(_gameType), betValue);
}

void DiceSlotItem::SetBet(std::string_view bet) {
    if (bet.empty()) {
        ClearBet();
        return;
    }
    _totalBet += rules::ReadChipText(bet).amount;
    UpdateBetText();
}

void DiceSlotItem::UpdateBetText() { UpdateChipFont(_totalBet); }

void DiceSlotItem::Rebet(std::int64_t totalBet) {
    _totalBet = totalBet;
    UpdateChipFont(totalBet);
}

void DiceSlotItem::UpdateChipFont(std::int64_t value) {
    if (ui::Label* chips = _chipFont.get()) chips->SetText(rules::ChipText(value));
}

void DiceSlotItem::WinEvent(bool isWin, double clearAfter) {
    if (ui::Sprite* mark = _winMark.get()) {
        // ActiveWinRate may have left this sprite red and faint, so white is restored before it
        // marks a win.
        mark->color = ui::colors::White;
        mark->gameObject().SetActive(isWin);
    }
    // Losing spots are scheduled too, and a chip added during the delay is cleared with the rest.
    Invoke(&DiceSlotItem::ResetBet, clearAfter);
}

void DiceSlotItem::ShowPaid(const lang::Text& text) {
    if (ui::Label* paid = _paid.get()) {
        paid->SetText(text);
        paid->gameObject().SetActive(true);
    }
}

void DiceSlotItem::ShowOthers(const lang::Text& text) {
    ui::Label* others = _others.get();
    if (others == nullptr) return;
    others->SetText(text);
    others->gameObject().SetActive(!text.empty());
}

void DiceSlotItem::ResetBet() {
    // Must come before the stake is emptied, or the saved value would be 0.
    _prvTotalBet = _totalBet;
    SetBet("");
    if (ui::Label* paid = _paid.get()) paid->gameObject().SetActive(false);
    if (ui::Sprite* mark = _winMark.get()) mark->gameObject().SetActive(false);
}

void DiceSlotItem::UpdateWinRate(std::int32_t totalGameCount, std::int32_t winCount) {
    // No rolls cannot give a rate; the last one stays.
    if (winCount > 0 && totalGameCount > 0) {
        // Divides as floats, since whole numbers would give 0, then drops the fraction: 2 wins in
        // 3 games show 66.
        _totalWinRate = static_cast<std::int32_t>(static_cast<float>(winCount) /
                                                  static_cast<float>(totalGameCount) * 100.0f);
    }
    if (ui::Label* rate = _winRate.get())
        rate->SetText("[b]" + std::to_string(_totalWinRate) + "%");
}

void DiceSlotItem::ActiveWinRate(bool isActive) {
    if (ui::Sprite* mark = _winMark.get()) {
        // The added 0.2 keeps a 0% spot visible; 50% gives 0.7, and from 80% up the tint is fully
        // opaque.
        float opacity = static_cast<float>(_totalWinRate) / 100.0f + 0.2f;
        mark->color = {1, 0, 0, opacity > 1.0f ? 1.0f : opacity};
        mark->gameObject().SetActive(isActive);
    }
    if (ui::Label* rate = _winRate.get()) rate->gameObject().SetActive(isActive);
}
