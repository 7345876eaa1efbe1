#include "table/KobalSystem.h"

#include <limits>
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
#include "protocol/NetworkManager.h"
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

void SetMoney(const engine::Handle<ui::Label>& label, std::int64_t amount) {
    if (ui::Label* target = label.get()) target->SetText(platform::MoneyText(amount));
}

}  // namespace

KobalSystem::KobalSystem() {
    RegisterOperation("HideMessage", [this] { HideMessage(); });
    RegisterOperation("HideCollider", [this] { HideCollider(); });
    RegisterOperation("DiceResult", [this] { DiceResult(); });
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

KobalSystem::BetStep KobalSystem::StepBefore(std::vector<std::int64_t> stakes,
                                             std::int32_t chipBefore) const {
    BetStep step;
    step.stakes = std::move(stakes);
    step.history = _betHistory;
    step.isNewBet = _isNewBet;
    step.beforeTotalBet = KobalLocalDB::Instance()->BeforeTotalBet;
    step.chipBefore = chipBefore;
    step.chipAfter = chipBefore;
    step.controls[0] = IsShown(_totalBetObject);
    step.controls[1] = IsShown(_lastWinObject);
    step.controls[2] = IsShown(_btnClearBets);
    step.controls[3] = IsShown(_btnRebet);
    return step;
}

void KobalSystem::OnClickDiceSlotItem(std::int64_t betType, std::int64_t betMoney) {
    engine::Log::Info("click dice slot item");
    {
        // The spot has paid already and the chip buttons have followed the balance: the
        // selection before was the chip of this value.
        std::int32_t chip = KobalLocalDB::Instance()->BetType;
        for (std::int32_t kind = 1; kind <= 5; ++kind) {
            if (KobalLocalDB::Bet(kind) == betMoney) chip = kind;
        }
        std::vector<std::int64_t> stakes(Constants::Max, 0);
        if (betType >= 0 && betType < Constants::Max) stakes[static_cast<std::size_t>(betType)] = betMoney;
        betSteps_.push_back(StepBefore(std::move(stakes), chip));
        betSteps_.back().chipAfter = KobalLocalDB::Instance()->BetType;
    }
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
    const bool wasNewBet = _isNewBet;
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

    std::vector<std::int64_t> list = BetListFromHistory();
    BetStep step = StepBefore(list, session->BetType);
    step.isNewBet = wasNewBet;
    ShowControls(true, false, true, false);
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
    step.chipAfter = session->BetType;
    betSteps_.push_back(std::move(step));
}

void KobalSystem::OnClickUndo() {
    if (betSteps_.empty() || IsShown(_colliderTop)) return;
    BetStep step = std::move(betSteps_.back());
    betSteps_.pop_back();
    KobalLocalDB* session = KobalLocalDB::Instance();
    std::int64_t amount = 0;
    for (std::int64_t stake : step.stakes) amount += stake;
    session->TotalBet -= amount;
    session->TotalBalance += amount;
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) {
        std::vector<std::int64_t> stakes = board->Stakes();
        for (std::size_t i = 0; i < stakes.size() && i < step.stakes.size(); ++i) stakes[i] -= step.stakes[i];
        board->Rebet(stakes);
    }
    _betHistory = std::move(step.history);
    _isNewBet = step.isNewBet;
    session->BeforeTotalBet = step.beforeTotalBet;
    // A selection the step stepped down goes back up; one the player changed since stays.
    if (session->BetType == step.chipAfter) session->BetType = step.chipBefore;
    ShowControls(step.controls[0], step.controls[1], step.controls[2], step.controls[3]);
    UpdateAssets();
}

void KobalSystem::OnClickDouble() {
    if (IsShown(_colliderTop)) return;
    KobalLocalDB* session = KobalLocalDB::Instance();
    if (session->TotalBet <= 0) {
        OnMessage(kPleaseBet, "", 1.0f);
        return;
    }
    if (!session->CanBet(session->TotalBet)) {
        OnMessage(kLowBalance, "", 1.0f);
        return;
    }
    DiceSlotItemList* board = _ListDiceSlotItem.get();
    std::vector<std::int64_t> stakes = board != nullptr ? board->Stakes() : BetListFromHistory();
    BetStep step = StepBefore(stakes, session->BetType);
    std::vector<std::int64_t> doubled = stakes;
    for (std::size_t i = 0; i < stakes.size(); ++i) {
        if (stakes[i] <= 0) continue;
        _betHistory[static_cast<std::int64_t>(i)] += stakes[i];
        doubled[i] += stakes[i];
    }
    if (board != nullptr) board->Rebet(doubled);
    session->TotalBalance -= session->TotalBet;
    session->TotalBet *= 2;
    UpdateAssets();
    step.chipAfter = session->BetType;
    betSteps_.push_back(std::move(step));
    if (ui::SoundPlayer* sound = _chipSound.get()) sound->Play();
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
    betSteps_.clear();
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

// Start-up.

void KobalSystem::Start() {
    SetApplication();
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
    SendAwaited(
        Awaited::Genealogy, Request_Genealogy(),
        [this](std::unique_ptr<BaseResponse> answer) { OnGenealogy(std::move(answer)); },
        [this] { RetryLater([this] { GameGenealogy(); }); });
}

void KobalSystem::OnGenealogy(std::unique_ptr<BaseResponse> answer) {
    auto* genealogy = dynamic_cast<Response_Genealogy*>(answer.get());
    if (genealogy == nullptr || !genealogy->data || !genealogy->data->game_genealogy ||
        !genealogy->data->client_build_version) {
        RetryLater([this] { GameGenealogy(); });
        return;
    }
    retryDelay_ = 1;
    if (Loading* loading = _loading.get()) loading->ShowStatus("");
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) {
        board->UpdateGenealogy(*genealogy->data->game_genealogy);
    }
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
    SendAwaited(
        Awaited::Login, Request_Login(session->ID.value_or(""), session->Name.value_or("")),
        [this](std::unique_ptr<BaseResponse> answer) { OnLogin(std::move(answer)); },
        [this] { RetryLater([this] { SendLogin(); }); });
}

void KobalSystem::OnLogin(std::unique_ptr<BaseResponse> answer) {
    auto* login = dynamic_cast<Response_Login*>(answer.get());
    if (login == nullptr || !login->data) {
        RetryLater([this] { SendLogin(); });
        return;
    }
    retryDelay_ = 1;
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
    RaiseBlocker(Hold::Fair);
    auto done = std::make_shared<std::function<void(const Response_Fair*)>>(std::move(answered));
    SendAwaited(
        Awaited::Fair, Request_Fair(KobalLocalDB::Instance()->ID.value_or(""), clientSeed),
        [this, done](std::unique_ptr<BaseResponse> answer) {
            LowerBlocker(Hold::Fair);
            (*done)(dynamic_cast<const Response_Fair*>(answer.get()));
        },
        [this, done] {
            LowerBlocker(Hold::Fair);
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
    _betList.clear();
    _isNewBet = true;
    betSteps_.clear();
    session->BeforeTotalBet = session->TotalBet;  // a rebet of the lost round needs its total
    session->TotalBet = 0;
    session->TotalBalance = login.data->user_money;
    session->BeforeBalance = login.data->user_money;
    session->LastWin = 0;
    session->DataShowCount = login.data->record_view_count;
    if (login.data->game_record) {
        std::vector<std::vector<std::int64_t>> rolls = PlayableRolls(*login.data->game_record);
        UpdateGameRecord(&rolls);
    }
    // The music, the panels and a quit question the player has open stay as they are.
    if (ChipSelecter* chips = _chipSelecter.get()) {
        chips->AutoSelecter();
        chips->UpdateData();
    }
    UpdateAssets();
    UpdateDataShow();
    ShowControls(true, false, false, false);
    roundOpen_ = false;
    LowerBlocker(Hold::Round);
    OnMessage("CONNECTION LOST", recoveryText_, 3.0f);
}

void KobalSystem::Init() {
    if (ChipSelecter* chips = _chipSelecter.get()) chips->Init();
    if (Option* option = _option.get()) option->Init();
    if (Popup* popup = _popup.get()) popup->Init();
    if (ShopManager* shopPanel = shop.get()) shopPanel->Init();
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
    if (IsShown(shop)) {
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
    } else {
        SetShown(_popup, true);
    }
}

void KobalSystem::RetryLater(std::function<void()> attempt) {
    double seconds = retryDelay_;
    retryDelay_ = std::min(retryDelay_ * 2, 30.0);
    const std::string status = "Cannot reach the game server. Trying again in " +
                               platform::Culture::FormatPlain(static_cast<std::int64_t>(seconds)) + " s.";
    if (recovering_) {
        OnMessage("CONNECTION LOST", status, static_cast<float>(seconds));  // over the blocked table
    } else if (Loading* loading = _loading.get()) {
        loading->ShowStatus(status);
    }
    engine::Log::Warning("game server not reached; trying again in " + std::to_string(seconds) + " s");
    StartCoroutine(RetryAfter(seconds, std::move(attempt)), "RetryAfter");
}

engine::Routine KobalSystem::RetryAfter(double seconds, std::function<void()> attempt) {
    co_await engine::WaitForSecondsRealtime{seconds};
    attempt();
}

// Requests and their answers.

bool KobalSystem::SendAwaited(Awaited kind, const BaseRequest& request,
                              std::function<void(std::unique_ptr<BaseResponse>)> answered,
                              std::function<void()> lost) {
    const std::uint64_t ticket = nextTicket_++;
    tickets_[static_cast<int>(kind)] = ticket;
    engine::Handle<KobalSystem> self = engine::MakeHandle(this);
    NetworkManager* network = NetworkManager::Instance();
    bool sent = network != nullptr &&
                network->Send(request, [self, kind, ticket, answered = std::move(answered)](
                                           std::unique_ptr<BaseResponse> answer) {
                    KobalSystem* system = self.get();
                    if (system == nullptr || system->tickets_[static_cast<int>(kind)] != ticket) return;
                    system->tickets_[static_cast<int>(kind)] = 0;
                    answered(std::move(answer));
                });
    if (!sent) engine::Log::Error("request not sent: no network manager or no valid server address");
    // A request that could not even be sent is lost at once, on the next frame.
    StartCoroutine(WatchAnswer(kind, ticket, sent ? answerTimeoutSeconds : 0, std::move(lost)), "WatchAnswer");
    return sent;
}

engine::Routine KobalSystem::WatchAnswer(Awaited kind, std::uint64_t ticket, double seconds,
                                         std::function<void()> lost) {
    co_await engine::WaitForSecondsRealtime{seconds};
    if (tickets_[static_cast<int>(kind)] != ticket) co_return;
    tickets_[static_cast<int>(kind)] = 0;
    lost();
}

// Rounds.

void KobalSystem::OnClickRoll() {
    KobalLocalDB* session = KobalLocalDB::Instance();
    if (session->TotalBalance <= 0 && session->TotalBet <= 0) {
        OnMessage(kLowBalance, "", 1.0f);
        return;
    }
    _betList = BetListFromHistory();
    if (session->TotalBet < 1) {
        OnMessage(kPleaseBet, "", 1.0f);
        return;
    }
    RaiseBlocker(Hold::Round);
    betSteps_.clear();  // the round's chips are the server's now
    roundOpen_ = true;
    ++roundsSent_;
    SendAwaited(
        Awaited::Game, Request_Game(session->ID.value_or(""), session->TotalBalance, session->TotalBet, _betList),
        [this](std::unique_ptr<BaseResponse> answer) { OnGame(std::move(answer)); },
        [this] { RecoverRound("The server did not answer in time."); });
}

void KobalSystem::OnGame(std::unique_ptr<BaseResponse> answer) {
    auto* played = dynamic_cast<Response_Game*>(answer.get());
    if (played == nullptr || !played->data || !played->data->dice || !IsDiceRoll(*played->data->dice)) {
        RecoverRound("The server's answer could not be played.");
        return;
    }
    // Shared with the step that runs when the dice settle.
    std::shared_ptr<Response_Game> game(static_cast<Response_Game*>(answer.release()));
    fair_.OnRound(game->data->fair ? &*game->data->fair : nullptr, *game->data->dice);
    std::vector<std::int64_t> stakes = std::move(_betList);
    _betList.clear();
    _isNewBet = true;
    const std::vector<std::int64_t>& dice = *game->data->dice;
    auto face = [](std::int64_t value) { return static_cast<std::int32_t>(value); };
    Dice* display = _resultDice.get();
    auto complete = [this, game, stakes = std::move(stakes)] {
        std::vector<std::int64_t> winners;
        if (game->data->game_result) {
            for (const auto& item : *game->data->game_result) {
                if (item) winners.push_back(item->bet_type);
            }
        }
        if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->SetWinEvent(winners);
        KobalLocalDB* session = KobalLocalDB::Instance();
        session->TotalBalance = game->data->user_money;
        session->LastWin = game->data->total_winnings;
        if (game->data->game_record) {
            std::vector<std::vector<std::int64_t>> rolls = PlayableRolls(*game->data->game_record);
            UpdateGameRecord(&rolls);
        }
        Invoke("DiceResult", 2.0);
        if (onRoundPlayed) onRoundPlayed(*game);
        if (onRoundSettled) onRoundSettled(*game, stakes);
    };
    if (display == nullptr) {
        complete();
        return;
    }
    display->Roll(face(dice[0]), face(dice[1]), face(dice[2]), complete);
}

void KobalSystem::DiceResult() {
    KobalLocalDB* session = KobalLocalDB::Instance();
    if (session->LastWin >= 1) {
        SetShown(_totalBetObject, false);
        SetShown(_lastWinObject, true);
        // What the round's checks found matters more than its win, which the labels show.
        if (!fairNotice_) OnMessage("YOU WIN", platform::MoneyText(session->LastWin), 2.0f);
    }
    session->BeforeTotalBet = session->TotalBet;
    session->BeforeBalance = session->TotalBalance;
    session->TotalBet = 0;
    roundOpen_ = false;
    if (GooglePlay* play = GooglePlay::Instance()) play->SaveScore();
    if (ChipSelecter* chips = _chipSelecter.get()) {
        chips->AutoSelecter();
        chips->UpdateData();
    }
    UpdateAssets();
    SetShown(_btnClearBets, false);
    SetShown(_btnRebet, true);
    Invoke("HideCollider", 2.0);
    if (fairNotice_) {
        OnMessage(fairNotice_->first, fairNotice_->second, 8.0f);
        fairNotice_.reset();
    }
}

void KobalSystem::RecoverRound(const std::string& why) {
    engine::Log::Warning("round not completed: " + why);
    recovering_ = true;
    RaiseBlocker(Hold::Round);
    recoveryText_ = why + "\nYour balance is taken again from the server.";
    OnMessage("CONNECTION LOST", recoveryText_, 3.0f);
    SendLogin();
}

void KobalSystem::UpdateGameRecord(std::vector<std::vector<std::int64_t>>* gameRecord) {
    if (gameRecord == nullptr) return;
    if (ScoreBoard* history = _scoreBoard.get()) history->UpdateData(*gameRecord);
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->UpdateGameRecored(*gameRecord);
}

void KobalSystem::OnWinEvent(bool isWin, std::int64_t betAmount, std::int32_t betScale) {
    if (!isWin) return;
    KobalLocalDB* session = KobalLocalDB::Instance();
    // The multiplier comes from the server: what does not fit is held at the nearer end.
    auto held = [](bool up) {
        return up ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    };
    std::int64_t winnings = 0;
    if (__builtin_mul_overflow(betAmount, betScale, &winnings)) winnings = held((betAmount < 0) == (betScale < 0));
    if (__builtin_add_overflow(winnings, betAmount, &winnings)) winnings = held(betAmount > 0);
    auto add = [&held](std::int64_t& total, std::int64_t amount) {
        if (__builtin_add_overflow(total, amount, &total)) total = held(amount > 0);
    };
    add(session->TotalBalance, winnings);
    add(session->LastWin, winnings);
}

// Record views, payments and the server clock.

void KobalSystem::HideCollider() { LowerBlocker(Hold::Round); }

void KobalSystem::RaiseBlocker(Hold hold) {
    blockerHolds_ |= static_cast<unsigned>(hold);
    SetShown(_colliderTop, true);
}

void KobalSystem::LowerBlocker(Hold hold) {
    if (hold == Hold::None) return;
    blockerHolds_ &= ~static_cast<unsigned>(hold);
    if (blockerHolds_ == 0) SetShown(_colliderTop, false);
}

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
    if (KobalLocalDB::Instance()->DataShowCount >= 1) StartCoroutine(CorDataShow(), "CorDataShow");
}

engine::Routine KobalSystem::CorDataShow() {
    Payment("", "record_view");
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->ActiveWinRate(true);
    RaiseBlocker(Hold::RecordView);
    co_await engine::WaitForSeconds{5.0};
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->ActiveWinRate(false);
    LowerBlocker(Hold::RecordView);
}

void KobalSystem::OnClickAD() {
    if (RewardedAds* ads = RewardedAds::Instance()) ads->ShowAdvertise();
}

void KobalSystem::OnClickShop() {
    ClearBet();
    RaiseBlocker(Hold::Shop);
    Payment("", "ad_info");
}

void KobalSystem::OnClickOption() { SetShown(_option, true); }

KobalSystem::Hold KobalSystem::PaymentHold(const std::string& type) {
    // A record view's hold belongs to the view, which lets go of it at its end.
    return type == "ad_info" ? Hold::Shop : type == "ad_view" ? Hold::AdView : Hold::None;
}

void KobalSystem::Payment(const std::string& productId, const std::string& type) {
    const KobalLocalDB* session = KobalLocalDB::Instance();
    const std::string id = session->ID.value_or("");
    auto now = std::chrono::time_point_cast<std::chrono::seconds>(engine().wallClock().UtcNow());
    std::string receipt = "payment_receipt_" + productId + "_" + id + "_" + platform::GeneralDateTimeText(now);
    // A watched video's chips are booked before the table takes another bet.
    if (type == "ad_view") RaiseBlocker(Hold::AdView);
    SendAwaited(
        type == "record_view" ? Awaited::RecordView : type == "ad_info" ? Awaited::AdInfo : Awaited::AdView,
        Request_Payment(id, type, productId, receipt),
        [this, type, rounds = roundsSent_](std::unique_ptr<BaseResponse> answer) {
            OnPayment(std::move(answer), type, rounds);
        },
        [this, type] {
            // No answer: let the player go on; the counters stay as the server last said.
            LowerBlocker(PaymentHold(type));
            OnMessage("CONNECTION LOST", "The server did not answer. Please try again.", 2.0f);
        });
}

void KobalSystem::OnPayment(std::unique_ptr<BaseResponse> answer, const std::string& type,
                            std::uint64_t roundsAtSend) {
    // A record view keeps its own hold while it is on display.
    LowerBlocker(PaymentHold(type));
    auto* payment = dynamic_cast<Response_Payment*>(answer.get());
    if (payment == nullptr || !payment->data || payment->data->state != "success") return;
    const Response_Payment::Data& data = *payment->data;
    KobalLocalDB* session = KobalLocalDB::Instance();
    if (!roundOpen_ && roundsAtSend == roundsSent_) {
        TakeServerBalance(data.total_money);
    } else {
        // The server may have booked it before or after a round: the round's answer is the balance.
        engine::Log::Info("payment answer's balance left to the round played since");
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
    KobalLocalDB* session = KobalLocalDB::Instance();
    session->BeforeBalance = serverBalance;
    if (session->TotalBet > 0 && serverBalance < session->TotalBet) {
        ClearBet();  // the server no longer covers the chips on the table: they go back
        return;
    }
    session->TotalBalance = serverBalance - session->TotalBet;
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
