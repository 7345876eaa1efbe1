/*
 * Wraps the platform's digests and AES so that text goes in and text comes out, with ciphertext
 * carried as Base64. Key size and ciphertext length are checked before the cipher runs, so each
 * kind of failure gets its own exception.
 */
#include "protocol/Functions.h"

#include <array>

#include "platform/Crypto.h"
#include "protocol/HelperErrors.h"

namespace OrvandaApi {
namespace {

// Encryption and decryption must share this value; changing it would garble the first block of
// text encrypted earlier.
constexpr std::array<std::uint8_t, platform::AesBlockSize> ZeroIv{};

void CheckAesKey(std::string_view key) {
    if (!platform::IsAesKeySize(key.size())) {
        throw CryptographicError("Specified key is not a valid size for this algorithm: " +
                                 std::to_string(key.size()) + " bytes, AES takes 16, 24 or 32");
    }
}

}  // namespace

std::string Functions::Md5Sum(std::string_view strToEncrypt) {
    return platform::HexText(platform::Md5(platform::AsBytes(strToEncrypt)));
}

void Functions::NewMd5Guid(std::string& guid, std::string& md5Guid) {
    guid = platform::NewUuid();
    md5Guid = Md5Sum(guid);
}

// The UUID itself is dropped; use the other overload when both are needed.
std::string Functions::NewMd5Guid() {
    return Md5Sum(platform::NewUuid());
}

// The key length picks the AES variant, so a 16-byte key gives AES-128. Padding always adds bytes:
// 16 bytes of input become 32 of ciphertext and 44 Base64 characters.
std::string Functions::AESEncrypt256(std::string_view Input, std::string_view key) {
    CheckAesKey(key);
    return platform::Base64Encode(
        platform::AesCbcEncrypt(platform::AsBytes(key), ZeroIv, platform::AsBytes(Input)));
}

std::string Functions::AESDecrypt256(std::string_view Input, std::string_view key) {
    CheckAesKey(key);
    const auto cipher = platform::Base64Decode(Input);
    if (!cipher) throw FormatError("The input is not a valid Base64 text");
    // Empty ciphertext is refused too, since even an empty text encrypts to one full block of
    // padding.
    if (cipher->empty() || cipher->size() % platform::AesBlockSize != 0) {
        throw CryptographicError(
            "The input data is not a complete block: " + std::to_string(cipher->size()) +
            " bytes is not a whole number of 16-byte blocks");
    }
    const auto plain = platform::AesCbcDecrypt(platform::AsBytes(key), ZeroIv, *cipher);
    if (!plain)
        throw CryptographicError(
            "Padding is invalid and cannot be removed (wrong key or damaged text)");
    return platform::AsText(*plain);
}

}  // namespace OrvandaApi
