#include "table/LimitsText.h"

#include <utility>
#include <vector>

#include "rules/Chips.h"

namespace table {

lang::Text LimitsLine(const StakeLimits& limits) {
    std::vector<lang::Text> parts;
    if (limits.minStake > 0 && limits.maxStake > 0) {
        parts.push_back(lang::Tr("{lowest} to {highest} a spot")
                            .With("lowest", lang::Money(limits.minStake))
                            .With("highest", lang::Money(limits.maxStake)));
    } else if (limits.minStake > 0) {
        parts.push_back(lang::Tr("at least {amount} a spot").With("amount", lang::Money(limits.minStake)));
    } else if (limits.maxStake > 0) {
        parts.push_back(lang::Tr("at most {amount} a spot").With("amount", lang::Money(limits.maxStake)));
    }
    if (limits.maxRoundStake > 0)
        parts.push_back(lang::Tr("at most {amount} a round").With("amount", lang::Money(limits.maxRoundStake)));
    if (limits.maxPayout > 0)
        parts.push_back(lang::Tr("pays at most {amount} a round").With("amount", lang::Money(limits.maxPayout)));
    if (parts.empty()) return {};
    lang::Text all = std::move(parts.front());
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // TRANSLATORS: one more limit after the ones before it, e.g. "…a spot, at most $ 500,000 a round".
        all = lang::Tr("{limits}, {limit}").With("limits", std::move(all)).With("limit", std::move(parts[i]));
    }
    return lang::Tr("Table limits: {limits}").With("limits", std::move(all));
}

lang::Text LimitsCaption(const StakeLimits& limits) {
    if (limits.maxStake > 0) {
        // Without a least of its own, a spot takes the smallest chip.
        const std::int64_t lowest = limits.minStake > 0 ? limits.minStake : rules::ChipValue(1);
        // TRANSLATORS: beside the chips, what a spot takes, in the chips' short figures ("1K–100K").
        return lang::Tr("LIMITS {lowest}–{highest}")
            .With("lowest", lang::Compact(lowest))
            .With("highest", lang::Compact(limits.maxStake));
    }
    if (limits.minStake > 0) return lang::Tr("LIMITS FROM {amount}").With("amount", lang::Compact(limits.minStake));
    return {};
}

}  // namespace table
