/*
 * Keeps a running amount per bet type and undoes by snapshot. StepFrom copies the amounts and the
 * new-bet flag, Push stores that step, and Undo copies both back and hands the step to the caller.
 * Take the step before calling Add, AddEach or Set, or the undo restores the state after the
 * change.
 */
#include "table/BetHistory.h"

#include "rules/BetType.h"

namespace table {

bool BetHistory::Add(std::int64_t betType, std::int64_t amount) {
    const bool began = isNewBet_;
    if (began) {
        isNewBet_ = false;
        chips_.clear();
    }
    chips_[betType] += amount;
    return began;
}

void BetHistory::AddEach(const std::vector<std::int64_t>& stakes) {
    for (std::size_t i = 0; i < stakes.size(); ++i) {
        // Types without a stake stay out of the map: stakes {0, 5} touch type 1 alone.
        if (stakes[i] > 0) chips_[static_cast<std::int64_t>(i)] += stakes[i];
    }
}

void BetHistory::Set(const std::vector<std::int64_t>& stakes) {
    chips_.clear();
    isNewBet_ = false;
    AddEach(stakes);
}

std::vector<std::int64_t> BetHistory::List() const {
    std::vector<std::int64_t> list;
    list.reserve(rules::Max);
    for (std::int64_t betType = 0; betType < rules::Max; ++betType) {
        auto entry = chips_.find(betType);
        list.push_back(entry != chips_.end() ? entry->second : 0);
    }
    return list;
}

BetHistory::Step BetHistory::StepFrom(std::vector<std::int64_t> stakes) const {
    Step step;
    step.stakes = std::move(stakes);
    step.history = chips_;
    step.isNewBet = isNewBet_;
    return step;
}

std::optional<BetHistory::Step> BetHistory::Undo() {
    if (steps_.empty()) return std::nullopt;
    Step step = std::move(steps_.back());
    steps_.pop_back();
    chips_ = step.history;
    isNewBet_ = step.isNewBet;
    return step;
}

}  // namespace table
