// The table's presenter: the face of the table's operations (start-up and sign-in, betting,
// rounds, the message strip, record views, payments and the server clock). One object of
// the table scene. The round is its model (table::Round), which owns the chips per bet type,
// the undo steps and the round's phase and reaches the server through a RoundChannel; the
// presenter forwards the taps to it and shows what it says on the scene's widgets. The money
// is the session's (KobalLocalDB), the input blocker its BlockerHolds', the awaited answers
// its AwaitedRequests', and the checkable rolls its FairPlay's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/MonoSingleton.h"
#include "lang/Text.h"
#include "table/AwaitedRequests.h"
#include "table/BetHistory.h"
#include "table/BlockerHolds.h"
#include "table/FairPlay.h"
#include "table/HttpRoundChannel.h"
#include "table/Payments.h"
#include "table/RetryBackoff.h"
#include "table/Round.h"
#include "ui/Geometry.h"

namespace ui {
class Label;
class Sprite;
class Button;
class SoundPlayer;
class InputBlocker;
}  // namespace ui

class Loading;
class ShopManager;
class Dice;
class DiceSlotItemList;
class ScoreBoard;
class ChipSelecter;
class GameTimer;
class Option;
class Popup;
class BaseRequest;
class BaseResponse;
class Response_Login;
class Response_Fair;
class KobalLocalDB;

class KobalSystem : public MonoSingleton<KobalSystem>, private table::RoundEvents, private table::RoundClock {
public:
    // The session is the player's for as long as the process runs; the table plays its money.
    explicit KobalSystem(KobalLocalDB& session);
    ~KobalSystem() override;
    KobalSystem(const KobalSystem&) = delete;
    KobalSystem& operator=(const KobalSystem&) = delete;

    // Scene references, set when the scene is built.
    engine::Handle<Loading> _loading;
    engine::Handle<ShopManager> shop;
    engine::Handle<ui::Label> _dataShowCount;  // record views left, "(n/10)"
    engine::Handle<ui::Button> _btnRebet;
    engine::Handle<ui::Button> _btnClearBets;
    engine::Handle<ui::Button> _btnUndo;
    engine::Handle<ui::Button> _btnDouble;
    engine::Handle<ui::Button> _btnRoll;  // dim at a live table, which rolls by itself
    engine::Handle<ui::Label> _totalBalance;
    engine::Handle<ui::Label> _totalBet;
    engine::Handle<ui::Label> _lastWin;
    engine::Handle<engine::GameObject> _totalBetObject;  // shown while betting
    engine::Handle<engine::GameObject> _lastWinObject;   // shown after a round and a clear
    engine::Handle<Dice> _resultDice;
    engine::Handle<DiceSlotItemList> _ListDiceSlotItem;
    engine::Handle<ScoreBoard> _scoreBoard;
    engine::Handle<ChipSelecter> _chipSelecter;
    engine::Handle<ui::Label> _chipLimits;  // what a spot takes, beside the chips; hidden without limits
    engine::Handle<ui::SoundPlayer> _chipSound;
    engine::Handle<ui::SoundPlayer> _soundWin;   // a round that came out ahead
    engine::Handle<ui::SoundPlayer> _soundLose;  // one that did not
    engine::Handle<ui::Label> _message;  // the strip's title; its object is the strip
    engine::Handle<ui::Label> _messageText;
    engine::Handle<ui::Sprite> _messageBack;
    // Where the strip stands: across the table's middle, or, while a panel is open, clear of
    // its window at the top of the screen.
    struct StripPlace {
        ui::Rect back, title, text;
        float titleSize = 0, textSize = 0;
    };
    StripPlace stripOverTable, stripOverPanel;
    engine::Handle<ui::InputBlocker> _colliderTop;
    engine::Handle<Option> _option;
    engine::Handle<Popup> _popup;
    engine::Handle<engine::GameObject> _stats;  // the session's figures; the back key closes them
    engine::Handle<engine::GameObject> _fair;   // the checkable rolls; the back key closes them
    engine::Handle<engine::GameObject> _ranking;  // the leaderboard; the back key closes it
    engine::Handle<engine::GameObject> _help;  // the rules and pay table; the back key closes it
    engine::Handle<engine::GameObject> _video;    // a rewarded video playing; the back key closes it
    engine::Handle<engine::GameObject> _left;     // the table left, with the way back to it
    engine::Handle<GameTimer> _gameTimer;           // a shared table's betting countdown
    engine::Handle<engine::GameObject> _betWindow;  // the countdown's panel, shown while the table takes bets
    engine::Handle<ui::Label> _players;             // how many play at a shared table
    engine::Handle<ui::Button> _btnLive;            // to the live table and back; shown where there is one
    std::function<void()> closeVideo;             // ends the video playing early, a skip
    std::function<void()> onClickLive;            // what the live table's button does, set by the game
    engine::DateTime srvDate = engine::kDateTimeMin;
    engine::Handle<engine::AudioSource> audioSourceBGM;

    [[nodiscard]] KobalLocalDB& session() const { return session_; }
    // The round: its chips, its phase and its operations.
    [[nodiscard]] table::Round& round() { return round_; }
    [[nodiscard]] const table::Round& round() const { return round_; }
    // Rounds go through this channel from now on; none: the HTTP round of the game server.
    // The channel outlives its use here.
    void UseChannel(table::RoundChannel* channel);

    // Chips per bet type in the current bet (between rounds, in the last one), and whether
    // the next chip starts a new bet.
    [[nodiscard]] const table::BetHistory::Chips& betHistory() const { return round_.chips(); }
    [[nodiscard]] bool isNewBet() const { return round_.isNewBet(); }

    // Betting.
    // Pays one chip a spot took from the balance and records it.
    void OnClickDiceSlotItem(std::int64_t betType, std::int64_t betMoney);
    void OnClickRebet();
    void OnClickClearBet();
    // Takes the round's chips off the table; the history stays for a rebet.
    void ClearBet();
    // Takes the last chip placed (a rebet or a double as a whole) back to the balance, the
    // table then as before it; nothing while the blocker is up or when nothing is left.
    void OnClickUndo();
    // Doubles every stake on the table when the balance covers all of it.
    void OnClickDouble();
    // LIVE: to the game server's live table, or back to the player's own.
    void OnClickLive();
    [[nodiscard]] bool CanUndo() const { return round_.canUndo(); }
    // A tap of a chip, or of a spot with the chip selected, that the balance cannot cover
    // says so; it does nothing else.
    void SayIfShort(std::int64_t amount);
    void SayIfShortOfTheChip();
    // Rewrites the balance, total-bet and last-win labels and refreshes the chip buttons.
    void UpdateAssets();

    // Message strip. A hide is never cancelled: it hides whatever the strip shows then.
    // Texts in English (a std::string) are shown through the catalog where they were marked.
    void OnMessage(const lang::Text& msgTitle, const lang::Text& msgText, float onCloseTime);
    void OnMessage(const std::string& msgTitle, const std::string& msgText, float onCloseTime) {
        OnMessage(lang::Text(msgTitle), lang::Text(msgText), onCloseTime);
    }
    void HideMessage();

    void GameQuit();
    // A page cannot end its program: there QUIT leaves the table for a screen that says so,
    // with the way back, and the frames go on.
    bool quitLeavesTable = false;
    void ReturnToTable();
    [[nodiscard]] bool tableLeft() const;

    // Start-up and the back key.
    void SetApplication();
    void GameGenealogy();
    void Init();
    void OnClickBack();

    // Rounds.
    void OnClickRoll();
    // The dice have settled on the round's answer: the round is settled.
    void DiceResult();
    // Hands the record to the history board and the win rates; nothing when absent.
    void UpdateGameRecord(std::vector<std::vector<std::int64_t>>* gameRecord);

    // Record views, payments and the server clock.
    // The round's delayed step: the round lets go of the input blocker.
    void HideCollider();
    void UpdateDataShow();
    void OnClickWinRate();
    void OnClickAD();
    void OnClickShop();
    void OnClickOption();
    void Payment(const std::string& productId, const std::string& type);
    void UpdateSrvDate(engine::DateTime date);
    // The shop's renewal time minus the server clock; negative once it has passed.
    [[nodiscard]] engine::TimeSpan ADremainTime() const;

    // Settings of the deployment.
    std::string storeUrl = "market://details?id=com.kobal.sicbo";
    double answerTimeoutSeconds = 15;  // an answer later than this counts as lost
    // This run's quick rounds over the player's setting (--quick, a headless run of --rounds).
    std::optional<bool> quickRounds;
    // The player's setting, from the next round on; the OPTIONS switch calls it.
    void SetQuickRound(bool on);
    std::optional<std::filesystem::path> fairFolder;  // where the rounds are kept for checking; none: in memory

    static constexpr const char* kLowBalance = lang::Mark("LOW BALANCE.");
    static constexpr const char* kToTheShop = lang::Mark("Free chips in the SHOP.");
    static constexpr const char* kPleaseBet = lang::Mark("PLEASE BET.");
    static constexpr const char* kAdRewardKey = "ADReward";  // what the last video paid
    // From the result step until the spots clear their chips (three seconds after the marking).
    static constexpr double kChipsStayAfterResult =
        std::chrono::duration<double>(table::Round::kChipsStayAfterResult).count();
    static constexpr const char* kNoWin = lang::Mark("NO WIN");
    static constexpr const char* kNoViews = lang::Mark("NO VIEWS LEFT");
    static constexpr const char* kWaiting = lang::Mark("PLEASE WAIT");
    static constexpr const char* kConnectionLost = lang::Mark("CONNECTION LOST");
    static constexpr const char* kBalanceAgain = lang::Mark("Your balance is being restored from the server.");
    static constexpr const char* kPlaceYourBets = lang::Mark("PLACE YOUR BETS");
    static constexpr const char* kNoMoreBets = lang::Mark("NO MORE BETS");

    // Checkable rolls: the player's seed, the rounds kept and the verdict of a reveal.
    [[nodiscard]] table::FairPlay& Fair() { return fair_; }
    // At a live table: its rolls, each checked against its seed chain; else none.
    [[nodiscard]] const table::SharedRolls* SharedRolls() const { return round_.channel().Rolls(); }

    // Whether the loading panel has closed on an open table.
    [[nodiscard]] bool tableOpen() const { return round_.phase() != table::RoundPhase::Closed; }
    // Whether an answer of the game server is awaited.
    [[nodiscard]] bool awaitingAnswer() const { return requests_.Awaiting(); }
    // Whether the table is open, nothing holds it and no answer is awaited: a tap places a chip.
    [[nodiscard]] bool takesBets() const { return round_.betting() && !blocker_.Up() && !requests_.Awaiting(); }
    // The payout of each bet type, entry i for type i, as the server sent it at start-up.
    [[nodiscard]] const std::vector<std::int64_t>& payouts() const { return payouts_; }
    // The server's limits from now on: the table refuses past them and shows them beside the chips.
    void SetLimits(const table::StakeLimits& limits);

    // The taps of a player, for players without a screen: a chip button of a kind (1 to 5),
    // a bet spot of a bet type.
    void OnClickChip(std::int32_t kind);
    void OnClickSlot(std::int64_t betType);
    // Told of every round that is played, when its dice have settled.
    std::function<void(const table::PlayedRound&)> onRoundPlayed;
    // A round and its stakes, entry i for bet type i, as sent to the server, as soon as its
    // answer is in, before the dice roll: what is kept of it then outlives a game closed
    // during the roll.
    std::function<void(const table::PlayedRound&, const std::vector<std::int64_t>&)> onRoundAnswered;
    // Told when a round has ended and the table takes bets again, or its recovery has.
    std::function<void()> onRoundEnded;
    // A round's answer did not come, and the server is asked for it again.
    std::function<void()> onAskedAgain;
    // Told of every notice the strip or the loading panel shows: title and text.
    std::function<void(const std::string&, const std::string&)> onNotice;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    using Awaited = table::AwaitedRequests::Kind;
    using Lost = table::AwaitedRequests::Lost;
    using Hold = table::BlockerHolds::Hold;

    void OnGenealogy(std::unique_ptr<BaseResponse> answer);
    void OnLogin(std::unique_ptr<BaseResponse> answer);
    // Sends "fair" for the checkable rolls; false while a round is open.
    bool SendFair(const std::string& clientSeed, std::function<void(const Response_Fair*)> answered);
    // roundsAtSend: the rounds sent when it was sent.
    void OnPayment(std::unique_ptr<BaseResponse> answer, const std::string& type, std::uint64_t roundsAtSend);
    // Takes the server's balance of a payment answer, with the chips on the table already paid from it.
    void TakeServerBalance(std::int64_t serverBalance);
    void SendLogin();
    // Start-up or a round's recovery could not reach the server: try again after a while.
    // `refused`: what the server said when it answered with a refusal; none when not reached.
    // `untrusted`: the server's certificate was not trusted.
    void RetryLater(std::function<void()> attempt, const std::optional<lang::Text>& refused = std::nullopt,
                    bool untrusted = false);
    // What the loading panel says while the table starts.
    void ShowStatus(const lang::Text& status);
    void HideWaiting();
    // Refreshes the chip buttons after the balance changed.
    void FollowBalance();
    // The model's next step is due.
    void WakeRound();
    // Whether a panel is open over the table, and the strip placed to clear it.
    [[nodiscard]] bool PanelOpen() const;
    void PlaceStrip();
    void ShowUndo();

    engine::Routine Login();
    engine::Routine GotoPlayStore();
    engine::Routine LoadComplate();
    engine::Routine CorDataShow();
    engine::Routine CorUpdateSrvDate();
    engine::Routine RetryAfter(double seconds, std::function<void()> attempt);
    // Lights the winners and what they paid; every spot clears its chips `clearAfter` later.
    void MarkBoard(const std::vector<std::int64_t>& winners, const std::vector<std::pair<std::int64_t, lang::Text>>& paid,
                   double clearAfter);
    engine::Routine MarkBoardAfter(double seconds, std::vector<std::int64_t> winners,
                                   std::vector<std::pair<std::int64_t, lang::Text>> paid);

    // table::RoundEvents: the widgets follow the round.
    void StakesChanged(const std::vector<std::int64_t>& stakes) override;
    void TableCleared() override;
    void MoneyChanged(bool followBalance) override;
    void ControlsChanged(const table::TableControls& controls) override;
    void ChipsPlaced() override;
    void Refused(table::Refusal why) override;
    void PhaseChanged(table::RoundPhase phase) override;
    void Waiting(bool waiting) override;
    void Rolling(const table::PlayedRound& round) override;
    void Settled(const table::PlayedRound& round, const std::vector<std::int64_t>& stakes) override;
    void ResultShown(const table::RoundResult& result) override;
    void ChipsGone() override;
    void Recovering(const std::string& why) override;
    void Resumed(const std::string& why) override;
    void RoundRefused(const std::string& why, bool chipsKept) override;
    void AskingAgain(const std::string& why) override;
    void Ended() override;
    void Notice(const std::string& title, const std::string& text) override;
    void TableChanged(const table::SharedTable& table) override;
    void BetsOpen(double seconds) override;
    void BetsClosed() override;
    void BetRefused(const std::string& why) override;
    // table::RoundClock: the round counts game time and is woken by a delayed call.
    [[nodiscard]] Time Now() const override;
    void WakeAt(Time at) override;

    KobalLocalDB& session_;
    table::BlockerHolds blocker_{_colliderTop};
    table::AwaitedRequests requests_{*this};
    table::HttpRoundChannel httpRound_;
    table::Round round_;
    table::RetryBackoff retry_;
    std::vector<std::int64_t> payouts_;
    table::FairPlay fair_;
    std::map<std::string, lang::Text> notices_;  // the checks' notices by their English, as worded
    const StripPlace* stripAt_ = nullptr;
};
