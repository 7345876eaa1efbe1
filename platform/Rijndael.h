// Rijndael with a 128-bit block and a key of 16, 20, 24, 28 or 32 bytes; the 16, 24 and
// 32-byte keys make it AES. Written for the 20 and 28-byte keys, which OpenSSL lacks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

class Rijndael {
public:
    static constexpr std::size_t BlockSize = 16;

    [[nodiscard]] static constexpr bool IsValidKeySize(std::size_t size) {
        return size >= 16 && size <= 32 && size % 4 == 0;
    }

    // std::invalid_argument when the key size is not one of the five.
    explicit Rijndael(std::span<const std::uint8_t> key);

    [[nodiscard]] int Rounds() const { return rounds_; }

    // One block each; in and out may be the same 16 bytes.
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;

private:
    static constexpr std::size_t MaxRoundKeyWords = 4 * (14 + 1);

    int rounds_;
    std::array<std::uint32_t, MaxRoundKeyWords> encryptKeys_{};
    std::array<std::uint32_t, MaxRoundKeyWords> decryptKeys_{};  // the equivalent inverse cipher's
};

}  // namespace platform
