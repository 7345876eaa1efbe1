// Who may act for a player. A device proves it holds the secret it made at its first login
// ("Authorization: Device <secret>"); the server keeps only the SHA-256 of that secret and
// answers with a session token of its own ("Authorization: Bearer <token>" from then on),
// signed with a key that never leaves the servers. A token is
// "<expiry>.<proved>.<player id in hex>.<device>.<key id>.<HMAC-SHA-256 in hex>", the MAC taken over
// "<player id>\n<expiry>\n<proved>\n<device>", both times in Unix seconds: when it runs out, and
// when the device last proved itself with its secret, which renewals carry on, so that a session
// used without end still asks for the secret again once its longest life is over. The device is
// the DeviceTag of the secret it proved: a player given a new secret ends the sessions of the old.
// The key id tells a token of a server with another key from a forged one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace identity {

// 32 bytes from the system's secure random source, as 64 hexadecimal digits.
[[nodiscard]] std::string NewKey();

// What a token vouches for.
struct Session {
    std::string playerId;
    std::int64_t expiresAt = 0;
    std::int64_t provedAt = 0;  // when the device proved itself with its secret
    std::string device = {};    // DeviceTag of that secret's digest
};

// 16 hexadecimal digits that tell one device secret's digest from another's.
[[nodiscard]] std::string DeviceTag(std::string_view secretDigest);

[[nodiscard]] std::string IssueToken(std::string_view key, const Session& session);

// The longest a token is issued for, and how far the issuer's clock may run ahead of the
// checker's: a token that expires later than both from now is refused, so that a clock set
// back never stretches a token past its life.
inline constexpr std::int64_t kTokenLifetimeSeconds = 3600;
inline constexpr std::int64_t kClockSkewSeconds = 300;

// 8 hexadecimal digits that name `key` without telling anything of it.
[[nodiscard]] std::string KeyId(std::string_view key);

enum class TokenCheck {
    Valid,
    Missing,
    Malformed,
    OtherKey,  // made by a server whose key is another
    BadSignature,
    Expired,
    OtherPlayer,
    TooFarAhead,
    ProvedTooLongAgo
};
[[nodiscard]] const char* Describe(TokenCheck check);

// Whether token vouches for playerId at the time now (Unix seconds), in a session that began no
// more than `longestSeconds` ago; `session`, when given, gets what a valid one vouches for.
[[nodiscard]] TokenCheck CheckToken(std::string_view key, std::string_view token, std::string_view playerId,
                                    std::int64_t now, std::int64_t longestSeconds, Session* session = nullptr);

// The first line of a file, where a key is kept so that it shows in no process list. Throws
// std::invalid_argument when there is none, when it is no key of 32 random bytes as NewKey makes,
// or when the file is open to group or others (unless systemd handed it over as a credential).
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
