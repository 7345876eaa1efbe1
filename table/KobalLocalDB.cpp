/*
 * Books the player's money as two figures, the balance and the chips on the table, and moves
 * amounts between them. The betting moves end in a check that logs, but does not stop, a sum that
 * differs from the balance before the round. A played round goes through Settle and then EndRound,
 * which copies the balance that Settle stored as the next round's start.
 */
#include "table/KobalLocalDB.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "rules/Chips.h"

namespace {

// The stored switch, or on (and stored as 1) when the store has none.
bool ReadSwitch(engine::SettingsStore& settings, const char* key) {
    if (settings.HasKey(key)) return settings.GetInt(key) > 0;
    settings.SetInt(key, 1);
    return true;
}

}  // namespace

void KobalLocalDB::Init(std::int64_t startBalance, std::int64_t dataShowCount) {
    lastWin_ = 0;
    totalBet_ = 0;
    totalBalance_ = startBalance;
    beforeBalance_ = startBalance;
    beforeTotalBet_ = 0;
    TotalGameCount = 0;
    DataShowCount = dataShowCount;

    engine::SettingsStore& settings = engine::TheEngine().settings();
    SoundBGM = ReadSwitch(settings, kSoundBGMKey);
    // Asked before ReadSwitch, which writes a missing key and would make it look stored; only a
    // first start saves the store here.
    bool effectStored = settings.HasKey(kSoundEffectKey);
    SoundEffect = ReadSwitch(settings, kSoundEffectKey);
    if (!effectStored) settings.Save();
    QuickRound = settings.HasKey(kQuickRoundKey) && settings.GetInt(kQuickRoundKey) > 0;

    if (onMusic) onMusic(SoundBGM);
}

void KobalLocalDB::Stake(std::int64_t amount) {
    totalBet_ += amount;
    totalBalance_ -= amount;
    CheckBalanced("stake");
}

void KobalLocalDB::TakeBack(std::int64_t amount) {
    totalBet_ -= amount;
    totalBalance_ += amount;
    CheckBalanced("take back");
}

void KobalLocalDB::Restake(std::int64_t amount) {
    // Taken before the chips move: with a balance of 900 and 100 staked it becomes 1,000, and a
    // rebet of 200 leaves 700 + 300.
    beforeBalance_ = totalBalance_ + totalBet_;
    Stake(amount);
}

void KobalLocalDB::ClearBets() {
    totalBalance_ = beforeBalance_;
    totalBet_ = 0;
}

void KobalLocalDB::Settle(std::int64_t serverBalance, std::int64_t winnings) {
    totalBalance_ = serverBalance;
    lastWin_ = winnings;
}

void KobalLocalDB::EndRound() {
    beforeTotalBet_ = totalBet_;
    beforeBalance_ = totalBalance_;
    totalBet_ = 0;
}

bool KobalLocalDB::TakeServerBalance(std::int64_t serverBalance) {
    beforeBalance_ = serverBalance;
    // With 300 staked, a server balance of 1,000 leaves 700 to play with. One of 200 returns false
    // with the bet untouched, but beforeBalance_ is 200 already, so the caller's ClearBets ends on
    // the server's figure.
    if (totalBet_ > 0 && serverBalance < totalBet_) return false;
    totalBalance_ = serverBalance - totalBet_;
    CheckBalanced("server balance");
    return true;
}

void KobalLocalDB::TakeServerStakes(std::int64_t serverBalance, std::int64_t staked) {
    totalBalance_ = serverBalance;
    totalBet_ = staked;
    beforeBalance_ = serverBalance + staked;
}

void KobalLocalDB::ResumeFromServer(std::int64_t serverBalance) {
    beforeTotalBet_ = totalBet_;
    totalBet_ = 0;
    totalBalance_ = serverBalance;
    beforeBalance_ = serverBalance;
    lastWin_ = 0;
}

void KobalLocalDB::CheckBalanced(const char* operation) const {
    if (Balanced()) return;
    engine::Log::Error(std::string("session out of balance after ") + operation + ": balance " +
                       std::to_string(totalBalance_) + " + bet " + std::to_string(totalBet_) +
                       " != " + std::to_string(beforeBalance_));
}

std::int64_t KobalLocalDB::Bet(std::int32_t betType) {
    return rules::ChipValue(betType);
}
