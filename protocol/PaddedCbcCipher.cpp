/*
 * Turns one whole message into padded CBC ciphertext or back, with no state carried from call to
 * call. The constructor checks key and iv, then ProcessFinal sends the input to Encrypt or Decrypt
 * by the direction fixed at construction. Both walk the message in 16-byte steps and start the
 * chain at iv_, which they leave unchanged, so a later call starts from the same iv again.
 */
#include "protocol/PaddedCbcCipher.h"

#include <algorithm>
#include <string>

#include "protocol/HelperErrors.h"

namespace crypto {
namespace {

constexpr std::size_t Block = platform::Rijndael::BlockSize;

platform::ByteView CheckedKey(platform::ByteView key) {
    if (!platform::Rijndael::IsValidKeySize(key.size())) {
        throw ArgumentError("Key length not 128/160/192/224/256 bits (got " +
                            std::to_string(key.size() * 8) + " bits)");
    }
    return key;
}

}  // namespace

PaddedCbcCipher::PaddedCbcCipher(bool forEncryption, platform::ByteView key, platform::ByteView iv)
    : forEncryption_(forEncryption), rijndael_(CheckedKey(key)) {
    if (iv.size() != Block) {
        throw ArgumentError(
            "Initialisation vector must be the same length as the block size (16 bytes, got " +
            std::to_string(iv.size()) + ")");
    }
    std::copy(iv.begin(), iv.end(), iv_.begin());
}

platform::Bytes PaddedCbcCipher::ProcessFinal(platform::ByteView input) const {
    return forEncryption_ ? Encrypt(input) : Decrypt(input);
}

platform::Bytes PaddedCbcCipher::Encrypt(platform::ByteView plain) const {
    // Ranges from 1 to 16, so there is room for the count byte even when the text fills its
    // blocks: 5 bytes get 11 more, 16 bytes get 16 more.
    const std::size_t padding = Block - plain.size() % Block;
    platform::Bytes out(plain.size() + padding);
    std::copy(plain.begin(), plain.end(), out.begin());
    const auto filler = std::span(out).subspan(plain.size(), padding - 1);
    platform::SecureRandom(filler);
    out.back() = static_cast<std::uint8_t>(padding);

    const std::uint8_t* chain = iv_.data();
    for (std::size_t offset = 0; offset < out.size(); offset += Block) {
        std::uint8_t* block = out.data() + offset;
        for (std::size_t i = 0; i < Block; ++i) block[i] ^= chain[i];
        rijndael_.EncryptBlock(block, block);
        // The block just encrypted in place is the next one's chain value, so no copy is needed.
        chain = block;
    }
    return out;
}

platform::Bytes PaddedCbcCipher::Decrypt(platform::ByteView cipher) const {
    if (cipher.empty() || cipher.size() % Block != 0) {
        throw DataError("Last block incomplete in decryption (" + std::to_string(cipher.size()) +
                        " bytes is not a whole number of 16-byte blocks)");
    }
    platform::Bytes out(cipher.size());
    const std::uint8_t* chain = iv_.data();
    for (std::size_t offset = 0; offset < cipher.size(); offset += Block) {
        std::uint8_t* block = out.data() + offset;
        rijndael_.DecryptBlock(cipher.data() + offset, block);
        for (std::size_t i = 0; i < Block; ++i) block[i] ^= chain[i];
        // The chain is the ciphertext, which is read from the input because out already holds the
        // plain text.
        chain = cipher.data() + offset;
    }
    const std::size_t padding = out.back();
    // The filler is random, so the count is the one padding byte that can be checked. A count of
    // 16 in a 16-byte message leaves an empty result.
    if (padding == 0 || padding > Block) {
        throw DataError("Pad block corrupted (pad count " + std::to_string(padding) + ")");
    }
    out.resize(out.size() - padding);
    return out;
}

}  // namespace crypto
