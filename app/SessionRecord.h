// The player's rounds at this table, for the session's figures: what each round staked and
// won, per bet type, the balance after it and its dice. Kept in a file of one line a round,
// appended as rounds are played to the file kept open, and read back at start, so the
// history outlives the game. Lines written before the dice were kept have none; those
// rounds count everywhere but in the rolls.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppendFile.h"

class SessionRecord {
public:
    struct Round {
        std::int64_t balance = 0;  // after the round
        std::int64_t staked = 0;
        std::int64_t won = 0;  // stakes back plus wins
        std::map<std::int32_t, std::int64_t> stakes;  // by bet type, the staked ones
        std::map<std::int32_t, std::int64_t> wins;
        std::optional<std::array<int, 3>> dice = {};  // none in lines from before they were kept
    };
    // How often each face (1 to 6) or total (3 to 18) came up, and the hottest and coldest
    // of them: the most and the fewest times, the lower one first on a tie.
    struct Tally {
        std::map<int, int> counts;  // every face or total, also those never seen
        int hot = 0;
        int cold = 0;
    };

    // Reads the rounds of the file and appends the later ones to it; lines that cannot be
    // read are skipped. Returns why the file could not be read, if it exists but cannot.
    std::optional<std::string> Open(const std::filesystem::path& file);
    // Returns why the round could not be kept in the file, if it could not.
    std::optional<std::string> Add(Round round);

    [[nodiscard]] const std::vector<Round>& rounds() const { return rounds_; }
    [[nodiscard]] std::int64_t staked() const;
    [[nodiscard]] std::int64_t won() const;
    // The most a round came out ahead (what it paid back less what it staked); 0 when none did.
    [[nodiscard]] std::int64_t biggestGain() const;
    // Over the rounds whose dice are known.
    [[nodiscard]] std::vector<std::array<int, 3>> rolls() const;
    [[nodiscard]] Tally faces() const;
    [[nodiscard]] Tally totals() const;

    [[nodiscard]] static std::string Line(const Round& round);
    [[nodiscard]] static std::optional<Round> Parse(const std::string& line);

private:
    std::vector<Round> rounds_;
    std::optional<std::filesystem::path> file_;
    platform::AppendFile appender_;
};
