// Digest and cipher helpers of the game-server interface: MD5 in hex, digest-based unique
// identifiers, and AES of text with a text key. Failures are thrown (HelperErrors.h).
#pragma once

#include <string>
#include <string_view>

namespace OrvandaApi {

class Functions {
public:
    Functions() = delete;

    // 32 lower-case hex digits of the MD5 of the text's bytes.
    [[nodiscard]] static std::string Md5Sum(std::string_view strToEncrypt);

    // guid: a fresh version 4 UUID, 8-4-4-4-12; md5Guid: its Md5Sum.
    static void NewMd5Guid(std::string& guid, std::string& md5Guid);
    [[nodiscard]] static std::string NewMd5Guid();

    // AES-CBC with PKCS #7 padding and a zero iv; the key's bytes are the AES key as they are,
    // so it must be 16, 24 or 32 bytes (CryptographicError otherwise). The result is Base64.
    [[nodiscard]] static std::string AESEncrypt256(std::string_view Input, std::string_view key);
    // FormatError for text that is not Base64; CryptographicError for a bad key size, a
    // ciphertext that is not whole blocks or padding that does not check.
    [[nodiscard]] static std::string AESDecrypt256(std::string_view Input, std::string_view key);
};

}  // namespace OrvandaApi
