#include "platform/IdentityToken.h"

#include <openssl/crypto.h>

#include <charconv>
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

TokenCheck CheckToken(std::string_view key, std::string_view token, std::string_view playerId, std::int64_t now) {
    if (token.empty()) return TokenCheck::Missing;
    std::size_t first = token.find('.');
    std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
        return TokenCheck::Malformed;
    }
    std::int64_t expiresAt = 0;
    std::string_view expiry = token.substr(0, first);
    auto [end, error] = std::from_chars(expiry.data(), expiry.data() + expiry.size(), expiresAt);
    const std::optional<platform::Bytes> namedBytes =
        platform::BytesFromHex(token.substr(first + 1, second - first - 1));
    std::string_view mac = token.substr(second + 1);
    if (expiry.empty() || error != std::errc() || end != expiry.data() + expiry.size() ||
        !namedBytes || mac.size() != 64) {
        return TokenCheck::Malformed;
    }
    const std::string named = platform::AsText(*namedBytes);
    std::string expected = HmacSha256Hex(key, Payload(named, expiresAt));
    if (CRYPTO_memcmp(expected.data(), mac.data(), expected.size()) != 0) return TokenCheck::BadSignature;
    if (now >= expiresAt) return TokenCheck::Expired;
    if (expiresAt - (kTokenLifetimeSeconds + kClockSkewSeconds) > now) return TokenCheck::TooFarAhead;
    if (named != playerId) return TokenCheck::OtherPlayer;
    return TokenCheck::Valid;
}

}  // namespace identity
