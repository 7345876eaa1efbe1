// Rolls a player can check: the dice of a round come from HMAC-SHA-256 of the player's client
// seed and round number under the server's secret seed, whose SHA-256 the player holds before
// playing. Revealing the seed afterwards lets anyone recompute every roll made with it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Crypto.h"

namespace protocol::fair {

inline constexpr std::size_t kServerSeedBytes = 32;
inline constexpr std::size_t kMaxClientSeedBytes = 64;

using Digest = platform::Sha256Digest;
using Roll = std::array<int, 3>;  // d1, d2, d3

// 1 to 64 printable ASCII characters, space to tilde.
[[nodiscard]] bool IsClientSeed(std::string_view seed);

// Lower-case hex of SHA-256 of the server seed.
[[nodiscard]] std::string Commitment(platform::ByteView serverSeed);

// D(n, k) = HMAC-SHA-256(key = server seed, message = client seed ":" n ":" k).
[[nodiscard]] Digest Block(platform::ByteView serverSeed, std::string_view clientSeed, std::int64_t nonce, int k);

// The dice read from blocks 0, 1, ... in order: bytes of 252 and over are skipped (they would
// favour low faces), and each other byte b gives b mod 6 + 1.
[[nodiscard]] Roll DiceFromBlocks(const std::function<Digest(int k)>& block);

// The dice of the round with nonce n.
[[nodiscard]] Roll Dice(platform::ByteView serverSeed, std::string_view clientSeed, std::int64_t nonce);

// Lower-case hex of a SHA-256, as a commitment is written.
[[nodiscard]] bool IsCommitment(std::string_view text);
// "3 5 1".
[[nodiscard]] std::string RollText(const Roll& roll);

// A server seed from the secure random source, as bytes in a string.
[[nodiscard]] std::string NewServerSeed();
// A client seed for a player who has not chosen one: 16 random hex digits.
[[nodiscard]] std::string NewClientSeed();

}  // namespace protocol::fair
