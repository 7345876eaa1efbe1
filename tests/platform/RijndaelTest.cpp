/*
 * Checks the block cipher in three ways: against published vectors, against the AES of the crypto
 * helpers on random input, and by the key lengths it refuses. The key is expanded in the
 * constructor, after which one object both encrypts and decrypts single blocks of 16 bytes.
 */
#include "platform/Rijndael.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "platform/Crypto.h"
#include "support/CipherVectors.h"
#include "support/Hex.h"

namespace {

using testing_support::FromHex;
using testing_support::ToHex;

struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
    int rounds;
};

// FIPS 197 appendix C.
constexpr Case Fips197Cases[] = {
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089", 14},
};

void ExpectBlock(const Case& c) {
    const platform::Rijndael cipher(FromHex(c.key));
    EXPECT_EQ(cipher.Rounds(), c.rounds) << c.key;
    std::array<std::uint8_t, 16> block{};
    const auto plain = FromHex(c.plain);
    cipher.EncryptBlock(plain.data(), block.data());
    EXPECT_EQ(ToHex(block), c.cipher) << c.key;
    // Input and output are the same buffer, so decryption has to work in place.
    cipher.DecryptBlock(block.data(), block.data());
    EXPECT_EQ(ToHex(block), c.plain) << c.key;
}

TEST(Rijndael, EncryptsAndDecryptsThePublishedVectors) {
    for (const Case& c : Fips197Cases) ExpectBlock(c);
    // These vectors carry no round count. They must stand in order of key length, each needing one
    // round more than the last, starting from 10.
    int rounds = 10;
    for (const auto& c : testing_support::GladmanBlock) {
        ExpectBlock({c.key, testing_support::GladmanPlain, c.cipher, rounds++});
    }
}

TEST(Rijndael, AgreesWithOpenSslAesOnRandomKeysAndBlocks) {
    const std::array<std::uint8_t, 16> zeroIv{};
    // The lengths that AES shares with Rijndael, giving 10, 12 and 14 rounds.
    for (const std::size_t keySize : {16U, 24U, 32U}) {
        for (int trial = 0; trial < 32; ++trial) {
            const auto key = platform::SecureRandomBytes(keySize);
            const auto plain = platform::SecureRandomBytes(16);
            // With a zero iv the first CBC block is the bare block cipher.
            const auto expected = platform::AesCbcEncrypt(key, zeroIv, plain);
            const platform::Rijndael cipher(key);
            std::array<std::uint8_t, 16> block{};
            cipher.EncryptBlock(plain.data(), block.data());
            // The expected text is 32 bytes, as padding adds a block to the 16 of plaintext; only
            // the first block is comparable.
            ASSERT_EQ(ToHex(block), ToHex(std::span(expected).first(16))) << ToHex(key);
            cipher.DecryptBlock(block.data(), block.data());
            ASSERT_EQ(ToHex(block), ToHex(plain));
        }
    }
}

TEST(Rijndael, RefusesKeysOfOtherLengths) {
    // 8 and 36 are multiples of four but out of range, while the others are no multiple of four.
    // 20 and 28 are not listed because Rijndael, unlike AES, defines them.
    for (const std::size_t size : {0U, 8U, 15U, 17U, 18U, 22U, 36U}) {
        EXPECT_THROW(platform::Rijndael{platform::Bytes(size)}, std::invalid_argument) << size;
    }
}

}  // namespace
