#include "protocol/FairDice.h"

#include <string>

namespace protocol::fair {

bool IsClientSeed(std::string_view seed) {
    if (seed.empty() || seed.size() > kMaxClientSeedBytes) return false;
    for (char c : seed) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

std::string Commitment(platform::ByteView serverSeed) { return platform::HexText(platform::Sha256(serverSeed)); }

Digest Block(platform::ByteView serverSeed, std::string_view clientSeed, std::int64_t nonce, int k) {
    std::string message;
    message.reserve(clientSeed.size() + 24);
    message += clientSeed;
    message += ':';
    message += std::to_string(nonce);
    message += ':';
    message += std::to_string(k);
    return platform::HmacSha256(serverSeed, platform::AsBytes(message));
}

Roll DiceFromBlocks(const std::function<Digest(int k)>& block) {
    Roll roll{};
    std::size_t accepted = 0;
    for (int k = 0; accepted < roll.size(); ++k) {
        for (std::uint8_t b : block(k)) {
            if (b >= 252) continue;
            roll[accepted++] = b % 6 + 1;
            if (accepted == roll.size()) break;
        }
    }
    return roll;
}

Roll Dice(platform::ByteView serverSeed, std::string_view clientSeed, std::int64_t nonce) {
    return DiceFromBlocks([&](int k) { return Block(serverSeed, clientSeed, nonce, k); });
}

std::optional<platform::Bytes> BytesFromHex(std::string_view hex) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0) return std::nullopt;
    platform::Bytes bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

bool IsCommitment(std::string_view text) {
    if (text.size() != 2 * std::tuple_size_v<Digest>) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string RollText(const Roll& roll) {
    return std::to_string(roll[0]) + ' ' + std::to_string(roll[1]) + ' ' + std::to_string(roll[2]);
}

std::string NewServerSeed() { return platform::AsText(platform::SecureRandomBytes(kServerSeedBytes)); }

std::string NewClientSeed() { return platform::HexText(platform::SecureRandomBytes(8)); }

}  // namespace protocol::fair
