// The digests, ciphers, encodings and random source the game takes from OpenSSL, as plain
// functions over bytes. Callers check their own arguments first; what is left to fail here
// is reported as an empty result or, for a misuse or an exhausted library, an exception.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

[[nodiscard]] inline ByteView AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
[[nodiscard]] inline std::string AsText(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

using Md5Digest = std::array<std::uint8_t, 16>;
[[nodiscard]] Md5Digest Md5(ByteView data);

using Sha256Digest = std::array<std::uint8_t, 32>;
[[nodiscard]] Sha256Digest Sha256(ByteView data);
// HMAC (RFC 2104) with SHA-256.
[[nodiscard]] Sha256Digest HmacSha256(ByteView key, ByteView data);

// PBKDF2 (RFC 8018) with HMAC-SHA-512.
[[nodiscard]] Bytes Pbkdf2HmacSha512(ByteView password, ByteView salt, int iterations,
                                     std::size_t length);

inline constexpr std::size_t AesBlockSize = 16;
[[nodiscard]] constexpr bool IsAesKeySize(std::size_t size) {
    return size == 16 || size == 24 || size == 32;
}
// AES in CBC mode with PKCS #7 padding. The key must be 16, 24 or 32 bytes and the iv 16
// bytes (std::invalid_argument otherwise).
[[nodiscard]] Bytes AesCbcEncrypt(ByteView key, ByteView iv, ByteView plain);
// Empty when the ciphertext is not whole blocks or its padding does not check.
[[nodiscard]] std::optional<Bytes> AesCbcDecrypt(ByteView key, ByteView iv, ByteView cipher);

// A SHA-256 hash DRBG of this thread, seeded from the system's entropy.
void SecureRandom(std::span<std::uint8_t> out);
[[nodiscard]] Bytes SecureRandomBytes(std::size_t size);
// Two lower-case hex digits a byte.
[[nodiscard]] std::string HexText(ByteView bytes);
// The bytes of hex text of either case; none for an odd length or a character that is not hex.
[[nodiscard]] std::optional<Bytes> BytesFromHex(std::string_view hex);
// A version 4 UUID in lower-case hex, 8-4-4-4-12.
[[nodiscard]] std::string NewUuid();
// A version 7 UUID (RFC 9562), the same but for its first 48 bits: the milliseconds since 1970
// it was made at, which whoever reads it later can tell its age by.
[[nodiscard]] std::string NewTimedUuid(std::int64_t unixMillis);
// The milliseconds a version 7 UUID of that form was made at; none for any other text.
[[nodiscard]] std::optional<std::int64_t> TimedUuidMillis(std::string_view uuid);

// RFC 4648 Base64, standard alphabet, "=" padding, no line breaks.
[[nodiscard]] std::string Base64Encode(ByteView data);
// Empty when the text is not Base64 of that form (whitespace included).
[[nodiscard]] std::optional<Bytes> Base64Decode(std::string_view text);

}  // namespace platform
