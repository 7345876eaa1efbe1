#include "table/KobalSystem.h"

#include <type_traits>

#include "board/ChipSelecter.h"
#include "board/DiceSlotItemList.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "platform/Culture.h"
#include "table/Constants.h"
#include "table/KobalLocalDB.h"
#include "ui/Button.h"
#include "ui/InputBlocker.h"
#include "ui/Label.h"
#include "ui/SoundPlayer.h"

namespace {

bool InterfaceSoundsOn() {
    return KobalLocalDB::Instance()->SoundEffect;
}

template <class T>
void SetShown(const engine::Handle<T>& handle, bool shown) {
    if (T* target = handle.get()) {
        if constexpr (std::is_same_v<T, engine::GameObject>) {
            target->SetActive(shown);
        } else {
            target->gameObject().SetActive(shown);
        }
    }
}

void SetMoney(const engine::Handle<ui::Label>& label, std::int64_t amount) {
    if (ui::Label* target = label.get()) target->SetText(platform::MoneyText(amount));
}

}  // namespace

KobalSystem::KobalSystem() {
    RegisterOperation("HideMessage", [this] { HideMessage(); });
}

void KobalSystem::Awake() {
    MonoSingleton<KobalSystem>::Awake();
    ui::SoundPlayer::SetGate(&InterfaceSoundsOn);
}

void KobalSystem::ShowControls(bool totalBetGroup, bool lastWinGroup, bool clearButton,
                               bool rebetButton) {
    SetShown(_totalBetObject, totalBetGroup);
    SetShown(_lastWinObject, lastWinGroup);
    SetShown(_btnClearBets, clearButton);
    SetShown(_btnRebet, rebetButton);
}

std::vector<std::int64_t> KobalSystem::BetListFromHistory() const {
    std::vector<std::int64_t> list;
    list.reserve(Constants::Max);
    for (std::int64_t betType = 0; betType < Constants::Max; ++betType) {
        auto entry = _betHistory.find(betType);
        list.push_back(entry != _betHistory.end() ? entry->second : 0);
    }
    return list;
}

void KobalSystem::OnClickDiceSlotItem(std::int64_t betType, std::int64_t betMoney) {
    engine::Log::Info("click dice slot item");
    if (_isNewBet) {
        engine::Log::Info("new bet & clear bet history");
        _isNewBet = false;
        _betHistory.clear();
        KobalLocalDB::Instance()->BeforeTotalBet = KobalLocalDB::Instance()->TotalBalance;
    }
    _betHistory[betType] += betMoney;
    ShowControls(true, false, true, false);
    if (ui::SoundPlayer* sound = _chipSound.get()) sound->Play();
}

void KobalSystem::OnClickRebet() {
    KobalLocalDB* session = KobalLocalDB::Instance();
    _isNewBet = false;
    bool covered = (session->TotalBalance > 0 || session->TotalBet > 0) &&
                   session->TotalBalance >= session->BeforeTotalBet;
    if (!covered) {
        // With chips on the table a new bet would drop them from the history.
        _isNewBet = session->TotalBet <= 0;
        OnMessage(kLowBalance, "", 1.0f);
        return;
    }
    if (session->TotalBet > 0) return;

    ShowControls(true, false, true, false);
    std::vector<std::int64_t> list = BetListFromHistory();
    session->TotalBet = 0;
    for (std::int64_t amount : list) session->TotalBet += amount;
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->Rebet(list);
    session->BeforeBalance = session->TotalBalance;
    session->TotalBalance -= session->TotalBet;
    if (ChipSelecter* chips = _chipSelecter.get()) {
        chips->AutoSelecter();
        chips->UpdateData();
    }
    UpdateAssets();
}

void KobalSystem::OnClickClearBet() {
    _isNewBet = true;
    if (KobalLocalDB::Instance()->TotalBet <= 0) {
        OnMessage(kPleaseBet, "", 1.0f);
        return;
    }
    ClearBet();
}

void KobalSystem::ClearBet() {
    KobalLocalDB* session = KobalLocalDB::Instance();
    _isNewBet = true;
    if (session->TotalBet < 1) return;
    ShowControls(false, true, false, true);
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->ResetItems();
    session->TotalBalance = session->BeforeBalance;
    if (ChipSelecter* chips = _chipSelecter.get()) {
        chips->AutoSelecter();
        chips->UpdateData();
    }
}

void KobalSystem::UpdateAssets() {
    const KobalLocalDB* session = KobalLocalDB::Instance();
    SetMoney(_totalBalance, session->TotalBalance);
    SetMoney(_totalBet, session->TotalBet);
    SetMoney(_lastWin, session->LastWin);
    if (ChipSelecter* chips = _chipSelecter.get()) chips->UpdateData();
}

void KobalSystem::OnMessage(const std::string& msgTitle, const std::string& msgText,
                            float onCloseTime) {
    ui::Label* title = _message.get();
    if (title == nullptr) return;
    title->gameObject().SetActive(true);
    title->SetText(msgTitle);
    if (ui::Label* body = _messageText.get()) body->SetText(msgText);
    Invoke("HideMessage", onCloseTime);
}

void KobalSystem::HideMessage() {
    SetShown(_message, false);
}

void KobalSystem::GameQuit() {
    engine().application().Quit();
}
