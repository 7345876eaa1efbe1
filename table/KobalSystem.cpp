#include "table/KobalSystem.h"

#include <charconv>
#include <type_traits>

#include "board/ChipSelecter.h"
#include "board/DiceRoll.h"
#include "board/Dice.h"
#include "board/ScoreBoard.h"
#include "board/DiceSlotItemList.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "platform/Culture.h"
#include "protocol/BaseRequest.h"
#include "protocol/BaseResponse.h"
#include "platform/GamesServicesClient.h"
#include "services/GooglePlay.h"
#include "services/Loading.h"
#include "services/Option.h"
#include "services/Popup.h"
#include "services/RewardedAds.h"
#include "services/ShopManager.h"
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

template <class T>
[[nodiscard]] bool IsShown(const engine::Handle<T>& handle) {
    T* target = handle.get();
    if constexpr (std::is_same_v<T, engine::GameObject>) {
        return target != nullptr && target->activeSelf();
    } else {
        return target != nullptr && target->gameObject().activeSelf();
    }
}

// The rolls of a record that carry their three dice; a null roll has nothing to show.
std::vector<std::vector<std::int64_t>> PlayableRolls(const GameRecord& record) {
    std::vector<std::vector<std::int64_t>> rolls;
    rolls.reserve(record.size());
    for (const auto& roll : record) {
        if (roll && roll->size() >= 3) rolls.emplace_back(roll->begin(), roll->end());
    }
    return rolls;
}

// A round's net as the strip shows it: "+12,000", "−11,000", "0".
std::string NetText(std::int64_t net) {
    const std::string amount = platform::Culture::Current().FormatN0(net < 0 ? -net : net);
    return net > 0 ? "+" + amount : net < 0 ? "−" + amount : amount;
}

void SetMoney(const engine::Handle<ui::Label>& label, std::int64_t amount) {
    if (ui::Label* target = label.get()) target->SetText(platform::MoneyText(amount));
}

}  // namespace

KobalSystem::KobalSystem() = default;

void KobalSystem::Awake() {
    MonoSingleton<KobalSystem>::Awake();
    ui::SoundPlayer::SetGate(&InterfaceSoundsOn);
    KobalLocalDB::Instance()->onMusic = [self = engine::MakeHandle(this)](bool on) {
        KobalSystem* system = self.get();
        engine::AudioSource* music = system != nullptr ? system->audioSourceBGM.get() : nullptr;
        if (music == nullptr) return;
        Option::ApplyStoredLevels(system->engine().settings(), music, KobalLocalDB::kSoundBGMKey,
                                  KobalLocalDB::kSoundEffectKey);
        music->SetEnabled(on);
        if (on) {
            music->Play();
        } else {
            music->Stop();
        }
    };
}

void KobalSystem::FollowBalance() {
    if (ChipSelecter* chips = _chipSelecter.get()) {
        chips->AutoSelecter();
        chips->UpdateData();
    }
}

void KobalSystem::ShowControls(bool totalBetGroup, bool lastWinGroup, bool clearButton,
                               bool rebetButton) {
    SetShown(_totalBetObject, totalBetGroup);
    SetShown(_lastWinObject, lastWinGroup);
    SetShown(_btnClearBets, clearButton);
    SetShown(_btnRebet, rebetButton);
}

table::BetHistory::Step KobalSystem::StepBefore(std::vector<std::int64_t> stakes,
                                                std::int32_t chipBefore) const {
    BetHistory::Step step = history_.StepFrom(std::move(stakes));
    step.beforeTotalBet = KobalLocalDB::Instance()->BeforeTotalBet();
    step.chipBefore = chipBefore;
    step.chipAfter = chipBefore;
    step.controls[0] = IsShown(_totalBetObject);
    step.controls[1] = IsShown(_lastWinObject);
    step.controls[2] = IsShown(_btnClearBets);
    step.controls[3] = IsShown(_btnRebet);
    return step;
}

void KobalSystem::OnClickDiceSlotItem(std::int64_t betType, std::int64_t betMoney) {
    KobalLocalDB* session = KobalLocalDB::Instance();
    // The selection the chip was placed with; paying it may step the buttons down.
    const std::int32_t chip = session->BetType;
    session->Stake(betMoney);
    UpdateAssets();
    engine::Log::Info("click dice slot item");
    std::vector<std::int64_t> stakes(Constants::Max, 0);
    if (betType >= 0 && betType < Constants::Max) stakes[static_cast<std::size_t>(betType)] = betMoney;
    BetHistory::Step step = StepBefore(std::move(stakes), chip);
    step.chipAfter = session->BetType;
    history_.Push(std::move(step));
    if (history_.Add(betType, betMoney)) {
        engine::Log::Info("new bet & clear bet history");
        session->BeginNewBet();
    }
    ShowControls(true, false, true, false);
    if (ui::SoundPlayer* sound = _chipSound.get()) sound->Play();
}

void KobalSystem::OnClickChip(std::int32_t kind) {
    if (ChipSelecter* chips = _chipSelecter.get()) chips->OnClickChip(kind);
}

void KobalSystem::OnClickSlot(std::int64_t betType) {
    DiceSlotItemList* board = _ListDiceSlotItem.get();
    if (board == nullptr || betType < 0 || static_cast<std::size_t>(betType) >= board->_listDiceSlotItem.size()) return;
    if (DiceSlotItem* spot = board->_listDiceSlotItem[static_cast<std::size_t>(betType)].get()) spot->OnClickSlot();
}

void KobalSystem::OnClickRebet() {
    KobalLocalDB* session = KobalLocalDB::Instance();
    const bool wasNewBet = history_.isNewBet();
    history_.KeepBet();
    bool covered = (session->TotalBalance() > 0 || session->TotalBet() > 0) &&
                   session->TotalBalance() >= session->BeforeTotalBet();
    if (!covered) {
        // With chips on the table a new bet would drop them from the history.
        if (session->TotalBet() <= 0) history_.StartNewBet();
        OnMessage(kLowBalance, kToTheShop, 1.0f);
        return;
    }
    if (session->TotalBet() > 0) return;

    std::vector<std::int64_t> list = history_.List();
    BetHistory::Step step = StepBefore(list, session->BetType);
    step.isNewBet = wasNewBet;
    ShowControls(true, false, true, false);
    std::int64_t total = 0;
    for (std::int64_t amount : list) total += amount;
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->Rebet(list);
    session->Restake(total);
    FollowBalance();
    UpdateAssets();
    step.chipAfter = session->BetType;
    history_.Push(std::move(step));
}

void KobalSystem::OnClickUndo() {
    if (!history_.CanUndo() || IsShown(_colliderTop)) return;
    std::optional<BetHistory::Step> step = history_.Undo();
    KobalLocalDB* session = KobalLocalDB::Instance();
    std::int64_t amount = 0;
    for (std::int64_t stake : step->stakes) amount += stake;
    session->TakeBack(amount);
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) {
        std::vector<std::int64_t> stakes = board->Stakes();
        for (std::size_t i = 0; i < stakes.size() && i < step->stakes.size(); ++i) stakes[i] -= step->stakes[i];
        board->Rebet(stakes);
    }
    session->SetRebetNeed(step->beforeTotalBet);
    // A selection the step stepped down goes back up; one the player changed since stays.
    if (session->BetType == step->chipAfter) session->BetType = step->chipBefore;
    ShowControls(step->controls[0], step->controls[1], step->controls[2], step->controls[3]);
    UpdateAssets();
}

void KobalSystem::OnClickDouble() {
    if (IsShown(_colliderTop)) return;
    KobalLocalDB* session = KobalLocalDB::Instance();
    if (session->TotalBet() <= 0) {
        OnMessage(kPleaseBet, "", 1.0f);
        return;
    }
    if (!session->CanBet(session->TotalBet())) {
        OnMessage(kLowBalance, kToTheShop, 1.0f);
        return;
    }
    DiceSlotItemList* board = _ListDiceSlotItem.get();
    std::vector<std::int64_t> stakes = board != nullptr ? board->Stakes() : history_.List();
    BetHistory::Step step = StepBefore(stakes, session->BetType);
    history_.AddEach(stakes);
    std::vector<std::int64_t> doubled = stakes;
    for (std::size_t i = 0; i < stakes.size(); ++i) {
        if (stakes[i] > 0) doubled[i] += stakes[i];
    }
    if (board != nullptr) board->Rebet(doubled);
    session->Stake(session->TotalBet());
    UpdateAssets();
    step.chipAfter = session->BetType;
    history_.Push(std::move(step));
    if (ui::SoundPlayer* sound = _chipSound.get()) sound->Play();
}

void KobalSystem::OnClickClearBet() {
    history_.StartNewBet();
    if (KobalLocalDB::Instance()->TotalBet() <= 0) {
        OnMessage(kPleaseBet, "", 1.0f);
        return;
    }
    ClearBet();
}

void KobalSystem::ClearBet() {
    KobalLocalDB* session = KobalLocalDB::Instance();
    history_.StartNewBet();
    history_.ForgetSteps();
    if (session->TotalBet() < 1) return;
    // The last win takes the total bet's place only when there is one: "LAST WIN $ 0" says nothing.
    const bool lastWin = session->LastWin() >= 1;
    ShowControls(!lastWin, lastWin, false, true);
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->ResetItems();
    session->ClearBets();
    UpdateAssets();
    FollowBalance();
}

void KobalSystem::UpdateAssets() {
    const KobalLocalDB* session = KobalLocalDB::Instance();
    SetMoney(_totalBalance, session->TotalBalance());
    SetMoney(_totalBet, session->TotalBet());
    SetMoney(_lastWin, session->LastWin());
    if (ChipSelecter* chips = _chipSelecter.get()) chips->UpdateData();
    // DOUBLE looks lit only when the balance covers the chips on the table once more; a tap
    // on it otherwise still says why not.
    if (ui::Button* button = _btnDouble.get()) {
        const bool covered = session->TotalBet() > 0 && session->CanBet(session->TotalBet());
        button->SetLook(covered ? ui::ButtonLook::Normal : ui::ButtonLook::Disabled);
    }
}

void KobalSystem::OnMessage(const std::string& msgTitle, const std::string& msgText,
                            float onCloseTime) {
    ui::Label* title = _message.get();
    if (title == nullptr) return;
    title->gameObject().SetActive(true);
    title->SetText(msgTitle);
    if (ui::Label* body = _messageText.get()) body->SetText(msgText);
    Invoke(&KobalSystem::HideMessage, onCloseTime);
}

void KobalSystem::HideMessage() {
    SetShown(_message, false);
}

void KobalSystem::GameQuit() {
    engine().application().Quit();
}

// Start-up.

void KobalSystem::Start() {
    SetApplication();
    KobalLocalDB* session = KobalLocalDB::Instance();
    if (ChipSelecter* chips = _chipSelecter.get()) chips->Bind(session);
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) {
        board->Bind(session, [self = engine::MakeHandle(this)](std::int64_t betType, std::int64_t betMoney) {
            if (KobalSystem* system = self.get()) system->OnClickDiceSlotItem(betType, betMoney);
        });
    }
    fair_.Open(fairFolder, table::FairPlay::PlayerClientSeed(engine().settings()));
    fair_.SetSender([this](const std::string& clientSeed, table::FairPlay::Answered answered) {
        return SendFair(clientSeed, std::move(answered));
    });
    fair_.SetWarner([this](const std::string& title, const std::string& text) { OnFairNotice(title, text); });
    // Every integer of an answer is read as 64 bits already, so no reader setting is needed.
    if (Loading* loading = _loading.get()) {
        loading->gameObject().SetActive(true);
        loading->Init();
    }
    GameGenealogy();
}

void KobalSystem::Update() {
    if (engine().input().GetKeyDown(engine::KeyCode::Escape)) OnClickBack();
}

void KobalSystem::SetApplication() {
    engine::Screen& screen = engine().application().screen;
    screen.orientation = engine::ScreenOrientation::AutoRotation;
    screen.autorotateToLandscapeLeft = true;
    screen.autorotateToLandscapeRight = true;
    screen.autorotateToPortrait = false;
    screen.autorotateToPortraitUpsideDown = false;
}

void KobalSystem::GameGenealogy() {
    requests_.Send(
        Awaited::Genealogy, Request_Genealogy(), answerTimeoutSeconds,
        [this](std::unique_ptr<BaseResponse> answer) { OnGenealogy(std::move(answer)); },
        [this](Lost why) { RetryLater([this] { GameGenealogy(); }, std::nullopt, why == Lost::Untrusted); });
}

void KobalSystem::OnGenealogy(std::unique_ptr<BaseResponse> answer) {
    auto* genealogy = dynamic_cast<Response_Genealogy*>(answer.get());
    if (genealogy == nullptr || !genealogy->data || !genealogy->data->game_genealogy ||
        !genealogy->data->client_build_version) {
        RetryLater([this] { GameGenealogy(); });
        return;
    }
    retry_.Reset();
    if (Loading* loading = _loading.get()) loading->ShowStatus("");
    payouts_ = *genealogy->data->game_genealogy;
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->UpdateGenealogy(payouts_);
    if (platform::CompareText(*genealogy->data->client_build_version, engine::Application::version()) > 0) {
        StartCoroutine(GotoPlayStore(), "GotoPlayStore");
        return;
    }
    if (Loading* loading = _loading.get()) loading->UpdateSlider(0.252f);
    StartCoroutine(Login(), "Login");
}

engine::Routine KobalSystem::GotoPlayStore() {
    OnMessage("Update required", "An update is required.\nAfter 2 seconds, you will go to the PlayStore screen.",
              2.0f);
    co_await engine::WaitForSeconds{2.0};
    engine().application().OpenURL(storeUrl);
    GameQuit();
}

engine::Routine KobalSystem::Login() {
    if (Loading* loading = _loading.get()) loading->UpdateSlider(0.57f);
    GooglePlay* play = GooglePlay::Instance();
    if (play != nullptr) play->AutoLogin();
    while (play == nullptr || !play->isLogin) {
        co_await engine::WaitForSeconds{0.1};
        play = GooglePlay::Instance();
    }
    KobalLocalDB* session = KobalLocalDB::Instance();
    if (GamesServicesClient* client = GamesServicesClient::Active()) {
        session->ID = client->PlayerId();
        session->Name = client->DisplayName();
    }
    SendLogin();
}

void KobalSystem::SendLogin() {
    const KobalLocalDB* session = KobalLocalDB::Instance();
    requests_.Send(
        Awaited::Login, Request_Login(session->ID.value_or(""), session->Name.value_or("")), answerTimeoutSeconds,
        [this](std::unique_ptr<BaseResponse> answer) { OnLogin(std::move(answer)); },
        [this](Lost why) { RetryLater([this] { SendLogin(); }, std::nullopt, why == Lost::Untrusted); });
}

void KobalSystem::OnLogin(std::unique_ptr<BaseResponse> answer) {
    auto* login = dynamic_cast<Response_Login*>(answer.get());
    if (login == nullptr || !login->data) {
        RetryLater([this] { SendLogin(); }, login != nullptr ? login->message : std::nullopt);
        return;
    }
    retry_.Reset();
    if (Loading* loading = _loading.get()) loading->ShowStatus("");
    const FairSeed* seed = login->data->fair ? &*login->data->fair : nullptr;
    if (recovering_) {
        recovering_ = false;
        ResumeAfterLostRound(*login);
        fair_.OnLogin(seed);
        return;
    }
    KobalLocalDB::Instance()->Init(login->data->user_money, login->data->record_view_count);
    if (login->data->game_record) {
        std::vector<std::vector<std::int64_t>> rolls = PlayableRolls(*login->data->game_record);
        UpdateGameRecord(&rolls);
    }
    if (!tableOpen_) {
        if (Loading* loading = _loading.get()) loading->UpdateSlider(0.711f);
    }
    Init();
    fair_.OnLogin(seed);  // after Init, which clears the strip
}

bool KobalSystem::SendFair(const std::string& clientSeed, std::function<void(const Response_Fair*)> answered) {
    if (roundOpen_ || recovering_) return false;
    // No roll until the answer says which seed the next round is played with.
    blocker_.Raise(Hold::Fair);
    auto done = std::make_shared<std::function<void(const Response_Fair*)>>(std::move(answered));
    requests_.Send(
        Awaited::Fair, Request_Fair(KobalLocalDB::Instance()->ID.value_or(""), clientSeed), answerTimeoutSeconds,
        [this, done](std::unique_ptr<BaseResponse> answer) {
            blocker_.Lower(Hold::Fair);
            (*done)(dynamic_cast<const Response_Fair*>(answer.get()));
        },
        [this, done](Lost) {
            blocker_.Lower(Hold::Fair);
            (*done)(nullptr);
        });
    return true;
}

void KobalSystem::OnFairNotice(const std::string& title, const std::string& text) {
    if (roundOpen_) {
        fairNotice_.emplace(title, text);
        return;
    }
    OnMessage(title, text, 8.0f);
}

void KobalSystem::ResumeAfterLostRound(const Response_Login& login) {
    // The round's chips are gone either way: the server's balance says whether it was played.
    KobalLocalDB* session = KobalLocalDB::Instance();
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->ResetItems();
    history_.StartNewBet();
    history_.ForgetSteps();
    session->ResumeFromServer(login.data->user_money);
    session->DataShowCount = login.data->record_view_count;
    if (login.data->game_record) {
        std::vector<std::vector<std::int64_t>> rolls = PlayableRolls(*login.data->game_record);
        UpdateGameRecord(&rolls);
    }
    // The music, the panels and a quit question the player has open stay as they are.
    FollowBalance();
    UpdateAssets();
    UpdateDataShow();
    ShowControls(true, false, false, true);  // the lost round may be bet again
    roundOpen_ = false;
    blocker_.Lower(Hold::Round);
    OnMessage("CONNECTION LOST", recoveryText_, 3.0f);
    if (onRoundEnded) onRoundEnded();
}

void KobalSystem::Init() {
    if (ChipSelecter* chips = _chipSelecter.get()) chips->Init();
    if (Option* option = _option.get()) option->Init();
    if (Popup* popup = _popup.get()) popup->Init();
    if (ShopManager* shopPanel = shop.get()) {
        shopPanel->Init();
        if (auto reward = engine().settings().GetString(kAdRewardKey)) {
            std::int64_t amount = 0;
            auto [end, error] = std::from_chars(reward->data(), reward->data() + reward->size(), amount);
            if (error == std::errc() && end == reward->data() + reward->size() && amount > 0) shopPanel->adReward = amount;
        }
    }
    HideMessage();
    HideCollider();
    UpdateAssets();
    UpdateDataShow();
    ShowControls(true, false, false, false);
    if (!tableOpen_) StartCoroutine(LoadComplate(), "LoadComplate");
}

engine::Routine KobalSystem::LoadComplate() {
    if (Loading* loading = _loading.get()) loading->UpdateSlider(1.0f);
    co_await engine::WaitForSeconds{0.1};
    if (Loading* loading = _loading.get()) loading->Close();
    tableOpen_ = true;
}

void KobalSystem::OnClickBack() {
    if (IsShown(_video)) {
        // The video plays over everything, the shop included: it alone closes.
        if (closeVideo) closeVideo();
    } else if (IsShown(shop)) {
        shop->BackButtonClick();
    } else if (IsShown(_option)) {
        _option->OnClickBack();
    } else if (IsShown(_popup)) {
        _popup->OnClickBack();
    } else if (IsShown(_stats)) {
        SetShown(_stats, false);
    } else if (IsShown(_fair)) {
        SetShown(_fair, false);
    } else if (IsShown(_ranking)) {
        SetShown(_ranking, false);
    } else if (IsShown(_help)) {
        SetShown(_help, false);
    } else {
        SetShown(_popup, true);
    }
}

void KobalSystem::RetryLater(std::function<void()> attempt, const std::optional<std::string>& refused, bool untrusted) {
    const double seconds = retry_.Next();
    const std::string status = refused && !refused->empty() ? table::RetryBackoff::RefusedText(*refused, seconds)
                               : untrusted                  ? table::RetryBackoff::UntrustedText(seconds)
                                                            : table::RetryBackoff::StatusText(seconds);
    if (recovering_) {
        OnMessage("CONNECTION LOST", status, static_cast<float>(seconds));  // over the blocked table
    } else if (Loading* loading = _loading.get()) {
        loading->ShowStatus(status);
    }
    engine::Log::Warning(std::string(refused ? "game server refused" : "game server not reached") +
                         "; trying again in " + std::to_string(seconds) + " s");
    StartCoroutine(RetryAfter(seconds, std::move(attempt)), "RetryAfter");
}

engine::Routine KobalSystem::RetryAfter(double seconds, std::function<void()> attempt) {
    co_await engine::WaitForSecondsRealtime{seconds};
    attempt();
}

// Requests and their answers.

// Rounds.

void KobalSystem::OnClickRoll() {
    KobalLocalDB* session = KobalLocalDB::Instance();
    if (session->TotalBalance() <= 0 && session->TotalBet() <= 0) {
        OnMessage(kLowBalance, kToTheShop, 1.0f);
        return;
    }
    std::vector<std::int64_t> betList = history_.List();
    if (session->TotalBet() < 1) {
        OnMessage(kPleaseBet, "", 1.0f);
        return;
    }
    blocker_.Raise(Hold::Round);
    history_.ForgetSteps();  // the round's chips are the server's now
    roundOpen_ = true;
    payments_.RoundSent();
    Request_Game request(session->ID.value_or(""), session->TotalBalance(), session->TotalBet(), betList);
    requests_.Send(
        Awaited::Game, request, answerTimeoutSeconds,
        [this, stakes = std::move(betList)](std::unique_ptr<BaseResponse> answer) mutable {
            OnGame(std::move(answer), std::move(stakes));
        },
        [this](Lost why) { RecoverRound(LostText(why)); });
    // A refused connection says so at once; a slow server is said to be waited for.
    Invoke(&KobalSystem::ShowWaiting, kWaitingAfterSeconds);
}

void KobalSystem::ShowWaiting() {
    if (!requests_.Awaiting(Awaited::Game)) return;
    OnMessage(kWaiting, "Waiting for the game server's answer.", static_cast<float>(answerTimeoutSeconds));
}

void KobalSystem::HideWaiting() {
    // Only the wait's own notice goes; a message shown over it since stays.
    if (ui::Label* title = _message.get(); title != nullptr && title->text() == kWaiting) HideMessage();
}

void KobalSystem::OnGame(std::unique_ptr<BaseResponse> answer, std::vector<std::int64_t> stakes) {
    HideWaiting();
    auto* played = dynamic_cast<Response_Game*>(answer.get());
    if (played == nullptr || !played->data || !played->data->dice || !IsDiceRoll(*played->data->dice)) {
        RecoverRound(LostText(Lost::Unreadable));
        return;
    }
    std::shared_ptr<Response_Game> game(static_cast<Response_Game*>(answer.release()));
    fair_.OnRound(game->data->fair ? &*game->data->fair : nullptr, *game->data->dice);
    history_.StartNewBet();
    const std::vector<std::int64_t>& dice = *game->data->dice;
    auto face = [](std::int64_t value) { return static_cast<std::int32_t>(value); };
    auto settle = [self = engine::MakeHandle(this), game, stakes = std::move(stakes)]() mutable {
        if (KobalSystem* system = self.get()) system->StartCoroutine(system->PlayRound(game, std::move(stakes)), "PlayRound");
    };
    if (Dice* display = _resultDice.get()) {
        display->Roll(face(dice[0]), face(dice[1]), face(dice[2]), std::move(settle));
    } else {
        settle();
    }
}

engine::Routine KobalSystem::PlayRound(std::shared_ptr<Response_Game> game, std::vector<std::int64_t> stakes) {
    // Settle: the board marks the winners (their chips clear three seconds later), the
    // balance and the win are the server's, and the record is rebuilt.
    std::vector<std::int64_t> winners;
    std::vector<std::pair<std::int64_t, std::int64_t>> paid;  // bet type, what it paid
    if (game->data->game_result) {
        for (const auto& item : *game->data->game_result) {
            if (!item) continue;
            winners.push_back(item->bet_type);
            // Every type the roll wins is listed; one staked nothing pays nothing.
            if (item->winnings > 0) paid.emplace_back(item->bet_type, item->winnings);
        }
    }
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) {
        board->SetWinEvent(winners);
        for (const auto& [betType, amount] : paid) board->ShowPaid(betType, "+" + platform::MoneyText(amount));
    }
    KobalLocalDB::Instance()->Settle(game->data->user_money, game->data->total_winnings);
    if (game->data->game_record) {
        std::vector<std::vector<std::int64_t>> rolls = PlayableRolls(*game->data->game_record);
        UpdateGameRecord(&rolls);
    }
    if (onRoundPlayed) onRoundPlayed(*game);
    if (onRoundSettled) onRoundSettled(*game, stakes);

    co_await engine::WaitForSeconds{2.0};
    DiceResult();

    // The losing chips stay until the spots clear them, three seconds after the marking: so
    // long, the total bet still says what they are.
    co_await engine::WaitForSeconds{kChipsStayAfterResult};
    SetMoney(_totalBet, KobalLocalDB::Instance()->TotalBet());
    co_await engine::WaitForSeconds{2.0 - kChipsStayAfterResult};
    HideCollider();
    if (onRoundEnded) onRoundEnded();
}

void KobalSystem::DiceResult() {
    KobalLocalDB* session = KobalLocalDB::Instance();
    // What came back against what was staked: a win can return less than the round staked.
    const std::string net = NetText(session->LastWin() - session->TotalBet());
    // The sound follows the net, not the title: a win that returns less than the stake is heard as a loss.
    if (ui::SoundPlayer* sound = (session->LastWin() > session->TotalBet() ? _soundWin : _soundLose).get()) sound->Play();
    if (session->LastWin() >= 1) {
        SetShown(_totalBetObject, false);
        SetShown(_lastWinObject, true);
        // What the round's checks found matters more than its win, which the labels show.
        if (!fairNotice_) OnMessage("YOU WIN", platform::MoneyText(session->LastWin()) + "\n" + net, 2.0f);
    } else if (!fairNotice_) {
        OnMessage(kNoWin, net, 2.0f);
    }
    session->EndRound();
    roundOpen_ = false;
    if (GooglePlay* play = GooglePlay::Instance()) play->SaveScore();
    FollowBalance();
    UpdateAssets();
    SetMoney(_totalBet, session->BeforeTotalBet());  // the round's chips are still on the table
    SetShown(_btnClearBets, false);
    SetShown(_btnRebet, true);
    if (fairNotice_) {
        OnMessage(fairNotice_->first, fairNotice_->second, 8.0f);
        fairNotice_.reset();
    }
}

std::string KobalSystem::LostText(Lost why) {
    switch (why) {
        case Lost::NotReached:
            return "The server could not be reached.";
        case Lost::Untrusted:
            return "The server's certificate is not trusted.";
        case Lost::Unreadable:
            return "The server's answer could not be played.";
        case Lost::TimedOut:
            break;
    }
    return "The server did not answer in time.";
}

void KobalSystem::RecoverRound(const std::string& why) {
    engine::Log::Warning("round not completed: " + why);
    recovering_ = true;
    blocker_.Raise(Hold::Round);
    recoveryText_ = why + "\nYour balance is taken again from the server.";
    OnMessage("CONNECTION LOST", recoveryText_, 3.0f);
    SendLogin();
}

void KobalSystem::UpdateGameRecord(std::vector<std::vector<std::int64_t>>* gameRecord) {
    if (gameRecord == nullptr) return;
    if (ScoreBoard* history = _scoreBoard.get()) history->UpdateData(*gameRecord);
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->UpdateGameRecored(*gameRecord);
}

// Record views, payments and the server clock.

void KobalSystem::HideCollider() { blocker_.Lower(Hold::Round); }

void KobalSystem::UpdateDataShow() {
    ui::Label* label = _dataShowCount.get();
    if (label == nullptr) return;
    const std::int64_t views = KobalLocalDB::Instance()->DataShowCount;
    std::string text = "(";  // built in steps: g++ 12 warns falsely on "(" + string&&
    text += platform::Culture::FormatPlain(views);
    text += "/10)";
    label->SetText(text);
    label->color = views > 0 ? ui::colors::White : ui::colors::Gray;
}

void KobalSystem::OnClickWinRate() {
    if (KobalLocalDB::Instance()->DataShowCount >= 1) {
        StartCoroutine(CorDataShow(), "CorDataShow");
    } else {
        OnMessage(kNoViews, "No record views are left.", 1.0f);
    }
}

engine::Routine KobalSystem::CorDataShow() {
    Payment("", "record_view");
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->ActiveWinRate(true);
    blocker_.Raise(Hold::RecordView);
    co_await engine::WaitForSeconds{5.0};
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->ActiveWinRate(false);
    blocker_.Lower(Hold::RecordView);
}

void KobalSystem::OnClickAD() {
    if (RewardedAds* ads = RewardedAds::Instance()) ads->ShowAdvertise();
}

void KobalSystem::OnClickShop() {
    ClearBet();
    blocker_.Raise(Hold::Shop);
    Payment("", "ad_info");
}

void KobalSystem::OnClickOption() { SetShown(_option, true); }

void KobalSystem::Payment(const std::string& productId, const std::string& type) {
    const std::string id = KobalLocalDB::Instance()->ID.value_or("");
    const table::Payments::Kind kind = table::Payments::KindOf(type);
    // A watched video's chips are booked before the table takes another bet.
    if (type == "ad_view") blocker_.Raise(Hold::AdView);
    requests_.Send(
        kind.request,
        Request_Payment(id, type, productId, table::Payments::Receipt(productId, id, engine().wallClock().UtcNow())),
        answerTimeoutSeconds,
        [this, type, mark = payments_.Mark()](std::unique_ptr<BaseResponse> answer) {
            OnPayment(std::move(answer), type, mark);
        },
        [this, hold = kind.hold](Lost) {
            // No answer: let the player go on; the counters stay as the server last said.
            blocker_.Lower(hold);
            OnMessage("CONNECTION LOST", "The server did not answer. Please try again.", 2.0f);
        });
}

void KobalSystem::OnPayment(std::unique_ptr<BaseResponse> answer, const std::string& type,
                            std::uint64_t roundsAtSend) {
    // A record view keeps its own hold while it is on display.
    blocker_.Lower(table::Payments::KindOf(type).hold);
    auto* payment = dynamic_cast<Response_Payment*>(answer.get());
    if (payment == nullptr || !payment->data || payment->data->state != "success") return;
    const Response_Payment::Data& data = *payment->data;
    KobalLocalDB* session = KobalLocalDB::Instance();
    if (payments_.BalanceApplies(roundsAtSend, roundOpen_)) {
        TakeServerBalance(data.total_money);
    } else {
        // The server may have booked it before or after a round: the round's answer is the balance.
        engine::Log::Info("payment answer's balance left to the round played since");
    }
    if (type == "ad_view" && data.money > 0) {
        // The server says what a video pays only when it pays one: kept for the shop's next visits.
        if (ShopManager* shopPanel = shop.get()) shopPanel->adReward = data.money;
        engine().settings().SetString(kAdRewardKey, std::to_string(data.money));
        engine().settings().Save();
    }
    session->ADViewCount = data.ad_view_count;
    session->ADViewMax = data.ad_view_max;
    session->DataShowCount = data.record_view_count;
    UpdateSrvDate(data.svr_date);
    if (ShopManager* shopPanel = shop.get()) shopPanel->ADComplateTime = data.ad_view_renewal_time;
    UpdateAssets();
    if (ShopManager* shopPanel = shop.get()) shopPanel->UpdateItems();
    UpdateDataShow();
    if (type == "ad_info") {
        if (ShopManager* shopPanel = shop.get()) {
            shopPanel->gameObject().SetActive(true);
            shopPanel->Init();
        }
    }
}

void KobalSystem::TakeServerBalance(std::int64_t serverBalance) {
    // The server no longer covering the chips on the table: they go back.
    if (!KobalLocalDB::Instance()->TakeServerBalance(serverBalance)) ClearBet();
}

void KobalSystem::UpdateSrvDate(engine::DateTime date) {
    srvDate = date;
    StopCoroutine("CorUpdateSrvDate");
    StartCoroutine(CorUpdateSrvDate(), "CorUpdateSrvDate");
}

engine::Routine KobalSystem::CorUpdateSrvDate() {
    for (;;) {
        co_await engine::WaitForSecondsRealtime{1.0};
        srvDate += std::chrono::seconds(1);
    }
}

engine::TimeSpan KobalSystem::ADremainTime() const {
    const ShopManager* shopPanel = shop.get();
    engine::DateTime renewal = shopPanel != nullptr ? shopPanel->ADComplateTime : engine::kDateTimeMin;
    return renewal - srvDate;
}
