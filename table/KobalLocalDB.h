// The player's session: who plays, the balance and the chips of the current round, what
// clear and rebet fall back on, the last win, the server's counters and the sound switches.
// One per process; the controller, the spots, the chip selector and the panels read and
// write its fields directly. It decides whether a chip may be placed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/Singleton.h"

class KobalLocalDB : public Singleton<KobalLocalDB> {
public:
    std::int32_t BetType = 0;  // selected chip, 1 to 5; 0 for none
    std::int32_t TotalGameCount = 0;
    std::int64_t TotalBet = 0;
    std::int64_t TotalBalance = 0;
    std::int64_t BeforeBalance = 0;   // the balance before this round's chips; clear restores it
    std::int64_t BeforeTotalBet = 0;  // what a rebet needs the balance to cover
    std::int64_t LastWin = 0;
    std::array<std::int32_t, 3> DiceResult{0, 0, 0};
    std::int64_t DataShowCount = 0;  // record views left
    std::int64_t ADViewMax = 0;
    std::int64_t ADViewCount = 0;
    bool SoundBGM = false;
    bool SoundEffect = false;
    std::optional<std::string> ID;
    std::optional<std::string> Name;
    std::vector<std::vector<std::int64_t>> GameRecord;
    std::map<std::int64_t, std::int64_t> BetInfo;

    static constexpr const char* kSoundBGMKey = "SoundBGM";
    static constexpr const char* kSoundEffectKey = "SoundEffect";

    // Starts the session from the server's login answer, then the sound switches from the
    // settings store (a missing switch is stored as on), then the music.
    void Init(std::int64_t startBalance, std::int64_t dataShowCount);

    // The chip value of a chip kind; 0 outside 1 to 5.
    [[nodiscard]] static std::int64_t Bet(std::int32_t betType);
    [[nodiscard]] bool CanBet(std::int64_t bet) const { return bet > 0 && TotalBalance >= bet; }
    [[nodiscard]] bool CanBet(std::int32_t betType) const { return CanBet(Bet(betType)); }
    [[nodiscard]] bool CanBet() const { return CanBet(Bet(BetType)); }

    void UpdateBet(std::int64_t betType, std::int64_t betValue) { BetInfo[betType] = betValue; }
};
