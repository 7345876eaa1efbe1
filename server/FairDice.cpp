#include "server/FairDice.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace server::fair {

bool IsClientSeed(std::string_view seed) {
    if (seed.empty() || seed.size() > kMaxClientSeedBytes) return false;
    for (char c : seed) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

std::string Commitment(platform::ByteView serverSeed) {
    Digest digest{};
    SHA256(serverSeed.data(), serverSeed.size(), digest.data());
    return platform::HexText(digest);
}

Digest Block(platform::ByteView serverSeed, std::string_view clientSeed, std::int64_t nonce, int k) {
    std::string message;
    message.reserve(clientSeed.size() + 24);
    message += clientSeed;
    message += ':';
    message += std::to_string(nonce);
    message += ':';
    message += std::to_string(k);
    Digest digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), serverSeed.data(), static_cast<int>(serverSeed.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(), &length) == nullptr ||
        length != digest.size()) {
        throw std::runtime_error("HMAC-SHA-256 failed");
    }
    return digest;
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

std::string NewServerSeed() { return platform::AsText(platform::SecureRandomBytes(kServerSeedBytes)); }

std::string NewClientSeed() { return platform::HexText(platform::SecureRandomBytes(8)); }

}  // namespace server::fair
