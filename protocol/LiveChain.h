// The live table's rolls, checkable by every player at once. A table commits to a chain of
// seeds before its first round: a random s_N, then s_(i-1) = SHA-256(s_i) down to s_0, whose
// hex is the chain's head. Round i of the chain is rolled from s_i as a player's round is rolled
// (FairDice.h: client seed the table's id, nonce i) and reveals s_i with its result; hashing it
// gives s_(i-1), revealed the round before, and after i hashes the head. Chains are
// kChainLength rounds long and follow each other, so a table's round r is round
// (r - 1) % kChainLength + 1 of its chain (r - 1) / kChainLength; every chain has a head of its
// own, published before its first round. Both programs check through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/FairDice.h"

namespace protocol::live {

// About 61 hours of a table's rounds at 22 s a round.
inline constexpr std::int64_t kChainLength = 10'000;

struct ChainPlace {
    std::int64_t chain = 0;  // from 0
    std::int64_t index = 0;  // 1 to the chain's length: the nonce, and the seed's place
};

// Where a table's round (from 1) falls.
[[nodiscard]] ChainPlace PlaceOf(std::int64_t round, std::int64_t length = kChainLength);
// The first round of `chain`.
[[nodiscard]] std::int64_t FirstRound(std::int64_t chain, std::int64_t length = kChainLength);

// A chain worked out from its last seed: s_0 to s_length, as bytes.
class SeedChain {
public:
    // Throws std::invalid_argument for a tail that is not 32 bytes.
    explicit SeedChain(std::string_view tail, std::int64_t length = kChainLength);

    [[nodiscard]] std::string_view Seed(std::int64_t index) const;
    [[nodiscard]] std::string Head() const;  // hex of s_0
    [[nodiscard]] fair::Roll Dice(std::string_view table, std::int64_t index) const;
    [[nodiscard]] std::int64_t length() const { return length_; }
    [[nodiscard]] std::string_view tail() const { return Seed(length_); }

private:
    std::int64_t length_;
    std::string seeds_;  // s_0 first, 32 bytes each
};

// The dice of index `index` of a chain, from its seed (bytes).
[[nodiscard]] fair::Roll Dice(std::string_view seed, std::string_view table, std::int64_t index);
// Whether `seed` (bytes) hashed `index` times gives `head` (bytes): seed `index` of that chain.
[[nodiscard]] bool FollowsFromHead(std::string_view seed, std::int64_t index, std::string_view head);

// What a player has seen of one table's chains, and each revealed seed checked against it.
class ChainCheck {
public:
    explicit ChainCheck(std::string table, std::int64_t length = kChainLength);

    // The head live_table named for `round`'s chain; a head other than one held before for
    // that chain is a mismatch, said by the next Check of it.
    void Head(std::int64_t round, std::string_view headHex);

    struct Verdict {
        bool checked = false;  // false: no head of its chain was seen, so nothing could be checked
        bool verified = false;
        std::string why;  // what did not match, when checked and not verified
    };
    // A live_result: its seed must hash to the last seed seen of its chain (or the head) in as
    // many steps as rounds lie between, and give `dice`.
    [[nodiscard]] Verdict Check(std::int64_t round, std::string_view seedHex, const fair::Roll& dice);

    [[nodiscard]] std::int64_t verified() const { return verified_; }

private:
    struct Held {
        std::int64_t chain = -1;
        std::string head;        // bytes of s_0
        std::int64_t index = 0;  // of `seed`, 0 for the head itself
        std::string seed;        // the latest seed checked, bytes
        bool conflicting = false;
    };

    std::string table_;
    std::int64_t length_;
    std::vector<Held> chains_;  // the latest few
    std::int64_t verified_ = 0;
};

}  // namespace protocol::live
