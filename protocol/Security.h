// Password hashing, Rijndael of text with Base64 keys, and random text. Instances carry
// nothing; failures are thrown (HelperErrors.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/PaddedCbcCipher.h"

namespace crypto {

class Security {
public:
    Security() = default;

    // PBKDF2-HMAC-SHA-512, 2048 iterations, of the text with the Base64 salt: 64 bytes as
    // Base64. FormatError when the salt is not Base64.
    [[nodiscard]] static std::string ComputeHash(std::string_view text, std::string_view salt);

    // Rijndael-CBC with ISO 10126-2 padding; key and iv are Base64, an empty iv means 16 zero
    // bytes. FormatError for text that is not Base64, ArgumentError for a key that is not
    // 16, 20, 24, 28 or 32 bytes or an iv that is not 16, DataError for a damaged ciphertext.
    [[nodiscard]] static std::string Encrypt(std::string_view plainText, std::string_view key,
                                             std::string_view iv);
    [[nodiscard]] static std::string Decrypt(std::string_view cipherText, std::string_view key,
                                             std::string_view iv);

    // size bytes from a secure random source, as Base64. ArgumentError when size is negative.
    [[nodiscard]] static std::string GenerateText(std::int32_t size);

private:
    [[nodiscard]] static PaddedCbcCipher CreateCipher(bool isEncryption, std::string_view key,
                                                      std::string_view iv);
};

}  // namespace crypto
