// The live table's messages as the server writes and reads them (docs/live.md), every name
// from protocol/WireNames.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/LiveTable.h"

namespace server {

// "[[1,2,3],[6,6,6]]"
[[nodiscard]] std::string HistoryJson(const std::vector<Roll>& record);

[[nodiscard]] std::string TableMessage(const LiveView& view, const LiveStakes& mine, std::int64_t now);
[[nodiscard]] std::string TotalsMessage(std::int64_t round, std::int64_t players, const BetList& totals);
// `errCode` 0 for an answer taken; else a refusal, with `message`.
[[nodiscard]] std::string StakesMessage(std::int64_t round, const LiveStakes& now, int errCode = 0,
                                        std::string_view message = {});
// `mine`: the player's part, or null for one who staked nothing.
[[nodiscard]] std::string ResultMessage(const LiveOutcome& outcome, const LivePaid* mine, std::int64_t balance);

struct LiveRequest {
    bool clear = false;  // live_clear, else live_bet
    std::int64_t round = 0;
    BetList stakes{};
};
// A player's message, or why it cannot be one.
[[nodiscard]] std::variant<LiveRequest, std::string> ReadLiveRequest(std::string_view text);

}  // namespace server
