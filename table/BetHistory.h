// The chips per bet type of the current bet (between rounds, of the last one), which a
// roll sends and a rebet puts back; whether the next chip starts a new bet, which first
// empties the history; and this round's steps, each chip, rebet or double as a whole, for
// an undo.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "table/TableControls.h"

namespace table {

class BetHistory {
public:
    using Chips = std::map<std::int64_t, std::int64_t>;

    // What one chip, rebet or double put on the table, and the state it changed, for an undo.
    struct Step {
        std::vector<std::int64_t> stakes;  // entry i for bet type i
        Chips history;
        bool isNewBet = false;
        std::int64_t beforeTotalBet = 0;
        std::int32_t chipBefore = 0;  // the selected chip before the step and after it
        std::int32_t chipAfter = 0;
        TableControls controls;
    };

    [[nodiscard]] const Chips& chips() const { return chips_; }
    [[nodiscard]] bool isNewBet() const { return isNewBet_; }
    void StartNewBet() { isNewBet_ = true; }
    void KeepBet() { isNewBet_ = false; }

    // Adds a chip to its bet type; a new bet first empties the history. True when it did.
    bool Add(std::int64_t betType, std::int64_t amount);
    // Adds an amount per bet type, entry i for type i (a double).
    void AddEach(const std::vector<std::int64_t>& stakes);
    // The history becomes these amounts, entry i for bet type i (what a shared table holds).
    void Set(const std::vector<std::int64_t>& stakes);
    // The 52 amounts of the history, entry i for bet type i.
    [[nodiscard]] std::vector<std::int64_t> List() const;

    // A step starts with the history as it is before the step changes it.
    [[nodiscard]] Step StepFrom(std::vector<std::int64_t> stakes) const;
    void Push(Step step) { steps_.push_back(std::move(step)); }
    [[nodiscard]] bool CanUndo() const { return !steps_.empty(); }
    // The last step, taken off; its history and new-bet state are the history's again.
    std::optional<Step> Undo();
    void ForgetSteps() { steps_.clear(); }

private:
    Chips chips_;
    bool isNewBet_ = false;
    std::vector<Step> steps_;  // this round's, oldest first
};

}  // namespace table
