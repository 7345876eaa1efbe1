#include "board/DiceSlotItem.h"

#include <string>

#include "engine/GameObject.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"
#include "ui/Label.h"
#include "ui/Sprite.h"

namespace {

std::int64_t ChipValue(char chip) {
    return chip >= '1' && chip <= '5' ? KobalLocalDB::Bet(chip - '0') : 0;
}

}  // namespace

DiceSlotItem::DiceSlotItem() {
    RegisterOperation("ResetBet", [this] { ResetBet(); });
}

void DiceSlotItem::Start() {
    ClearBet();
    if (ui::Label* rate = _winRate.get()) {
        rate->gameObject().SetActive(false);
        rate->SetText("0%");
    }
}

void DiceSlotItem::ClearBet() {
    if (ui::Label* chips = _chipFont.get()) chips->SetText("");
}

void DiceSlotItem::OnClickSlot() {
    KobalLocalDB* session = KobalLocalDB::Instance();
    if (!session->CanBet()) return;
    SetBet(std::to_string(session->BetType));
    std::int64_t amount = KobalLocalDB::Bet(session->BetType);
    UpdateBet(amount);
    if (KobalSystem* table = KobalSystem::Instance()) {
        table->OnClickDiceSlotItem(static_cast<std::int64_t>(_gameType), amount);
    }
}

void DiceSlotItem::UpdateBet(std::int64_t betValue) {
    KobalLocalDB* session = KobalLocalDB::Instance();
    session->TotalBet += betValue;
    session->TotalBalance -= betValue;
    if (KobalSystem* table = KobalSystem::Instance()) table->UpdateAssets();
}

void DiceSlotItem::SetBet(std::string_view bet) {
    ui::Label* chips = _chipFont.get();
    if (chips == nullptr) return;
    if (bet.empty()) {
        chips->SetText("");
        return;
    }
    chips->SetText(chips->text() + std::string(bet));
    UpdateBetText();
}

std::int64_t DiceSlotItem::Stake() const {
    const ui::Label* chips = _chipFont.get();
    std::int64_t stake = 0;
    if (chips != nullptr) {
        for (char chip : chips->text()) stake += ChipValue(chip);
    }
    return stake;
}

void DiceSlotItem::UpdateBetText() {
    ui::Label* chips = _chipFont.get();
    if (chips == nullptr) return;
    _totalBet = Stake();
    chips->SetText("");
    UpdateChipFont(_totalBet);
}

void DiceSlotItem::UpdateChipFont(std::int64_t value) {
    ui::Label* chips = _chipFont.get();
    if (chips == nullptr) return;
    std::string text;
    std::int64_t rest = value;
    for (int kind = 5; kind >= 1 && rest > 0; --kind) {
        std::int64_t chip = KobalLocalDB::Bet(kind);
        text.append(static_cast<std::size_t>(rest / chip), static_cast<char>('0' + kind));
        rest %= chip;
    }
    chips->SetText(std::move(text));
}

void DiceSlotItem::WinEvent(bool isWin) {
    if (ui::Sprite* mark = _winMark.get()) {
        mark->color = ui::colors::White;
        mark->gameObject().SetActive(isWin);
    }
    Invoke("ResetBet", kResetDelay);
}

void DiceSlotItem::ResetBet() {
    _prvTotalBet = _totalBet;
    _totalBet = 0;
    SetBet("");
    if (ui::Sprite* mark = _winMark.get()) mark->gameObject().SetActive(false);
}

void DiceSlotItem::UpdateWinRate(std::int32_t totalGameCount, std::int32_t winCount) {
    // No rolls cannot give a rate; the last one stays.
    if (winCount > 0 && totalGameCount > 0) {
        _totalWinRate = static_cast<std::int32_t>(static_cast<float>(winCount) /
                                                  static_cast<float>(totalGameCount) * 100.0f);
    }
    if (ui::Label* rate = _winRate.get())
        rate->SetText("[b]" + std::to_string(_totalWinRate) + "%");
}

void DiceSlotItem::ActiveWinRate(bool isActive) {
    if (ui::Sprite* mark = _winMark.get()) {
        float opacity = static_cast<float>(_totalWinRate) / 100.0f + 0.2f;
        mark->color = {1, 0, 0, opacity > 1.0f ? 1.0f : opacity};
        mark->gameObject().SetActive(isActive);
    }
    if (ui::Label* rate = _winRate.get()) rate->gameObject().SetActive(isActive);
}
