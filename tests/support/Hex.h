// Hex text to bytes and back, for writing published test vectors as they are printed.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Each pair of digits makes one byte, high half first: "3f" gives 3 * 16 + 15 = 63. Empty text
// gives no bytes.
inline std::vector<std::uint8_t> FromHex(std::string_view hex) {
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument("not a hex digit");
    };
    // Checked before the loop, which reads hex[i + 1] without a bounds check of its own.
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    }
    return bytes;
}

// The string's length comes from the byte count, so zero bytes stay in it; c_str() alone would cut
// it at the first one.
inline std::string HexText(std::string_view hex) {
    const auto bytes = FromHex(hex);
    return {bytes.begin(), bytes.end()};
}

template <typename Bytes>
std::string ToHex(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const auto byte : bytes) {
        // Made unsigned first, because a negative char would index before the table: char -1
        // becomes 255 and prints as "ff".
        const auto value = static_cast<std::uint8_t>(byte);
        hex.push_back(digits[value >> 4]);
        hex.push_back(digits[value & 0x0F]);
    }
    return hex;
}

}  // namespace testing_support
