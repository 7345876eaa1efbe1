// Signed identity tokens: the games-services client vouches for the signed-in player, and
// the game server checks the voucher before it touches that player's balance. A token is
// "<expiry>.<player id in hex>.<HMAC-SHA-256 in hex>", the MAC taken with a key that the
// two share (a setting; never built in) over "<player id>\n<expiry>", expiry in Unix seconds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace identity {

// 32 bytes from the system's secure random source, as 64 hexadecimal digits.
[[nodiscard]] std::string NewKey();

[[nodiscard]] std::string IssueToken(std::string_view key, std::string_view playerId, std::int64_t expiresAt);

// The longest a token is issued for, and how far the issuer's clock may run ahead of the
// checker's: a token that expires later than both from now is refused, so that a clock set
// back never stretches a token past its life.
inline constexpr std::int64_t kTokenLifetimeSeconds = 3600;
inline constexpr std::int64_t kClockSkewSeconds = 300;

enum class TokenCheck { Valid, Missing, Malformed, BadSignature, Expired, OtherPlayer, TooFarAhead };
[[nodiscard]] const char* Describe(TokenCheck check);

// Whether token vouches for playerId at the time now (Unix seconds).
[[nodiscard]] TokenCheck CheckToken(std::string_view key, std::string_view token, std::string_view playerId,
                                    std::int64_t now);

// The first line of a file, where a key is kept so that it shows in no process list.
// Throws std::invalid_argument when there is none.
[[nodiscard]] std::string ReadKeyFile(const std::string& path);

// HMAC-SHA-256 of data under key, as lower-case hex.
[[nodiscard]] std::string HmacSha256Hex(std::string_view key, std::string_view data);

}  // namespace identity
