#include "platform/IdentityToken.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/Crypto.h"

namespace identity {
namespace {

std::string Payload(std::string_view playerId, std::int64_t expiresAt) {
    return std::string(playerId) + "\n" + std::to_string(expiresAt);
}

}  // namespace

std::string NewKey() {
    return platform::HexText(platform::SecureRandomBytes(32));
}

std::string ReadKeyFile(const std::string& path) {
    std::ifstream in(path);
    std::string key;
    if (!in || !std::getline(in, key) || key.empty()) {
        throw std::invalid_argument("cannot read an identity key from " + path);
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
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    const int linked = written ? ::link(draft.c_str(), path.c_str()) : -1;
    const int why = errno;
    ::unlink(draft.c_str());
    if (linked == 0) return key;
    if (written && why == EEXIST) return ReadKeyFile(path);
    throw std::invalid_argument("cannot make the key file " + path + ": " + std::strerror(why));
}

std::string HmacSha256Hex(std::string_view key, std::string_view data) {
    return platform::HexText(platform::HmacSha256(platform::AsBytes(key), platform::AsBytes(data)));
}

std::string IssueToken(std::string_view key, std::string_view playerId, std::int64_t expiresAt) {
    return std::to_string(expiresAt) + "." +
           platform::HexText(platform::AsBytes(playerId)) + "." +
           HmacSha256Hex(key, Payload(playerId, expiresAt));
}

const char* Describe(TokenCheck check) {
    switch (check) {
        case TokenCheck::Valid: return "valid";
        case TokenCheck::Missing: return "no identity token";
        case TokenCheck::Malformed: return "the identity token is malformed";
        case TokenCheck::BadSignature: return "the identity token is not signed with the server's key";
        case TokenCheck::Expired: return "the identity token has expired";
        case TokenCheck::OtherPlayer: return "the identity token names another player";
        case TokenCheck::TooFarAhead:
            return "the identity token expires later than any is issued for: its clock is ahead of the server's";
    }
    return "unknown";
}

namespace {

struct TokenParts {
    std::int64_t expiresAt = 0;
    std::string named;
    std::string_view mac;
};

std::optional<TokenParts> Split(std::string_view token) {
    std::size_t first = token.find('.');
    std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    TokenParts parts;
    std::string_view expiry = token.substr(0, first);
    auto [end, error] = std::from_chars(expiry.data(), expiry.data() + expiry.size(), parts.expiresAt);
    const std::optional<platform::Bytes> namedBytes =
        platform::BytesFromHex(token.substr(first + 1, second - first - 1));
    parts.mac = token.substr(second + 1);
    if (expiry.empty() || error != std::errc() || end != expiry.data() + expiry.size() || !namedBytes ||
        parts.mac.size() != 64) {
        return std::nullopt;
    }
    parts.named = platform::AsText(*namedBytes);
    return parts;
}

}  // namespace

TokenCheck CheckToken(std::string_view key, std::string_view token, std::string_view playerId, std::int64_t now) {
    if (token.empty()) return TokenCheck::Missing;
    const std::optional<TokenParts> parts = Split(token);
    if (!parts) return TokenCheck::Malformed;
    std::string expected = HmacSha256Hex(key, Payload(parts->named, parts->expiresAt));
    if (CRYPTO_memcmp(expected.data(), parts->mac.data(), expected.size()) != 0) return TokenCheck::BadSignature;
    if (now >= parts->expiresAt) return TokenCheck::Expired;
    if (parts->expiresAt - (kTokenLifetimeSeconds + kClockSkewSeconds) > now) return TokenCheck::TooFarAhead;
    if (parts->named != playerId) return TokenCheck::OtherPlayer;
    return TokenCheck::Valid;
}

std::optional<std::int64_t> TokenExpiry(std::string_view token) {
    const std::optional<TokenParts> parts = Split(token);
    if (!parts) return std::nullopt;
    return parts->expiresAt;
}

std::string SecretDigest(std::string_view secret) {
    const platform::Sha256Digest digest = platform::Sha256(platform::AsBytes(secret));
    return platform::AsText(digest);
}

bool SecretMatches(std::string_view secret, std::string_view digest) {
    const std::string made = SecretDigest(secret);
    return made.size() == digest.size() && CRYPTO_memcmp(made.data(), digest.data(), made.size()) == 0;
}

bool IsDeviceSecret(std::string_view secret) {
    return secret.size() == 64 && secret.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

namespace {

bool IsPlayerId(std::string_view id) {
    if (id.empty() || id.size() > 128) return false;
    for (const char c : id) {
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

}  // namespace

std::string RecoveryCode(std::string_view playerId, std::string_view secret) {
    return std::string(secret) + "-" + std::string(playerId);
}

std::optional<Recovered> ReadRecoveryCode(std::string_view code) {
    while (!code.empty() && (code.front() == ' ' || code.front() == '\t')) code.remove_prefix(1);
    while (!code.empty() && std::strchr(" \t\r\n", code.back()) != nullptr) code.remove_suffix(1);
    if (code.size() < 66 || code[64] != '-') return std::nullopt;
    Recovered recovered{std::string(code.substr(65)), std::string(code.substr(0, 64))};
    if (!IsDeviceSecret(recovered.secret) || !IsPlayerId(recovered.playerId)) return std::nullopt;
    return recovered;
}

}  // namespace identity
