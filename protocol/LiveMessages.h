// The live table's messages over its WebSocket, one JSON document each: what the table says
// (where it stands, everyone's stakes, this player's stakes after a bet, a roll's result) and
// what the player sends (chips added, every stake back). Names from WireNames.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace protocol::live {

// live_table: where the table stands, on joining and at every change of its phase.
struct TableState {
    std::string table;
    std::int64_t round = 0;
    std::string phase;  // wire::live_phase
    double secondsLeft = 0;
    double windowSeconds = 0;
    std::int64_t players = 0;
    std::vector<std::int64_t> totals;  // every player's stakes per bet type
    std::vector<std::int64_t> stakes;  // this player's
    std::int64_t balance = 0;
    std::string head;  // the seed chain's head, hex
    std::vector<std::vector<std::int64_t>> history;
};

// live_totals: everyone's stakes during the window.
struct Totals {
    std::int64_t round = 0;
    std::int64_t players = 0;
    std::vector<std::int64_t> totals;
};

// live_stakes: the player's stakes and balance after a bet or a clear; a refusal says why.
struct Stakes {
    std::int64_t round = 0;
    std::vector<std::int64_t> stakes;
    std::int64_t balance = 0;
    std::int64_t errCode = 0;
    std::optional<std::string> message;
};

struct Win {
    std::int64_t betType = 0;
    std::int64_t winnings = 0;
};

// live_result: a roll, its revealed seed and what it paid this player.
struct Result {
    std::int64_t round = 0;
    std::vector<std::int64_t> dice;
    std::string seed;  // hex
    std::vector<Win> wins;
    std::int64_t totalWinnings = 0;
    std::vector<std::int64_t> stakes;
    std::int64_t balance = 0;
    std::vector<std::vector<std::int64_t>> history;
};

using Message = std::variant<TableState, Totals, Stakes, Result>;

// None for a document that is no message of the table's, or that lacks what it must carry.
[[nodiscard]] std::optional<Message> Decode(std::string_view text);

// live_bet: these amounts added to the player's stakes of the round, entry i for bet type i.
[[nodiscard]] std::string EncodeBet(std::int64_t round, const std::vector<std::int64_t>& added);
// live_clear: every stake of the player's round back.
[[nodiscard]] std::string EncodeClear(std::int64_t round);

}  // namespace protocol::live
