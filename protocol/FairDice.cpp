/*
 * Derives three dice from a server seed, a client seed and a nonce, and makes and checks the seeds
 * involved. Dice feeds Block to DiceFromBlocks, which asks for further digests only while dice are
 * missing, so equal inputs give equal rolls.
 */
#include "protocol/FairDice.h"

#include <string>

namespace protocol::fair {

bool IsClientSeed(std::string_view seed) {
    if (seed.empty() || seed.size() > kMaxClientSeedBytes) return false;
    for (char c : seed) {
        // Bytes above 0x7e are refused whether char is signed or not: as negative values they fail
        // the first test.
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

std::string Commitment(platform::ByteView serverSeed) { return platform::HexText(platform::Sha256(serverSeed)); }

// The exact bytes matter to whoever recomputes a roll: seed "ab", nonce 7 and k 0 give "ab:7:0".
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
    // The accepted count carries over between blocks; a second one is needed only if at least 30
    // of the 32 bytes were skipped.
    for (int k = 0; accepted < roll.size(); ++k) {
        for (std::uint8_t b : block(k)) {
            // 252 is 42 times 6, so each face keeps 42 byte values. Byte 200 gives 200 mod 6 + 1 =
            // 3.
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
