// The player's session: who plays, the balance and the chips of the current round, what
// clear and rebet fall back on, the last win, the server's counters and the sound switches.
// One per process.
//
// The session owns the money. Balance, total bet, the balance before the round, the
// rebet's need and the last win change only through the named operations below, and
// while chips are placed, cleared or re-placed balance + total bet = the balance before
// the round, which is what the server holds. It does not hold between a round's settling
// (the server's new balance) and its end, which closes the round's bookkeeping.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/ChipWallet.h"
#include "engine/Singleton.h"

class KobalLocalDB : public Singleton<KobalLocalDB>, public ChipWallet {
public:
    std::int32_t BetType = 0;  // selected chip, 1 to 5; 0 for none
    std::int32_t TotalGameCount = 0;
    std::array<std::int32_t, 3> DiceResult{0, 0, 0};
    std::int64_t DataShowCount = 0;  // record views left
    std::int64_t ADViewMax = 0;
    std::int64_t ADViewCount = 0;
    bool SoundBGM = false;
    bool SoundEffect = false;
    bool QuickRound = false;  // the player's setting; off when never set
    std::optional<std::string> ID;
    std::optional<std::string> Name;
    std::vector<std::vector<std::int64_t>> GameRecord;
    std::map<std::int64_t, std::int64_t> BetInfo;
    // Told whether the music is to play once Init has read the switches; the table's music.
    std::function<void(bool on)> onMusic;

    static constexpr const char* kSoundBGMKey = "SoundBGM";
    static constexpr const char* kSoundEffectKey = "SoundEffect";
    static constexpr const char* kQuickRoundKey = "QuickRound";

    // The money, read-only.
    [[nodiscard]] std::int64_t TotalBalance() const { return totalBalance_; }
    [[nodiscard]] std::int64_t TotalBet() const { return totalBet_; }
    [[nodiscard]] std::int64_t BeforeBalance() const { return beforeBalance_; }
    [[nodiscard]] std::int64_t BeforeTotalBet() const { return beforeTotalBet_; }  // what a rebet needs
    [[nodiscard]] std::int64_t LastWin() const { return lastWin_; }

    // Starts the session from the server's login answer, then the sound switches from the
    // settings store (a missing switch is stored as on) and the quick round's, then the music.
    void Init(std::int64_t startBalance, std::int64_t dataShowCount);

    // Moves chips from the balance onto the table.
    void Stake(std::int64_t amount);
    // Moves chips from the table back to the balance (an undo).
    void TakeBack(std::int64_t amount);
    // A rebet: the balance before it is the round's, then its chips go on the table.
    void Restake(std::int64_t amount);
    // Every chip on the table back to the balance, as before the round.
    void ClearBets();
    // A new bet begins: a rebet will need the balance it begins with.
    void BeginNewBet() { beforeTotalBet_ = totalBalance_; }
    void SetRebetNeed(std::int64_t amount) { beforeTotalBet_ = amount; }
    // The server played the round: its balance and what the round won.
    void Settle(std::int64_t serverBalance, std::int64_t winnings);
    // Closes the round's bookkeeping: its total is what a rebet needs, its chips are gone.
    void EndRound();
    // The balance the server holds, outside a round. The chips on the table stay paid from
    // it when it covers them; false when it does not, and the caller clears them.
    bool TakeServerBalance(std::int64_t serverBalance);
    // A shared table's word on the money: the balance it holds beside the stakes it took.
    void TakeServerStakes(std::int64_t serverBalance, std::int64_t staked);
    // A lost round: the chips are gone either way, the server's balance says whether it was
    // played, and a rebet of it needs its total.
    void ResumeFromServer(std::int64_t serverBalance);

    // Whether balance + total bet is the balance before the round.
    [[nodiscard]] bool Balanced() const { return totalBalance_ + totalBet_ == beforeBalance_; }

    // The chip value of a chip kind; 0 outside 1 to 5.
    [[nodiscard]] static std::int64_t Bet(std::int32_t betType);
    [[nodiscard]] bool CanBet(std::int64_t bet) const override { return bet > 0 && totalBalance_ >= bet; }
    [[nodiscard]] bool CanBet(std::int32_t betType) const { return CanBet(Bet(betType)); }
    [[nodiscard]] bool CanBet() const { return CanBet(Bet(BetType)); }

    void UpdateBet(std::int64_t betType, std::int64_t betValue) { BetInfo[betType] = betValue; }

    // ChipWallet, for the board.
    [[nodiscard]] std::int32_t SelectedChip() const override { return BetType; }
    void SelectChip(std::int32_t kind) override { BetType = kind; }
    [[nodiscard]] std::int64_t Balance() const override { return totalBalance_; }

private:
    // Logs an operation that broke balance + total bet = the balance before the round.
    void CheckBalanced(const char* operation) const;

    std::int64_t totalBet_ = 0;
    std::int64_t totalBalance_ = 0;
    std::int64_t beforeBalance_ = 0;   // the balance before this round's chips; clear restores it
    std::int64_t beforeTotalBet_ = 0;  // what a rebet needs the balance to cover
    std::int64_t lastWin_ = 0;
};
