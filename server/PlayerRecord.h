// A player's record as every engine keeps it: a roll in one byte, (d1 - 1) x 36 + (d2 - 1) x 6
// + (d3 - 1), the latest last, which keeps a player's row small; and the row a round leaves.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "server/PlayerStore.h"

namespace server {

inline std::string EncodeRecord(const std::vector<Roll>& record) {
    std::string bytes;
    bytes.reserve(record.size());
    for (const Roll& roll : record) {
        bytes += static_cast<char>((roll[0] - 1) * 36 + (roll[1] - 1) * 6 + (roll[2] - 1));
    }
    return bytes;
}

inline std::vector<Roll> DecodeRecord(const std::string& bytes) {
    std::vector<Roll> record;
    record.reserve(bytes.size());
    for (char byte : bytes) {
        const int value = static_cast<unsigned char>(byte) % 216;
        record.push_back({value / 36 + 1, value / 6 % 6 + 1, value % 6 + 1});
    }
    return record;
}

// `player` once `round` is booked: its balance, the roll on the record and one more on the nonce.
inline PlayerRow AfterRound(PlayerRow player, const RoundRow& round) {
    if (player.record.size() >= kRecordLength) {
        player.record.erase(player.record.begin(), player.record.end() - (kRecordLength - 1));
    }
    player.record.push_back(round.dice);
    player.money = round.moneyAfter;
    ++player.nonce;
    return player;
}

}  // namespace server
