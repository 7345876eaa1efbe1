// Rijndael in CBC mode with ISO 10126-2 padding (random filler, the last byte counting the
// padding), set up for whole messages in one direction.
#pragma once

#include <array>
#include <cstdint>

#include "platform/Crypto.h"
#include "platform/Rijndael.h"

namespace crypto {

class PaddedCbcCipher {
public:
    // ArgumentError unless the key is 16, 20, 24, 28 or 32 bytes and the iv 16 bytes.
    PaddedCbcCipher(bool forEncryption, platform::ByteView key, platform::ByteView iv);

    // One whole message from the iv on: all of the input, then the padding added or removed.
    // DataError when a ciphertext is not whole blocks or its pad count does not fit a block.
    [[nodiscard]] platform::Bytes ProcessFinal(platform::ByteView input) const;

    [[nodiscard]] bool ForEncryption() const { return forEncryption_; }

private:
    [[nodiscard]] platform::Bytes Encrypt(platform::ByteView plain) const;
    [[nodiscard]] platform::Bytes Decrypt(platform::ByteView cipher) const;

    bool forEncryption_;
    platform::Rijndael rijndael_;
    std::array<std::uint8_t, platform::Rijndael::BlockSize> iv_{};
};

}  // namespace crypto
