// A player's record as every engine keeps it: a roll in one byte, (d1 - 1) x 36 + (d2 - 1) x 6
// + (d3 - 1), the latest last, which keeps a player's row small; and the row a round leaves.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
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

// The keys of the player's latest keyed rounds, the one of slot s at s % kAnswersKept, empty
// where none is named; after them, the latest slot, where the row says it.
inline std::vector<std::string> RequestFields(const PlayerRow& player) {
    std::vector<std::string> fields(static_cast<std::size_t>(kAnswersKept) + 1);
    std::size_t field = 0;
    for (const char c : player.requestKeys) {
        if (c == ' ') {
            if (++field == fields.size()) break;
        } else {
            fields[field] += c;
        }
    }
    return fields;
}

inline std::vector<std::string> RequestKeys(const PlayerRow& player) {
    std::vector<std::string> keys = RequestFields(player);
    keys.pop_back();
    return keys;
}

// The slot of the answer of `player`'s next keyed round: the one after the latest's, so that a
// reveal, which starts the nonce again, forgets none of those kept. A row from before it says
// which was the latest takes the nonce's.
inline std::int64_t AnswerSlot(const PlayerRow& player) {
    const std::string latest = RequestFields(player).back();
    std::int64_t slot = 0;
    const bool named = !latest.empty() && latest.size() <= 18 &&
                       std::all_of(latest.begin(), latest.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!named) return player.nonce % kAnswersKept;
    for (const char c : latest) slot = slot * 10 + (c - '0');
    return slot + 1;
}

// Whether an answer of `player` is kept under `key`.
inline bool KeepsAnswerFor(const PlayerRow& player, std::string_view key) {
    const std::vector<std::string> keys = RequestKeys(player);
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// `player` once `round` is booked: its balance, the roll on the record, one more on the nonce,
// and `requestKey`, if any, in the round's slot, which is named the latest.
inline PlayerRow AfterRound(PlayerRow player, const RoundRow& round, std::string_view requestKey = {}) {
    if (!requestKey.empty()) {
        const std::int64_t latest = AnswerSlot(player);
        std::vector<std::string> keys = RequestKeys(player);
        keys[static_cast<std::size_t>(latest % kAnswersKept)] = requestKey;
        player.requestKeys.clear();
        for (const std::string& key : keys) player.requestKeys += key + " ";
        player.requestKeys += std::to_string(latest);
    }
    if (player.record.size() >= kRecordLength) {
        player.record.erase(player.record.begin(), player.record.end() - (kRecordLength - 1));
    }
    player.record.push_back(round.dice);
    player.money = round.moneyAfter;
    ++player.nonce;
    return player;
}

}  // namespace server
