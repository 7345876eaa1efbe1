/*
 * Wraps key derivation, text encryption and random text so that callers deal in strings, with
 * Base64 for binary values. Encrypt and Decrypt both get their cipher from CreateCipher, which
 * decodes key and iv, and run it once over the whole text.
 */
#include "protocol/Security.h"

#include <array>

#include "platform/Crypto.h"
#include "protocol/HelperErrors.h"

namespace crypto {
namespace {

// Part of the result: another count gives a different hash for the same text and salt, so hashes
// made earlier would no longer match.
constexpr int HashIterations = 2048;
constexpr std::size_t HashBytes = 64;  // SHA-512's digest size

// what names the input in the error message, as the salt, key, iv and ciphertext all pass through
// here.
platform::Bytes DecodeBase64(std::string_view text, const char* what) {
    auto bytes = platform::Base64Decode(text);
    if (!bytes) throw FormatError(std::string("The ") + what + " is not a valid Base64 text");
    return std::move(*bytes);
}

}  // namespace

std::string Security::ComputeHash(std::string_view text, std::string_view salt) {
    const platform::Bytes saltBytes = DecodeBase64(salt, "salt");
    return platform::Base64Encode(
        platform::Pbkdf2HmacSha512(platform::AsBytes(text), saltBytes, HashIterations, HashBytes));
}

std::string Security::Encrypt(std::string_view plainText, std::string_view key,
                              std::string_view iv) {
    return platform::Base64Encode(
        CreateCipher(true, key, iv).ProcessFinal(platform::AsBytes(plainText)));
}

std::string Security::Decrypt(std::string_view cipherText, std::string_view key,
                              std::string_view iv) {
    // Built before the ciphertext is decoded, so a bad key or iv is reported first.
    const PaddedCbcCipher cipher = CreateCipher(false, key, iv);
    return platform::AsText(cipher.ProcessFinal(DecodeBase64(cipherText, "ciphertext")));
}

// size counts random bytes, not characters: 32 bytes come out as 44 characters of Base64.
std::string Security::GenerateText(std::int32_t size) {
    if (size < 0)
        throw ArgumentError("GenerateText size must not be negative (got " + std::to_string(size) +
                            ")");
    return platform::Base64Encode(platform::SecureRandomBytes(static_cast<std::size_t>(size)));
}

PaddedCbcCipher Security::CreateCipher(bool isEncryption, std::string_view key,
                                       std::string_view iv) {
    const platform::Bytes keyBytes = DecodeBase64(key, "key");
    if (iv.empty()) {
        constexpr std::array<std::uint8_t, platform::Rijndael::BlockSize> zeroIv{};
        return PaddedCbcCipher(isEncryption, keyBytes, zeroIv);
    }
    return PaddedCbcCipher(isEncryption, keyBytes, DecodeBase64(iv, "initialisation vector"));
}

}  // namespace crypto
