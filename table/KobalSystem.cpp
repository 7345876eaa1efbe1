/*
 * Runs the table's screen around the round model in round_: taps go down to it as stakes, undos
 * and rolls, and what it decides comes back through methods such as PhaseChanged, Rolling, Settled
 * and ResultShown, which set the labels, board, dice, sounds and message strip. Start asks for the
 * payouts, their answer leads to the login, and the login's answer sets up the session and opens
 * the table; a step that fails is tried again after a wait. The money is kept in session_, which
 * the round model and the board share, and the labels are drawn from it. Requests, rounds and
 * displays that must keep the player from acting each raise a hold of their own on blocker_ and
 * have to lower it on every way out.
 */
#include "table/KobalSystem.h"
#include "table/RefusalText.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <type_traits>

#include "board/ChipSelecter.h"
#include "board/GameTimer.h"
#include "board/DiceRoll.h"
#include "board/Dice.h"
#include "board/DiceSlotItem.h"
#include "board/ScoreBoard.h"
#include "board/DiceSlotItemList.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "platform/Culture.h"
#include "protocol/BaseRequest.h"
#include "protocol/BaseResponse.h"
#include "protocol/WireNames.h"
#include "rules/Chips.h"
#include "platform/GamesServicesClient.h"
#include "services/GooglePlay.h"
#include "services/Loading.h"
#include "services/Option.h"
#include "services/Popup.h"
#include "services/RewardedAds.h"
#include "services/ShopManager.h"
#include "table/Constants.h"
#include "table/KobalLocalDB.h"
#include "table/LimitsText.h"
#include "ui/Button.h"
#include "ui/InputBlocker.h"
#include "ui/Label.h"
#include "ui/Sprite.h"
#include "ui/SoundPlayer.h"

namespace {

// The gate of every interface sound: the session's switch.
const KobalLocalDB* soundSession = nullptr;

// Reads the switch at each call, so a changed setting counts from the next sound on. Without a
// session, before Awake or after the destructor, the answer is no.
bool InterfaceSoundsOn() {
    return soundSession != nullptr && soundSession->SoundEffect;
}

// A handle whose target is gone is passed over, so callers need no check of their own. A
// GameObject is switched directly, a component through the object it sits on.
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

// A target that is gone counts as hidden, which lets callers ask about panels that a scene may not
// have.
template <class T>
[[nodiscard]] bool IsShown(const engine::Handle<T>& handle) {
    T* target = handle.get();
    if constexpr (std::is_same_v<T, engine::GameObject>) {
        return target != nullptr && target->activeSelf();
    } else {
        return target != nullptr && target->gameObject().activeSelf();
    }
}

// A round's net as the strip shows it: "+12,000", "−11,000", "0".
lang::Text NetText(std::int64_t net) {
    // The amount is formatted without its sign and the sign is put before it: −11,000 goes in as
    // 11,000 and gets the "−" here. Zero gets no sign.
    lang::Text amount = lang::Number(net < 0 ? -net : net);
    return net > 0 ? "+" + std::move(amount) : net < 0 ? "−" + std::move(amount) : amount;
}

// An amount won or lost as money: "+$ 30,000", "−$ 44,000".
lang::Text NetMoney(std::int64_t net) {
    lang::Text amount = lang::Money(net < 0 ? -net : net);
    return net > 0 ? "+" + std::move(amount) : net < 0 ? "−" + std::move(amount) : amount;
}

// All that came back of a stake, the stake included.
lang::Text BackText(std::int64_t returned) { return lang::Tr("{amount} back").With("amount", lang::Money(returned)); }

// A text handed up in English from below (the checkable rolls, a round's loss) is one marked
// where it was written, and reads in the player's language from the catalog.
lang::Text Translated(const lang::Text& text) {
    // A text already in the player's language passes through as it is, so putting one through here
    // twice does no harm.
    return text.localized() || text.empty() ? text : lang::Tr(text.str());
}

void SetMoney(const engine::Handle<ui::Label>& label, std::int64_t amount) {
    if (ui::Label* target = label.get()) target->SetText(lang::Money(amount));
}

}  // namespace

// The player's ID is handed over as a function because it is known only after Login; each send
// then reads the current one. answerTimeoutSeconds is held by reference in the channel, so a
// changed time-out reaches it without being set again.
KobalSystem::KobalSystem(KobalLocalDB& session)
    : session_(session),
      httpRound_(
          requests_, [&session] { return session.ID.value_or(""); }, answerTimeoutSeconds,
          [this](double seconds, std::function<void()> then) {
              // The wait is a coroutine of this object, in real time, and the channel's next try
              // runs from its end.
              StartCoroutine(RetryAfter(seconds, std::move(then)), "AskAgain");
          },
          [this] { return engine().time().realtimeSinceStartup(); }),
      round_(session, httpRound_, *this, *this) {}

KobalSystem::~KobalSystem() {
    // Cleared only when it is still this object's session: another system may have put its own
    // there since, and its sounds must go on.
    if (soundSession == &session_) soundSession = nullptr;
}

void KobalSystem::UseChannel(table::RoundChannel* channel) {
    // Null stands for the player's own table over HTTP. Use says no while a round is out, and then
    // the screen is left as it was, since the old channel still plays that round.
    if (!round_.Use(channel != nullptr ? *channel : httpRound_)) {
        engine::Log::Warning("the round's channel changes only between rounds");
        return;
    }
    // A shared table needs no setting up here: TableChanged shows the timer, the betting window
    // and the player count with the table's first word.
    if (round_.shared()) return;
    // Back at the player's own table: nothing of the live one stays on show.
    SetShown(_gameTimer, false);
    SetShown(_betWindow, false);
    if (ui::Button* roll = _btnRoll.get()) roll->SetLook(ui::ButtonLook::Normal);
    if (ui::Label* players = _players.get()) players->gameObject().SetActive(false);
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) {
        for (const engine::Handle<DiceSlotItem>& item : board->_listDiceSlotItem) {
            if (DiceSlotItem* spot = item.get()) spot->ShowOthers({});
        }
    }
}

void KobalSystem::Awake() {
    MonoSingleton<KobalSystem>::Awake();
    // The gate is a plain function without an object of its own, so the session it reads has to be
    // put in the file's variable first.
    soundSession = &session_;
    ui::SoundPlayer::SetGate(&InterfaceSoundsOn);
    // The session keeps this function and may call it when the system is gone, so it holds a
    // handle and looks the system up at each call instead of keeping a bare pointer.
    session_.onMusic = [self = engine::MakeHandle(this)](bool on) {
        KobalSystem* system = self.get();
        engine::AudioSource* music = system != nullptr ? system->audioSourceBGM.get() : nullptr;
        if (music == nullptr) return;
        // The stored levels are set before the music starts, so that it does not begin at another
        // volume.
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

void KobalSystem::OnClickDiceSlotItem(std::int64_t betType, std::int64_t betMoney) {
    engine::Log::Info("click dice slot item");
    if (round_.Stake(betType, betMoney)) engine::Log::Info("new bet & clear bet history");
}

void KobalSystem::OnClickChip(std::int32_t kind) {
    if (ChipSelecter* chips = _chipSelecter.get()) chips->OnClickChip(kind);
}

void KobalSystem::OnClickSlot(std::int64_t betType) {
    DiceSlotItemList* board = _ListDiceSlotItem.get();
    // A bet type is the index of its spot in the board's list. A number outside the list is
    // ignored instead of reaching past its end.
    if (board == nullptr || betType < 0 || static_cast<std::size_t>(betType) >= board->_listDiceSlotItem.size()) return;
    if (DiceSlotItem* spot = board->_listDiceSlotItem[static_cast<std::size_t>(betType)].get()) spot->OnClickSlot();
}

void KobalSystem::OnClickRebet() { round_.Rebet(); }

void KobalSystem::OnClickUndo() {
    // While _colliderTop is shown the tap is dropped here, before the model hears of it;
    // OnClickDouble does the same.
    if (IsShown(_colliderTop)) return;
    round_.Undo();
}

void KobalSystem::OnClickDouble() {
    if (IsShown(_colliderTop)) return;
    round_.Double();
}

void KobalSystem::OnClickClearBet() { round_.ClearAsked(); }

void KobalSystem::ClearBet() { round_.Clear(); }

void KobalSystem::UpdateAssets() {
    const KobalLocalDB* session = &session_;
    SetMoney(_totalBalance, session->TotalBalance());
    SetMoney(_totalBet, session->TotalBet());
    SetMoney(_lastWin, session->LastWin());
    if (ChipSelecter* chips = _chipSelecter.get()) chips->UpdateData();
    // DOUBLE looks lit only when the balance covers the chips on the table once more; a tap
    // on it otherwise still says why not.
    if (ui::Button* button = _btnDouble.get()) {
        // With 20,000 on the table the balance must still hold at least 20,000. With nothing
        // staked there is nothing to double, and the button stays dim.
        const bool covered = session->TotalBet() > 0 && session->CanBet(session->TotalBet());
        button->SetLook(covered ? ui::ButtonLook::Normal : ui::ButtonLook::Disabled);
    }
    ShowUndo();
}

void KobalSystem::ShowUndo() {
    // Like DOUBLE, UNDO looks lit only with a chip to take back.
    if (ui::Button* button = _btnUndo.get()) button->SetLook(CanUndo() ? ui::ButtonLook::Normal : ui::ButtonLook::Disabled);
}

void KobalSystem::SayIfShort(std::int64_t amount) {
    if (!session_.CanBet(amount) && !IsShown(_colliderTop)) OnMessage(lang::Tr(kLowBalance), lang::Tr(kToTheShop), 1.0f);
}

void KobalSystem::SayIfShortOfTheChip() { SayIfShort(rules::ChipValue(session_.SelectedChip())); }

// Titles and texts may arrive in English from the round model or already worded for the player;
// both end up in the player's language on the strip. onNotice gets the English of both, so what
// listens there does not depend on the language. Without a title label nothing is shown and
// onNotice is not told either.
void KobalSystem::OnMessage(const lang::Text& msgTitle, const lang::Text& msgText,
                            float onCloseTime) {
    ui::Label* title = _message.get();
    if (title == nullptr) return;
    title->gameObject().SetActive(true);
    PlaceStrip();
    title->SetText(Translated(msgTitle));
    if (ui::Label* body = _messageText.get()) {
        // A text that came in plain English is looked up first among the notices the fair-play
        // warner left in Start, which have their worded form ready; one not found there goes
        // through the catalog.
        auto worded = msgText.localized() ? notices_.end() : notices_.find(msgText.str());
        body->SetText(worded != notices_.end() ? worded->second : Translated(msgText));
    }
    Invoke(&KobalSystem::HideMessage, onCloseTime);
    if (onNotice) onNotice(msgTitle.english(), msgText.english());
}

void KobalSystem::HideMessage() {
    SetShown(_message, false);
}

// The video and the screen of a left table are not counted: this answers only which of the two
// places the message strip takes.
bool KobalSystem::PanelOpen() const {
    return IsShown(shop) || IsShown(_option) || IsShown(_popup) || IsShown(_stats) || IsShown(_fair) ||
           IsShown(_ranking) || IsShown(_help);
}

void KobalSystem::PlaceStrip() {
    // A reference to one of two members, so that comparing addresses below tells whether the strip
    // lies there already. That keeps the call from Update cheap while a message is shown. A place
    // without a width has not been laid out and changes nothing.
    const StripPlace& place = PanelOpen() ? stripOverPanel : stripOverTable;
    if (stripAt_ == &place || place.back.width <= 0) return;
    stripAt_ = &place;
    auto set = [](ui::Widget* widget, const ui::Rect& rect) {
        if (widget != nullptr) widget->rect = rect;
    };
    set(_messageBack.get(), place.back);
    set(_message.get(), place.title);
    set(_messageText.get(), place.text);
    if (ui::Label* title = _message.get()) title->fontSize = place.titleSize;
    if (ui::Label* text = _messageText.get()) text->fontSize = place.textSize;
}

void KobalSystem::GameQuit() {
    // Where quitting only leaves the table, the application runs on: the quit question is closed
    // and the left screen covers the table until ReturnToTable hides it. Without such a screen the
    // application ends.
    if (quitLeavesTable && _left) {
        SetShown(_popup, false);
        SetShown(_left, true);
        return;
    }
    engine().application().Quit();
}

void KobalSystem::ReturnToTable() { SetShown(_left, false); }

bool KobalSystem::tableLeft() const { return IsShown(_left); }

// Start-up.

void KobalSystem::Start() {
    SetApplication();
    KobalLocalDB* session = &session_;
    if (ChipSelecter* chips = _chipSelecter.get()) chips->Bind(session);
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) {
        // The board keeps this function, so it reaches the system through a handle and a tap after
        // the system is gone does nothing.
        board->Bind(session, [self = engine::MakeHandle(this)](std::int64_t betType, std::int64_t betMoney) {
            if (KobalSystem* system = self.get()) system->OnClickDiceSlotItem(betType, betMoney);
        });
    }
    fair_.Open(fairFolder, table::FairPlay::PlayerClientSeed(engine().settings()));
    // The sender passes on SendFair's answer: false means that nothing was sent because a round is
    // open, and that the callback will not be called.
    fair_.SetSender([this](const std::string& clientSeed, table::FairPlay::Answered answered) {
        return SendFair(clientSeed, std::move(answered));
    });
    fair_.SetWarner([this](const lang::Text& title, const lang::Text& text) {
        // The round carries its notice in English; the strip shows it as the checks worded it.
        if (notices_.size() > 16) notices_.clear();  // the strip shows one at a time
        // Stored under the English text before Notice is called, since that text is all the model
        // carries and OnMessage looks the worded form up by it.
        notices_[text.english()] = text;
        round_.Notice(title.english(), text.english());
    });
    // Every integer of an answer is read as 64 bits already, so no reader setting is needed.
    if (Loading* loading = _loading.get()) {
        // Up before the first request goes out, because a try that fails writes its status on this
        // screen.
        loading->gameObject().SetActive(true);
        loading->Init();
    }
    GameGenealogy();
}

void KobalSystem::Update() {
    if (engine().input().GetKeyDown(engine::KeyCode::Escape)) OnClickBack();
    // A panel opened or closed under a message shown: the strip follows.
    if (IsShown(_message)) PlaceStrip();
}

void KobalSystem::SetApplication() {
    engine::Screen& screen = engine().application().screen;
    screen.orientation = engine::ScreenOrientation::AutoRotation;
    screen.autorotateToLandscapeLeft = true;
    screen.autorotateToLandscapeRight = true;
    screen.autorotateToPortrait = false;
    screen.autorotateToPortraitUpsideDown = false;
}

// Each answer goes to OnGenealogy, which judges whether it can be used. A loss is retried from
// here by calling this method again, and an untrusted server is told apart only for the wording.
void KobalSystem::GameGenealogy() {
    requests_.Send(
        Awaited::Genealogy, Request_Genealogy(), answerTimeoutSeconds,
        [this](std::unique_ptr<BaseResponse> answer) { OnGenealogy(std::move(answer)); },
        [this](Lost why) { RetryLater([this] { GameGenealogy(); }, std::nullopt, why == Lost::Untrusted); });
}

void KobalSystem::OnGenealogy(std::unique_ptr<BaseResponse> answer) {
    auto* genealogy = dynamic_cast<Response_Genealogy*>(answer.get());
    // The payouts and the build version are both needed to go on; an answer that lacks either
    // counts as none, and the whole request is made again.
    if (genealogy == nullptr || !genealogy->data || !genealogy->data->game_genealogy ||
        !genealogy->data->client_build_version) {
        RetryLater([this] { GameGenealogy(); });
        return;
    }
    // The wait between tries grows, so it is reset here: a login that fails next starts from the
    // short waits and not where this request left off.
    retry_.Reset();
    ShowStatus("");
    payouts_ = *genealogy->data->game_genealogy;
    // The limits may be missing from the answer; the ones already set then stay in force.
    if (const std::optional<TableLimits>& limits = genealogy->data->table_limits) {
        SetLimits({.minStake = limits->min_stake, .maxStake = limits->max_stake,
                   .maxRoundStake = limits->max_round_stake, .maxPayout = limits->max_payout});
    }
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->UpdateGenealogy(payouts_);
    // A server version above this build's ends the start here: the login is not sent, and the
    // player is taken to the store instead.
    if (platform::CompareText(*genealogy->data->client_build_version, engine::Application::version()) > 0) {
        StartCoroutine(GotoPlayStore(), "GotoPlayStore");
        return;
    }
    if (Loading* loading = _loading.get()) loading->UpdateSlider(0.252f);
    StartCoroutine(Login(), "Login");
}

void KobalSystem::SetLimits(const table::StakeLimits& limits) {
    round_.SetLimits(limits);
    if (ui::Label* caption = _chipLimits.get()) {
        lang::Text text = table::LimitsCaption(limits);
        // Limits that give no caption hide the label. Emptiness is asked before the text is moved
        // into the label, after which it could not be relied on.
        caption->gameObject().SetActive(!text.empty());
        caption->SetText(std::move(text));
    }
}

engine::Routine KobalSystem::GotoPlayStore() {
    OnMessage(lang::Tr("Update required"),
              lang::Tr("An update is required.\nAfter 2 seconds, you will go to the PlayStore screen."), 2.0f);
    // As long as the message stays up, so that it can be read before the store comes over it.
    co_await engine::WaitForSeconds{2.0};
    engine().application().OpenURL(storeUrl);
    GameQuit();
}

// Waits for the sign-in by asking ten times a second, with no time limit, so the loading screen
// stays until it is done. The instance is fetched anew after each wait, since it may not exist at
// first or may have been replaced meanwhile.
engine::Routine KobalSystem::Login() {
    if (Loading* loading = _loading.get()) loading->UpdateSlider(0.57f);
    GooglePlay* play = GooglePlay::Instance();
    if (play != nullptr) play->AutoLogin();
    while (play == nullptr || !play->isLogin) {
        co_await engine::WaitForSeconds{0.1};
        play = GooglePlay::Instance();
    }
    // Without an active client the ID and the name stay as they were, and SendLogin sends an empty
    // text for one that is missing.
    if (GamesServicesClient* client = GamesServicesClient::Active()) {
        session_.ID = client->PlayerId();
        session_.Name = client->DisplayName();
    }
    SendLogin();
}

// Sent at the start, for each retry, and by Recovering to learn the server's balance after a lost
// round. The request is the same each time; OnLogin tells the cases apart by the round model's
// state.
void KobalSystem::SendLogin() {
    requests_.Send(
        Awaited::Login, Request_Login(session_.ID.value_or(""), session_.Name.value_or("")), answerTimeoutSeconds,
        [this](std::unique_ptr<BaseResponse> answer) { OnLogin(std::move(answer)); },
        [this](Lost why) { RetryLater([this] { SendLogin(); }, std::nullopt, why == Lost::Untrusted); });
}

void KobalSystem::OnLogin(std::unique_ptr<BaseResponse> answer) {
    auto* login = dynamic_cast<Response_Login*>(answer.get());
    if (login == nullptr || !login->data) {
        std::optional<lang::Text> refused;
        // Only an error code or a message makes it a refusal, whose reason the player then reads.
        // An answer without data and without either is retried as if the server had not been
        // reached.
        if (login != nullptr && (login->errCode != 0 || login->message)) refused = table::RefusalText(login->errCode, login->message);
        RetryLater([this] { SendLogin(); }, refused);
        return;
    }
    retry_.Reset();
    ShowStatus("");
    // Points into the answer, which this method owns until it returns; both calls of fair_.OnLogin
    // below happen within that time.
    const FairSeed* seed = login->data->fair ? &*login->data->fair : nullptr;
    std::optional<std::vector<std::vector<std::int64_t>>> rolls;
    // Without a record in the answer rolls stays empty, and the history and the board keep what
    // they show.
    if (login->data->game_record) rolls = table::PlayableRolls(*login->data->game_record);
    if (round_.recovering()) {
        // The server's state after a lost round, on the table as the player left it: the
        // music, the panels and a quit question the player has open stay as they are.
        session_.DataShowCount = login->data->record_view_count;
        if (rolls) UpdateGameRecord(&*rolls);
        round_.Resume(login->data->user_money);
        fair_.OnLogin(seed);
        return;
    }
    // Sets the money and the counters anew and starts the music, so it must come before Init,
    // which draws the labels from the session and starts the round model.
    session_.Init(login->data->user_money, login->data->record_view_count);
    if (rolls) UpdateGameRecord(&*rolls);
    if (!tableOpen()) {
        if (Loading* loading = _loading.get()) loading->UpdateSlider(0.711f);
    }
    Init();
    fair_.OnLogin(seed);  // after Init, which clears the strip
}

// Returns false at once, without calling answered, while a round is open: its seed must not change
// under it. Otherwise it returns true and the outcome comes through answered, with null for a loss
// or for an answer of another kind.
bool KobalSystem::SendFair(const std::string& clientSeed, std::function<void(const Response_Fair*)> answered) {
    if (round_.open()) return false;
    // No roll until the answer says which seed the next round is played with.
    blocker_.Raise(Hold::Fair);
    // Shared because both callbacks below need the same function and each has to hold it until the
    // request ends one way or the other.
    auto done = std::make_shared<std::function<void(const Response_Fair*)>>(std::move(answered));
    requests_.Send(
        Awaited::Fair, Request_Fair(session_.ID.value_or(""), clientSeed), answerTimeoutSeconds,
        [this, done](std::unique_ptr<BaseResponse> answer) {
            // Lowered before the answer is passed on, here and on a loss; a way out that left the
            // hold up would keep the table blocked.
            blocker_.Lower(Hold::Fair);
            (*done)(dynamic_cast<const Response_Fair*>(answer.get()));
        },
        [this, done](Lost) {
            blocker_.Lower(Hold::Fair);
            (*done)(nullptr);
        });
    return true;
}

// Runs after each login except the one that recovers a lost round. The panels are set up first,
// then the strip and the round's hold are cleared, and the round model starts last, on a screen
// that already shows the session's money.
void KobalSystem::Init() {
    if (ChipSelecter* chips = _chipSelecter.get()) chips->Init();
    if (Option* option = _option.get()) option->Init();
    if (Popup* popup = _popup.get()) popup->Init();
    if (ShopManager* shopPanel = shop.get()) {
        shopPanel->Init();
        if (auto reward = engine().settings().GetString(kAdRewardKey)) {
            std::int64_t amount = 0;
            auto [end, error] = std::from_chars(reward->data(), reward->data() + reward->size(), amount);
            // The whole text must be one number above zero: "25000" is taken, while "25000x" or
            // "-5" leaves the shop's own figure. OnPayment writes this entry when a video has
            // paid.
            if (error == std::errc() && end == reward->data() + reward->size() && amount > 0) shopPanel->adReward = amount;
        }
    }
    HideMessage();
    HideCollider();
    UpdateAssets();
    UpdateDataShow();
    // A value given from outside wins over the stored setting and is put into the session too, so
    // that the model and the session agree. Nothing is written to the settings store here.
    if (quickRounds) session_.QuickRound = *quickRounds;
    round_.SetQuick(session_.QuickRound);
    round_.Start();
    if (!tableOpen()) StartCoroutine(LoadComplate(), "LoadComplate");
}

engine::Routine KobalSystem::LoadComplate() {
    if (Loading* loading = _loading.get()) loading->UpdateSlider(1.0f);
    co_await engine::NextFrame{};  // the full bar is drawn once, and the table opens
    if (Loading* loading = _loading.get()) loading->Close();
    // Betting opens only after the loading screen is closed, so no bet can be placed behind it.
    round_.Open();
}

// One press closes one thing, and the order of the tests decides which when several are open.
// Something new that can cover the others has to be tested before them. With nothing open the
// press brings up the quit question.
void KobalSystem::OnClickBack() {
    if (IsShown(_left)) {
        ReturnToTable();
    } else if (IsShown(_video)) {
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

void KobalSystem::RetryLater(std::function<void()> attempt, const std::optional<lang::Text>& refused, bool untrusted) {
    // Taken once and used for the text, the log and the wait: Next moves the backoff on, so a
    // second call would announce one time and wait another.
    const double seconds = retry_.Next();
    // A refusal's own words come first, then the warning of an untrusted server, then the plain
    // status. A refusal without words falls through to the other two.
    const lang::Text status = refused && !refused->empty() ? table::RetryBackoff::Refused(*refused, seconds)
                              : untrusted                  ? table::RetryBackoff::Untrusted(seconds)
                                                           : table::RetryBackoff::Status(seconds);
    // A recovering round has the table open and the loading screen closed, so the status goes to
    // the message strip, for as long as the wait lasts.
    if (round_.recovering()) {
        OnMessage(lang::Tr(kConnectionLost), status, static_cast<float>(seconds));  // over the blocked table
    } else {
        ShowStatus(status);
    }
    engine::Log::Warning(std::string(refused ? "game server refused" : "game server not reached") +
                         "; trying again in " + std::to_string(seconds) + " s");
    StartCoroutine(RetryAfter(seconds, std::move(attempt)), "RetryAfter");
}

// Both parameters are taken by value, because they must live in the coroutine through the wait,
// long after the caller's own have gone.
engine::Routine KobalSystem::RetryAfter(double seconds, std::function<void()> attempt) {
    co_await engine::WaitForSecondsRealtime{seconds};
    attempt();
}

void KobalSystem::ShowStatus(const lang::Text& status) {
    // An empty status wipes the line, as after a good answer, and is not reported to onNotice.
    if (Loading* loading = _loading.get()) loading->ShowStatus(status);
    if (!status.empty() && onNotice) onNotice(status.english(), "");
}

// Rounds: the model plays them; what follows shows what it says.

void KobalSystem::OnClickRoll() { round_.Roll(); }

// The model plays by its own copy, and the session's is what Init hands it after another login;
// setting only one would let the choice flip back.
void KobalSystem::SetQuickRound(bool on) {
    session_.QuickRound = on;
    round_.SetQuick(on);
}

void KobalSystem::DiceResult() { round_.DiceSettled(); }

void KobalSystem::WakeRound() { round_.Wake(); }

table::RoundClock::Time KobalSystem::Now() const { return Time{engine().time().gameTicks()}; }

// The model names a moment on the clock that Now reads, and Invoke wants a delay, so the
// difference in ticks is turned into seconds. A moment 1.5 s ahead calls WakeRound 1.5 s from now,
// which passes it to the model.
void KobalSystem::WakeAt(Time at) {
    Invoke(&KobalSystem::WakeRound, engine::TicksToSeconds((at - Now()).count()));
}

void KobalSystem::StakesChanged(const std::vector<std::int64_t>& stakes) {
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->Rebet(stakes);
    ShowUndo();
}

void KobalSystem::TableCleared() {
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->ResetItems();
    ShowUndo();
}

void KobalSystem::MoneyChanged(bool followBalance) {
    if (followBalance) FollowBalance();
    UpdateAssets();
}

void KobalSystem::ControlsChanged(const table::TableControls& controls) {
    SetShown(_totalBetObject, controls.totalBet);
    SetShown(_lastWinObject, controls.lastWin);
    SetShown(_btnClearBets, controls.clear);
    SetShown(_btnRebet, controls.rebet);
    ShowUndo();
}

void KobalSystem::ChipsPlaced() {
    if (ui::SoundPlayer* sound = _chipSound.get()) sound->Play();
    ShowUndo();
}

void KobalSystem::Refused(table::Refusal why) {
    // There is no default case, so a compiler that warns of unhandled values will point here when
    // a refusal is added. The amounts come from the limits the model itself judged by.
    switch (why) {
        case table::Refusal::LowBalance:
            OnMessage(lang::Tr(kLowBalance), lang::Tr(kToTheShop), 1.0f);
            break;
        case table::Refusal::NoBet:
            OnMessage(lang::Tr(kPleaseBet), "", 1.0f);
            break;
        case table::Refusal::OverSpotLimit:
            OnMessage(lang::Tr("TABLE LIMIT"),
                      lang::Tr("A spot takes at most {amount}.").With("amount", lang::Money(round_.limits().maxStake)), 2.0f);
            break;
        case table::Refusal::OverRoundLimit:
            OnMessage(lang::Tr("TABLE LIMIT"),
                      lang::Tr("A round takes at most {amount}.").With("amount", lang::Money(round_.limits().maxRoundStake)),
                      2.0f);
            break;
        case table::Refusal::UnderSpotLimit:
            OnMessage(lang::Tr("TABLE LIMIT"),
                      lang::Tr("A spot takes at least {amount}.").With("amount", lang::Money(round_.limits().minStake)), 2.0f);
            break;
    }
}

void KobalSystem::PhaseChanged(table::RoundPhase phase) {
    // Every phase but these two holds the table, so a phase added later blocks it until it is
    // named here. That is the safer slip: a bet placed in the middle of a round would upset its
    // stakes.
    const bool held = phase != table::RoundPhase::Closed && phase != table::RoundPhase::Betting;
    if (held) {
        blocker_.Raise(Hold::Round);
    } else {
        blocker_.Lower(Hold::Round);
    }
}

void KobalSystem::Waiting(bool waiting) {
    if (waiting) {
        // Shown for the length of the answer's time-out, so that it does not vanish while the
        // request can still be answered.
        OnMessage(lang::Tr(kWaiting), lang::Tr("Waiting for the game server's answer."),
                  static_cast<float>(answerTimeoutSeconds));
    } else {
        HideWaiting();
    }
}

void KobalSystem::HideWaiting() {
    // Only the wait's own notice goes; a message shown over it since stays.
    if (ui::Label* title = _message.get(); title != nullptr && title->text() == lang::Tr(kWaiting).str()) HideMessage();
}

void KobalSystem::Rolling(const table::PlayedRound& round) {
    // A live table's rolls are checked against its seed chain by its channel, not as the player's own.
    if (!round_.shared()) fair_.OnRound(round.fair ? &*round.fair : nullptr, round.dice);
    // The stakes are asked from the model here because the played round carries its dice and wins,
    // not what was staked.
    if (onRoundAnswered) onRoundAnswered(round, round_.roundStakes());
    auto face = [](std::int64_t value) { return static_cast<std::int32_t>(value); };
    Dice* display = _resultDice.get();
    if (display == nullptr) {
        // Without a dice display there is no landing to wait for, so the model is told at once;
        // otherwise the round would stay at the roll.
        round_.DiceSettled();
        return;
    }
    // Both ways hand the display the same three dice and end in DiceResult, from which the model
    // goes on to the result.
    if (round_.quick()) {
        display->Land(face(round.dice[0]), face(round.dice[1]), face(round.dice[2]), [this] { DiceResult(); });
        return;
    }
    display->Roll(face(round.dice[0]), face(round.dice[1]), face(round.dice[2]), [self = engine::MakeHandle(this)] {
        if (KobalSystem* system = self.get()) system->DiceResult();
    });
}

// Collects two lists from the round's wins: the winning spots to light up, and the amounts to
// write on those that paid. When they appear depends on the dice still lying over the board.
void KobalSystem::Settled(const table::PlayedRound& round, const std::vector<std::int64_t>& stakes) {
    std::vector<std::int64_t> winners;
    std::vector<std::pair<std::int64_t, lang::Text>> paid;
    winners.reserve(round.wins.size());
    for (const table::PlayedRound::Win& win : round.wins) {
        winners.push_back(win.betType);
        // Every type the roll wins is listed; one staked nothing pays nothing. A spot says what
        // it won over its stake, and under it all that came back.
        if (win.winnings <= 0) continue;
        const auto at = static_cast<std::size_t>(win.betType);
        // A bet type outside the stakes counts as staked nothing, and the index is used only once
        // its sign and its size have been checked.
        const std::int64_t staked = win.betType >= 0 && at < stakes.size() ? stakes[at] : 0;
        // A spot staked 10,000 that pays 30,000 reads +20K with 30K back. One that returns 5,000
        // of 10,000 reads −5K, although it is among the winners.
        const std::int64_t won = win.winnings - staked;
        // In short figures, as the chips read: the narrowest spot holds them.
        paid.emplace_back(win.betType, (won > 0 ? "+" : won < 0 ? "−" : "") + lang::Compact(won < 0 ? -won : won) +
                                           "\n" + lang::Tr("{amount} back").With("amount", lang::Compact(win.winnings)));
    }
    // The thrown dice rest over the board's middle rows: the winners light up once they have
    // left, and the chips clear when they would have, three seconds after the settling.
    const Dice* dice = _resultDice.get();
    const double wait = dice != nullptr ? dice->SecondsUntilGone() : 0;
    if (wait > 0) {
        // The lists are moved into the coroutine, since this call returns long before the wait is
        // over.
        StartCoroutine(MarkBoardAfter(wait, std::move(winners), std::move(paid)), "MarkBoardAfter");
    } else {
        // A quick round's chips clear with its losing chips, the steps after the result.
        MarkBoard(winners, paid,
                  round_.quick() ? std::chrono::duration<double>(round_.chipsStayAfterResult()).count()
                                 : DiceSlotItem::kResetDelay);
    }
    if (round.record) {
        // Copied because the round is read-only here and UpdateGameRecord takes a pointer to a
        // list it may change.
        std::vector<std::vector<std::int64_t>> rolls = *round.record;
        UpdateGameRecord(&rolls);
    }
    if (onRoundPlayed) onRoundPlayed(round);
}

void KobalSystem::MarkBoard(const std::vector<std::int64_t>& winners,
                            const std::vector<std::pair<std::int64_t, lang::Text>>& paid, double clearAfter) {
    DiceSlotItemList* board = _ListDiceSlotItem.get();
    if (board == nullptr) return;
    board->SetWinEvent(winners, clearAfter);
    for (const auto& [betType, text] : paid) board->ShowPaid(betType, text);
}

engine::Routine KobalSystem::MarkBoardAfter(double seconds, std::vector<std::int64_t> winners,
                                            std::vector<std::pair<std::int64_t, lang::Text>> paid) {
    co_await engine::WaitForSeconds{seconds};
    // The time already waited is taken off, so the chips clear at the same moment either way: with
    // a delay of 3 s and dice gone after 1.2 s, 1.8 s remain. A longer wait gives 0 and not a
    // negative time.
    MarkBoard(winners, paid, std::max(0.0, DiceSlotItem::kResetDelay - seconds));
}

// Shows the result on the strip with its sound while the chips still lie on the table. A notice
// from the round's checks takes the place of the figures altogether and stays up longer.
void KobalSystem::ResultShown(const table::RoundResult& result) {
    // What came back against what was staked: a win can return less than the round staked.
    const lang::Text net = NetText(result.net());
    // The sound follows the net, not the title: a win that returns less than the stake is heard as a loss.
    if (ui::SoundPlayer* sound = (result.net() > 0 ? _soundWin : _soundLose).get()) sound->Play();
    if (result.notice) {
        // What the round's checks found matters more than its win, which the labels show.
        OnMessage(result.notice->first, result.notice->second, 8.0f);
    } else {
        lang::Text title = lang::Tr(kNoWin);
        lang::Text body = net;
        // With 50,000 staked, 80,000 back reads YOU WIN with +30,000 under it. 6,000 back makes −$
        // 44,000 the title, with what came back and what was staked below. Nothing back keeps the
        // no-win title over −50,000, and an even round takes the second form with a net of zero.
        if (result.winnings >= 1 && result.net() > 0) {
            title = lang::Tr("YOU WIN");
            body = BackText(result.winnings) + "\n" + net;
        } else if (result.winnings >= 1) {
            // Something came back, yet the round lost: what it came to is the headline.
            title = NetMoney(result.net());
            body = BackText(result.winnings) + "\n" + lang::Tr("{amount} staked").With("amount", lang::Money(result.staked));
        }
        // A round whose answer had to be asked for again says so under its figures.
        if (result.late) body = body + "\n" + lang::Tr("This round's answer came late.");
        // A late round has one more line to read and stays up twice as long.
        OnMessage(title, body, result.late ? 4.0f : 2.0f);
    }
    if (GooglePlay* play = GooglePlay::Instance()) play->SaveScore();
    // Relies on EndRound having run already: it moved the round's total into BeforeTotalBet and
    // set TotalBet to zero, the figure that ChipsGone puts on the label later.
    SetMoney(_totalBet, session_.BeforeTotalBet());  // the round's chips are still on the table
}

void KobalSystem::ChipsGone() { SetMoney(_totalBet, session_.TotalBet()); }

void KobalSystem::Recovering(const std::string& why) {
    engine::Log::Warning("round not completed: " + why);
    OnMessage(lang::Tr(kConnectionLost), lang::Tr(why) + "\n" + lang::Tr(kBalanceAgain), 3.0f);
    // The balance comes with a new login, the one source that says whether the lost round was
    // played. OnLogin sees that the round is recovering and hands the money to Resume instead of
    // starting afresh.
    SendLogin();
}

void KobalSystem::RoundRefused(const std::string& why, bool chipsKept) {
    engine::Log::Warning("round refused: " + why);
    // The count of record views is drawn again from the session, which may have changed with the
    // round.
    UpdateDataShow();
    OnMessage(lang::Tr("ROUND REFUSED"),
              Translated(why) + "\n" +
                  (chipsKept ? lang::Tr("Your chips stay on the table.") : lang::Tr("Your chips are back in your balance.")),
              3.0f);
}

// Stays up for a whole answer time-out, as long as the new try may take, and another message
// replaces it sooner.
void KobalSystem::AskingAgain(const std::string& why) {
    OnMessage(lang::Tr(kConnectionLost), lang::Tr(why) + "\n" + lang::Tr("Asking the server again for this round."),
              static_cast<float>(answerTimeoutSeconds));
    if (onAskedAgain) onAskedAgain();
}

void KobalSystem::Resumed(const std::string& why) {
    UpdateDataShow();
    OnMessage(lang::Tr(kConnectionLost), lang::Tr(why) + "\n" + lang::Tr(kBalanceAgain), 3.0f);
}

void KobalSystem::Ended() {
    if (onRoundEnded) onRoundEnded();
}

void KobalSystem::Notice(const std::string& title, const std::string& text) { OnMessage(title, text, 8.0f); }

// Draws the whole state of a shared table anew at each word from it: the countdown, the betting
// window, the player count and the others' stakes. Nothing here builds on the word before, so a
// missed one is made good by the next.
void KobalSystem::TableChanged(const table::SharedTable& table) {
    SetShown(_gameTimer, true);
    if (GameTimer* timer = _gameTimer.get()) {
        // The server's clock is the countdown's: each word of the table sets it again.
        const auto seconds = static_cast<std::int32_t>(std::ceil(table.betting ? table.secondsLeft : 0));
        auto redAtFive = std::make_shared<GameTimer::TimeSequence>(
            5.0f, [handle = _gameTimer] {
                if (GameTimer* target = handle.get()) target->SetTimeColor(ui::colors::Red);
            });
        if (table.betting) {
            // The colour is chosen at the start as well, for a word that comes with five seconds
            // or fewer left: 4.2 s starts red, while 5.3 s becomes 6 and starts white until the
            // sequence turns it.
            timer->TimerStart(seconds > 5 ? ui::colors::White : ui::colors::Red, seconds, std::move(redAtFive));
        } else {
            timer->_run = false;
        }
    }
    SetShown(_betWindow, table.betting);
    // Dimmed for as long as the table is shared; UseChannel gives it its normal look back when the
    // player returns to the own table.
    if (ui::Button* roll = _btnRoll.get()) roll->SetLook(ui::ButtonLook::Disabled);
    if (ui::Label* players = _players.get()) {
        players->gameObject().SetActive(true);
        players->SetText(lang::TrN("{n} PLAYER", "{n} PLAYERS", table.players));
    }
    // Each spot shows what the others stake on it beside the player's own chips.
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) {
        for (std::size_t i = 0; i < board->_listDiceSlotItem.size(); ++i) {
            DiceSlotItem* spot = board->_listDiceSlotItem[i].get();
            if (spot == nullptr) continue;
            // The totals include the player's own chips, so these are taken off: 70,000 on a spot
            // with 20,000 of them the player's shows +50K. A list shorter than the board counts as
            // zero for the spots it lacks, and a spot without others' chips shows nothing.
            const std::int64_t others = (i < table.totals.size() ? table.totals[i] : 0) -
                                        (i < table.stakes.size() ? table.stakes[i] : 0);
            // Compact, as the chips read ("+50K"), so that it fits the smallest spot.
            spot->ShowOthers(others > 0 ? "+" + lang::Compact(others) : lang::Text());
        }
    }
}

void KobalSystem::BetsOpen(double seconds) {
    // Part of a second counts as a whole one, as on the timer: 14.3 s is announced as 15.
    OnMessage(lang::Tr(kPlaceYourBets),
              lang::Tr("{seconds} s").With("seconds", platform::Culture::FormatPlain(static_cast<std::int64_t>(std::ceil(seconds)))),
              2.0f);
}

void KobalSystem::BetsClosed() { OnMessage(lang::Tr(kNoMoreBets), "", 2.0f); }

void KobalSystem::BetRefused(const std::string& why) { OnMessage(lang::Tr("BET REFUSED"), Translated(why), 2.0f); }

void KobalSystem::UpdateGameRecord(std::vector<std::vector<std::int64_t>>* gameRecord) {
    // No record means no news, so the history and the board keep the rolls they show. Otherwise
    // both are fed from the same list and cannot differ.
    if (gameRecord == nullptr) return;
    if (ScoreBoard* history = _scoreBoard.get()) history->UpdateData(*gameRecord);
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->UpdateGameRecored(*gameRecord);
}

// Record views, payments and the server clock.

void KobalSystem::HideCollider() { blocker_.Lower(Hold::Round); }

void KobalSystem::UpdateDataShow() {
    ui::Label* label = _dataShowCount.get();
    if (label == nullptr) return;
    const std::int64_t views = session_.DataShowCount;
    std::string text = "(";  // built in steps: g++ 12 warns falsely on "(" + string&&
    text += platform::Culture::FormatPlain(views);
    text += "/10)";
    label->SetText(text);
    label->color = views > 0 ? ui::colors::White : ui::colors::Gray;
}

void KobalSystem::OnClickWinRate() {
    // The count is not lowered here. The server keeps it, and its answer to the payment brings the
    // new figure to OnPayment.
    if (session_.DataShowCount >= 1) {
        StartCoroutine(CorDataShow(), "CorDataShow");
    } else {
        OnMessage(lang::Tr(kNoViews), lang::Tr("No record views are left."), 1.0f);
    }
}

// The rates are shown for five seconds as soon as the request is out, without waiting for its
// answer. The hold lasts as long as the display, whatever becomes of the payment in that time.
engine::Routine KobalSystem::CorDataShow() {
    Payment("", wire::payment::record_view);
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->ActiveWinRate(true);
    blocker_.Raise(Hold::RecordView);
    co_await engine::WaitForSeconds{5.0};
    if (DiceSlotItemList* board = _ListDiceSlotItem.get()) board->ActiveWinRate(false);
    blocker_.Lower(Hold::RecordView);
}

void KobalSystem::OnClickAD() {
    if (RewardedAds* ads = RewardedAds::Instance()) ads->ShowAdvertise();
}

// The tap does not open the shop itself: it asks the server for the video counters, and OnPayment
// shows the shop once they have come. The chips are cleared first, and the hold keeps new ones off
// the table during the wait.
void KobalSystem::OnClickShop() {
    ClearBet();
    blocker_.Raise(Hold::Shop);
    Payment("", wire::payment::ad_info);
}

void KobalSystem::OnClickOption() { SetShown(_option, true); }

void KobalSystem::OnClickLive() {
    // Any hold that is up, a round's or a payment's, makes the tap do nothing, since what it waits
    // for belongs to the present table.
    if (onClickLive && !blocker_.Up()) onClickLive();
}

void KobalSystem::Payment(const std::string& productId, const std::string& type) {
    const std::string id = session_.ID.value_or("");
    const table::Payments::Kind kind = table::Payments::KindOf(type);
    // A watched video's chips are booked before the table takes another bet.
    if (type == wire::payment::ad_view) blocker_.Raise(Hold::AdView);
    // The number of rounds sent is noted together with the request, so that OnPayment can tell
    // whether a round went out while the payment was under way.
    requests_.Send(
        kind.request,
        Request_Payment(id, type, productId, table::Payments::Receipt(productId, id, engine().wallClock().UtcNow())),
        answerTimeoutSeconds,
        [this, type, mark = round_.sent()](std::unique_ptr<BaseResponse> answer) {
            OnPayment(std::move(answer), type, mark);
        },
        [this, hold = kind.hold](Lost) {
            // No answer: let the player go on; the counters stay as the server last said.
            blocker_.Lower(hold);
            OnMessage(lang::Tr(kConnectionLost), lang::Tr("The server did not answer. Please try again."), 2.0f);
        });
}

// An answer goes one of several ways. An error code or missing data ends it with the table
// unchanged; a state other than success tells the player why but still brings the balance and the
// counters; success also renews the shop. The payment's hold is lowered before all of them, so no
// return leaves it up.
void KobalSystem::OnPayment(std::unique_ptr<BaseResponse> answer, const std::string& type,
                            std::uint64_t roundsAtSend) {
    // A record view keeps its own hold while it is on display.
    blocker_.Lower(table::Payments::KindOf(type).hold);
    auto* payment = dynamic_cast<Response_Payment*>(answer.get());
    if (payment != nullptr && payment->errCode != 0) {
        // Nothing was booked: the table stays as the server last said.
        engine::Log::Warning("payment refused: " + payment->message.value_or(""));
        OnMessage(lang::Tr("NOT BOOKED"), table::RefusalText(payment->errCode, payment->message), 2.0f);
        return;
    }
    if (payment == nullptr || !payment->data) return;
    const Response_Payment::Data& data = *payment->data;
    if (data.state != wire::state::success) {
        // The server's counters and balance are still the table's; only what was asked is not.
        const std::string state = data.state.value_or("");
        engine::Log::Warning("payment not booked: " + state);
        const lang::Text why = state == wire::state::no_record_view_left ? lang::Tr("No record views are left.")
                               : state == wire::state::no_ad_view_left   ? lang::Tr("No videos are left for now.")
                               : state == wire::state::balance_full      ? lang::Tr("The balance is full.")
                                                                         : table::RefusalText(0, data.state);
        OnMessage(lang::Tr("NOT BOOKED"), why, 2.0f);
    }
    KobalLocalDB* session = &session_;
    // A payment sent when 7 rounds had gone out and answered when there are 8 carries a balance
    // that may not know the eighth; taking it could wipe out that round's win or loss.
    if (table::Payments::BalanceApplies(roundsAtSend, round_.sent(), round_.open())) {
        TakeServerBalance(data.total_money);
    } else {
        // The server may have booked it before or after a round: the round's answer is the balance.
        engine::Log::Info("payment answer's balance left to the round played since");
    }
    if (type == wire::payment::ad_view && data.money > 0) {
        // The server says what a video pays only when it pays one: kept for the shop's next visits.
        if (ShopManager* shopPanel = shop.get()) shopPanel->adReward = data.money;
        // Kept as text and saved at once, so that Init can give the shop the same figure at the
        // next start.
        engine().settings().SetString(kAdRewardKey, std::to_string(data.money));
        engine().settings().Save();
        OnMessage(lang::Tr("FREE CHIPS"), "+" + lang::Money(data.money), 2.0f);  // what the video paid
    }
    session->ADViewCount = data.ad_view_count;
    session->ADViewMax = data.ad_view_max;
    session->DataShowCount = data.record_view_count;
    UpdateSrvDate(data.svr_date);
    // The counters and the server's clock above are taken in either case. What follows, the time
    // of the next videos and the opening of the shop, needs a payment that went through.
    if (data.state != wire::state::success) {
        UpdateAssets();
        UpdateDataShow();
        return;
    }
    if (ShopManager* shopPanel = shop.get()) shopPanel->ADComplateTime = data.ad_view_renewal_time;
    UpdateAssets();
    if (ShopManager* shopPanel = shop.get()) shopPanel->UpdateItems();
    UpdateDataShow();
    // This is where the shop opens after OnClickShop: its object is switched on first and then set
    // up with the counters that have just come in.
    if (type == wire::payment::ad_info) {
        if (ShopManager* shopPanel = shop.get()) {
            shopPanel->gameObject().SetActive(true);
            shopPanel->Init();
        }
    }
}

// The session has noted the server's figure as the balance before the round even when it returns
// false, so clearing the chips ends on that figure and not on the old one.
void KobalSystem::TakeServerBalance(std::int64_t serverBalance) {
    // The server no longer covering the chips on the table: they go back.
    if (!session_.TakeServerBalance(serverBalance)) ClearBet();
}

void KobalSystem::UpdateSrvDate(engine::DateTime date) {
    srvDate = date;
    // The running clock is stopped before a new one starts. Two at once would each add a second,
    // and the server's time would run twice as fast.
    StopCoroutine("CorUpdateSrvDate");
    StartCoroutine(CorUpdateSrvDate(), "CorUpdateSrvDate");
}

// Carries the server's time on between its answers, a second for each second of real time, until
// UpdateSrvDate stops it. Small delays add up, and the next payment's answer sets them right.
engine::Routine KobalSystem::CorUpdateSrvDate() {
    for (;;) {
        co_await engine::WaitForSecondsRealtime{1.0};
        srvDate += std::chrono::seconds(1);
    }
}

// Measured against the server's time and not the device's clock: a renewal at 12:10 seen at 12:04
// leaves six minutes. Once the renewal has passed the result is negative, and without a shop the
// earliest date stands in, so nothing is left to wait for.
engine::TimeSpan KobalSystem::ADremainTime() const {
    const ShopManager* shopPanel = shop.get();
    engine::DateTime renewal = shopPanel != nullptr ? shopPanel->ADComplateTime : engine::kDateTimeMin;
    return renewal - srvDate;
}
