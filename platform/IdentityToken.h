// Who may act for a player. A device proves it holds the secret it made at its first login
// ("Authorization: Device <secret>"); the server keeps only the SHA-256 of that secret and
// answers with a session token of its own ("Authorization: Bearer <token>" from then on),
// signed with a key that never leaves the servers. A token is
// "<expiry>.<player id in hex>.<HMAC-SHA-256 in hex>", the MAC taken over
// "<player id>\n<expiry>", expiry in Unix seconds.
#pragma once

#include <cstdint>
#include <optional>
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

// When a well-formed token runs out; none for one that is not.
[[nodiscard]] std::optional<std::int64_t> TokenExpiry(std::string_view token);

// The first line of a file, where a key is kept so that it shows in no process list.
// Throws std::invalid_argument when there is none.
[[nodiscard]] std::string ReadKeyFile(const std::string& path);

// The key in the file at path; when there is no file, a new key written to it, readable by its
// owner alone. Servers starting together all end up with the one key. Throws
// std::invalid_argument when the file can be neither read nor made.
[[nodiscard]] std::string ReadOrMakeKeyFile(const std::string& path);

// HMAC-SHA-256 of data under key, as lower-case hex.
[[nodiscard]] std::string HmacSha256Hex(std::string_view key, std::string_view data);

// What the server stores to know a device secret again: its SHA-256, 32 bytes.
[[nodiscard]] std::string SecretDigest(std::string_view secret);
// Whether secret is the one whose SecretDigest is digest, in time that does not tell how near it came.
[[nodiscard]] bool SecretMatches(std::string_view secret, std::string_view digest);
// A device secret as made by NewKey: 64 hexadecimal digits.
[[nodiscard]] bool IsDeviceSecret(std::string_view secret);

// What an Authorization header offers.
struct Credential {
    enum class Kind { None, Session, Device } kind = Kind::None;
    std::string value;  // the token, or the device secret
};

// A player's account on another device: the player id and the device secret in one line,
// "<secret>-<player id>".
[[nodiscard]] std::string RecoveryCode(std::string_view playerId, std::string_view secret);
struct Recovered {
    std::string playerId;
    std::string secret;
};
// None when code is not one RecoveryCode makes (spaces around it are forgiven).
[[nodiscard]] std::optional<Recovered> ReadRecoveryCode(std::string_view code);

}  // namespace identity
