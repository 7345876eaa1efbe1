/*
 * Issues and checks signed session tokens, keeps the server's signing key in a file, and handles
 * device secrets and recovery codes. A token is six parts joined by dots: expiry, time of proof,
 * player id in hex, device, key id and MAC. IssueToken writes that form and Split reads it back,
 * so the two must change together. CheckToken then recomputes the MAC over the same Payload before
 * it believes any of the fields.
 */
#include "platform/IdentityToken.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/Crypto.h"

namespace identity {
// 32 bytes become 64 hex digits, the shortest key that WhyWeak lets through.
std::string NewKey() {
    return platform::HexText(platform::SecureRandomBytes(32));
}

namespace {

// Why `key` is no key to sign sessions with: whoever finds it from one token makes sessions for
// any player. None for a key such as NewKey makes.
std::optional<std::string> WhyWeak(std::string_view key) {
    if (key.size() < 64 || key.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
        return "holds no key of 32 random bytes as 64 hexadecimal digits";
    }
    // 64 random digits with fewer than 8 of the 16 among them come once in 10^19 keys.
    std::string seen;
    for (const char c : key) {
        // Setting this bit lowers the letters ('A' 0x41 becomes 'a' 0x61) and leaves digits alone,
        // as they have it already; both cases count as one digit.
        const char lower = static_cast<char>(c | 0x20);
        if (seen.find(lower) == std::string::npos) seen += lower;
    }
    if (seen.size() < 8) return "holds a key of " + std::to_string(seen.size()) + " distinct digits, no random one";
    return std::nullopt;
}

// systemd hands a unit its credentials in a folder of the unit's alone, whatever a file's mode
// shows (an access list sets it on some file systems).
bool IsCredential(const std::string& path) {
    const char* folder = std::getenv("CREDENTIALS_DIRECTORY");
    // The added slash keeps a folder such as "/run/a" from matching "/run/ab/key".
    return folder != nullptr && folder[0] == '/' && path.starts_with(std::string(folder) + "/");
}

}  // namespace

std::string ReadKeyFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        // Saved before close, which may change errno.
        const int why = errno;
        if (fd >= 0) ::close(fd);
        throw std::invalid_argument("cannot read an identity key from " + path + ": " + std::strerror(why));
    }
    std::string text(4096, '\0');
    const ssize_t got = ::read(fd, text.data(), text.size());
    ::close(fd);
    // A failed read gives -1, which becomes an empty text and is refused below as an empty key.
    text.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    const std::string key = text.substr(0, text.find_first_of("\r\n"));
    if (key.empty()) throw std::invalid_argument("cannot read an identity key from " + path);
    const std::string remedy = "; make one with: umask 077 && openssl rand -hex 32 > " + path;
    if (const auto weak = WhyWeak(key)) throw std::invalid_argument("the identity key file " + path + " " + *weak + remedy);
    // Tests the bits of group and others: 0640 leaves 040 and is refused, 0600 leaves nothing. The
    // mode comes from the open descriptor, so it belongs to the very file that was read.
    if ((info.st_mode & 077) != 0 && !IsCredential(path)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        throw std::invalid_argument("the identity key file " + path + " is open to other users (mode " + mode +
                                    "), who could make sessions for any player with it; chmod 600 " + path +
                                    ", and make a new key if others may have read it");
    }
    return key;
}

std::string ReadOrMakeKeyFile(const std::string& path) {
    if (::access(path.c_str(), F_OK) == 0) return ReadKeyFile(path);
    // Written whole under a name of its own, then linked into place: a server starting beside
    // this one reads either no file or the whole key, and the second link fails.
    const std::string key = NewKey();
    const std::string draft = path + "." + NewKey().substr(0, 16) + ".new";
    const int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::invalid_argument("cannot make the key file " + path + ": " + std::strerror(errno));
    const std::string line = key + "\n";
    // Synced before the link, so that the final name does not appear ahead of the key's bytes if
    // the machine goes down.
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // link fails when the name exists, where rename would replace a key another server has just
    // made.
    const int linked = written ? ::link(draft.c_str(), path.c_str()) : -1;
    const int why = errno;
    ::unlink(draft.c_str());
    if (linked == 0) return key;
    // Another server was first; its key is used so that both sign alike.
    if (written && why == EEXIST) return ReadKeyFile(path);
    throw std::invalid_argument("cannot make the key file " + path + ": " + std::strerror(why));
}

std::string HmacSha256Hex(std::string_view key, std::string_view data) {
    return platform::HexText(platform::HmacSha256(platform::AsBytes(key), platform::AsBytes(data)));
}

namespace {

// The text that is signed. Any change to its fields or their order makes tokens already issued
// fail as BadSignature.
std::string Payload(const Session& session) {
    return session.playerId + "\n" + std::to_string(session.expiresAt) + "\n" + std::to_string(session.provedAt) + "\n" +
           session.device;
}

// The whole text must be one number in range: "12x" and an empty text give none.
std::optional<std::int64_t> Seconds(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct Signed {
    Session session;
    // This and mac are views into the token's text and last no longer than it does; the session
    // holds copies.
    std::string_view keyId;
    std::string_view mac;
};

// The session a token names, the id of the key it says signed it and its MAC, unchecked; none
// for one not of the form.
std::optional<Signed> Split(std::string_view token) {
    constexpr std::size_t kParts = 6;
    std::string_view parts[kParts];
    for (std::size_t i = 0; i < kParts; ++i) {
        const std::size_t dot = token.find('.');
        // Each part but the last must be followed by a dot, and the last must not be: "a.b.c"
        // fails at its third part, a seventh part at the sixth.
        if ((dot == std::string_view::npos) != (i == kParts - 1)) return std::nullopt;
        parts[i] = token.substr(0, dot);
        token = dot == std::string_view::npos ? std::string_view() : token.substr(dot + 1);
    }
    const std::optional<std::int64_t> expiresAt = Seconds(parts[0]);
    const std::optional<std::int64_t> provedAt = Seconds(parts[1]);
    const std::optional<platform::Bytes> player = platform::BytesFromHex(parts[2]);
    // The lengths match what DeviceTag, KeyId and HmacSha256Hex make. CheckToken relies on the 64,
    // since it compares that many bytes of the MAC.
    if (!expiresAt || !provedAt || !player || parts[3].size() != 16 || parts[4].size() != 8 || parts[5].size() != 64) {
        return std::nullopt;
    }
    return Signed{{platform::AsText(*player), *expiresAt, *provedAt, std::string(parts[3])}, parts[4], parts[5]};
}

}  // namespace

// The player id is written in hex so that a dot in it cannot split the token.
std::string IssueToken(std::string_view key, const Session& session) {
    return std::to_string(session.expiresAt) + "." + std::to_string(session.provedAt) + "." +
           platform::HexText(platform::AsBytes(session.playerId)) + "." + session.device + "." + KeyId(key) + "." +
           HmacSha256Hex(key, Payload(session));
}

// Names the key without showing it, so a token from another key is told apart from a forged one.
std::string KeyId(std::string_view key) { return HmacSha256Hex(key, "the id of a key that signs sessions").substr(0, 8); }

std::string DeviceTag(std::string_view secretDigest) {
    return platform::HexText(platform::Sha256(platform::AsBytes(secretDigest))).substr(0, 16);
}

const char* Describe(TokenCheck check) {
    switch (check) {
        case TokenCheck::Valid: return "valid";
        case TokenCheck::Missing: return "no identity token";
        case TokenCheck::Malformed: return "the identity token is malformed";
        case TokenCheck::OtherKey: return "the identity token is signed with another server's key";
        case TokenCheck::BadSignature: return "the identity token is not signed with the server's key";
        case TokenCheck::Expired: return "the identity token has expired";
        case TokenCheck::OtherPlayer: return "the identity token names another player";
        case TokenCheck::TooFarAhead:
            return "the identity token expires or was proved later than any is issued for: its clock is ahead of the "
                   "server's";
        case TokenCheck::ProvedTooLongAgo:
            return "the session began longer ago than any may last: the device must prove itself again";
    }
    return "unknown";
}

// The order decides the answer when several checks would fail. Times and player are judged after
// the signature, so a forged token learns nothing about them, and session is written only for
// Valid.
TokenCheck CheckToken(std::string_view key, std::string_view token, std::string_view playerId, std::int64_t now,
                      std::int64_t longestSeconds, Session* session) {
    if (token.empty()) return TokenCheck::Missing;
    const auto split = Split(token);
    if (!split) return TokenCheck::Malformed;
    const auto& [named, keyId, mac] = *split;
    if (keyId != KeyId(key)) return TokenCheck::OtherKey;
    const std::string expected = HmacSha256Hex(key, Payload(named));
    // Takes the same time wherever the texts differ, so timing does not show how much of a guessed
    // MAC was right.
    if (CRYPTO_memcmp(expected.data(), mac.data(), expected.size()) != 0) return TokenCheck::BadSignature;
    // The end is exclusive: proved at 1000 with 3600 seconds allowed, a session is refused from
    // 4600 on, however late its expiry.
    if (now >= named.provedAt + longestSeconds) return TokenCheck::ProvedTooLongAgo;
    if (now >= named.expiresAt) return TokenCheck::Expired;
    if (named.expiresAt - (kTokenLifetimeSeconds + kClockSkewSeconds) > now || named.provedAt - kClockSkewSeconds > now) {
        return TokenCheck::TooFarAhead;
    }
    if (named.playerId != playerId) return TokenCheck::OtherPlayer;
    if (session != nullptr) *session = named;
    return TokenCheck::Valid;
}

std::string SecretDigest(std::string_view secret) {
    const platform::Sha256Digest digest = platform::Sha256(platform::AsBytes(secret));
    return platform::AsText(digest);
}

bool SecretMatches(std::string_view secret, std::string_view digest) {
    const std::string made = SecretDigest(secret);
    // The sizes are compared first because CRYPTO_memcmp reads the given length from both sides.
    return made.size() == digest.size() && CRYPTO_memcmp(made.data(), digest.data(), made.size()) == 0;
}

// Both letter cases pass, but SecretDigest hashes the text as it stands, so the same digits in
// another case do not match.
bool IsDeviceSecret(std::string_view secret) {
    return secret.size() == 64 && secret.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

namespace {

bool IsPlayerId(std::string_view id) {
    if (id.empty() || id.size() > 128) return false;
    for (const char c : id) {
        // Leaves '!' to '~': spaces, control characters and bytes beyond ASCII are refused,
        // whether char is signed or not.
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

}  // namespace

std::string RecoveryCode(std::string_view playerId, std::string_view secret) {
    // The secret comes first because its length is fixed, so the player id may itself hold a '-'.
    return std::string(secret) + "-" + std::string(playerId);
}

std::optional<Recovered> ReadRecoveryCode(std::string_view code) {
    while (!code.empty() && (code.front() == ' ' || code.front() == '\t')) code.remove_prefix(1);
    while (!code.empty() && std::strchr(" \t\r\n", code.back()) != nullptr) code.remove_suffix(1);
    // 66 is 64 digits, the dash and at least one character of player id; the dash is looked for at
    // its fixed place, not searched.
    if (code.size() < 66 || code[64] != '-') return std::nullopt;
    Recovered recovered{std::string(code.substr(65)), std::string(code.substr(0, 64))};
    if (!IsDeviceSecret(recovered.secret) || !IsPlayerId(recovered.playerId)) return std::nullopt;
    return recovered;
}

}  // namespace identity
