#include "board/ChipSelecter.h"

#include <cstdint>

#include "engine/GameObject.h"
#include "rules/Chips.h"
#include "table/KobalLocalDB.h"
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
    KobalLocalDB* session = KobalLocalDB::Instance();
    if (session->BetType != 0) return;
    std::int64_t balance = session->TotalBalance;
    // The largest chip that is at most a tenth of the balance; the smallest one as soon as
    // the balance covers it.
    for (std::int32_t kind = rules::kChipKinds; kind >= 2; --kind) {
        if (balance >= 10 * rules::ChipValue(kind)) {
            session->BetType = kind;
            return;
        }
    }
    if (balance >= rules::ChipValue(1)) session->BetType = 1;
}

void ChipSelecter::UpdateData() {
    KobalLocalDB* session = KobalLocalDB::Instance();
    for (std::size_t i = chipButton.size(); i-- > 0;) {
        auto kind = static_cast<std::int32_t>(i + 1);
        ui::Button* button = chipButton[i].get();
        if (session->CanBet(KobalLocalDB::Bet(kind))) {
            if (button != nullptr) {
                button->SetIsEnabled(true);
                button->SetLook(ui::ButtonLook::Normal);
            }
            ShowOutline(i, kind == session->BetType);
        } else {
            if (button != nullptr) {
                button->SetIsEnabled(false);
                button->SetLook(ui::ButtonLook::Disabled);
            }
            ShowOutline(i, false);
            if (kind == session->BetType) --session->BetType;
        }
    }
}

void ChipSelecter::OnClickChip(const ui::Button* chip) {
    ClearOutLine();
    std::size_t index = 0;
    while (index < chipButton.size() && chipButton[index].get() != chip) ++index;
    auto kind = index < chipButton.size() ? static_cast<std::int32_t>(index + 1) : 0;
    KobalLocalDB* session = KobalLocalDB::Instance();
    if (!session->CanBet(KobalLocalDB::Bet(kind))) return;
    ShowOutline(index, true);
    session->BetType = kind;
}
