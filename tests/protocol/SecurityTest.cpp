/*
 * Checks the password hash, the CBC cipher and the random text generator against published values,
 * round trips and bad input. Keys, ivs, salts and ciphertexts pass through Security as base64, so
 * the helpers turn hex vectors into base64 and results back into bytes. Padding holds random
 * filler, so ciphertext is compared only up to its padding block and otherwise judged by
 * decrypting it. Faults are told apart by exception type: FormatError for text that does not
 * decode, ArgumentError for a wrong size, DataError for ciphertext whose blocks or padding do not
 * add up.
 */
#include "protocol/Security.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/Crypto.h"
#include "protocol/HelperErrors.h"
#include "support/CipherVectors.h"
#include "support/ExpectError.h"
#include "support/Hex.h"

namespace {

using crypto::Security;
using testing_support::ExpectError;
using testing_support::FromHex;
using testing_support::ToHex;

std::string Base64OfHex(const char* hex) {
    return platform::Base64Encode(FromHex(hex));
}

// A failed decode is recorded but does not stop the test: the caller goes on with no bytes, and
// its own size check then fails too.
platform::Bytes DecodedBytes(const std::string& text) {
    const auto bytes = platform::Base64Decode(text);
    EXPECT_TRUE(bytes.has_value()) << text;
    return bytes.value_or(platform::Bytes{});
}

TEST(ComputeHash, IsPbkdf2HmacSha512With2048Iterations) {
    // Expected value from Python's hashlib.pbkdf2_hmac("sha512", "pässword", salt, 2048).
    const std::string salt = platform::Base64Encode(platform::AsBytes("saltsaltsaltsalt"));
    // The two escapes are the UTF-8 bytes of one letter, so the hash must be taken over UTF-8. The
    // second escape ends at the s, which is no hex digit.
    const std::string hash = Security::ComputeHash("p\xC3\xA4ssword", salt);
    EXPECT_EQ(
        hash,
        "1rQFkKwkVDyVeoj/VVtzPZoQnDIUPQ74SKQyZF57rymcS1wcJeigRwPTU0tV73NSzjmU1RcruVSF4zxuBWd8qQ==");
    // A second call must agree, since a stored hash can only be checked by computing it again.
    EXPECT_EQ(Security::ComputeHash("p\xC3\xA4ssword", salt), hash);
    ExpectError<FormatError>([] { (void)Security::ComputeHash("password", "not base64"); }, "salt");
}

// The SP 800-38A CBC vectors (F.2.1, F.2.3, F.2.5) and B. Gladman's 160 and 224-bit Rijndael
// vector, through the whole cipher: the published blocks, then one block of padding.
TEST(Encrypt, GivesThePublishedBlocksThenOnePaddingBlock) {
    using namespace testing_support;
    struct Case {
        const char* key;
        const char* iv;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {Sp80038aCbc[0].key, Sp80038aIv, Sp80038aPlain, Sp80038aCbc[0].cipher},
        {Sp80038aCbc[1].key, Sp80038aIv, Sp80038aPlain, Sp80038aCbc[1].cipher},
        {Sp80038aCbc[2].key, Sp80038aIv, Sp80038aPlain, Sp80038aCbc[2].cipher},
        {GladmanBlock[1].key, "", GladmanPlain, GladmanBlock[1].cipher},
        {GladmanBlock[3].key, "", GladmanPlain, GladmanBlock[3].cipher},
    };
    for (const Case& c : cases) {
        const std::string key = Base64OfHex(c.key);
        const std::string iv = Base64OfHex(c.iv);
        const std::string plain = testing_support::HexText(c.plain);
        const auto cipher = DecodedBytes(Security::Encrypt(plain, key, iv));
        const std::string expected = c.cipher;
        // Two hex digits make a byte, and the plaintext fills whole blocks, so padding adds a full
        // block: 64 bytes of plaintext give 64 + 16 = 80.
        ASSERT_EQ(cipher.size(), expected.size() / 2 + 16) << c.key;
        // Only the published part is compared, because the last block encrypts random filler and
        // changes from call to call.
        EXPECT_EQ(ToHex(cipher).substr(0, expected.size()), expected) << c.key;
        EXPECT_EQ(Security::Decrypt(platform::Base64Encode(cipher), key, iv), plain) << c.key;
    }
}

TEST(Encrypt, RoundTripsForEveryKeyLengthWithAndWithoutIv) {
    const std::string iv = platform::Base64Encode(platform::AsBytes("sixteen byte iv!"));
    for (const std::size_t keySize : {16U, 20U, 24U, 28U, 32U}) {
        const std::string key = Security::GenerateText(static_cast<std::int32_t>(keySize));
        // The lengths straddle the block size: 15 bytes still fit one block with their padding,
        // while 16 and 17 need two. The last text is 11 bytes of UTF-8 with three-byte and
        // four-byte characters.
        for (const std::string text :
             {"", "a", "fifteen bytes!!", "exactly sixteen!", "seventeen bytes!!",
              "\xEB\x8C\x80\xEB\xB0\x95 \xF0\x9F\x8E\xB2"}) {
            EXPECT_EQ(Security::Decrypt(Security::Encrypt(text, key, iv), key, iv), text)
                << keySize;
            EXPECT_EQ(Security::Decrypt(Security::Encrypt(text, key, ""), key, ""), text)
                << keySize;
        }
    }
}

TEST(Encrypt, EmptyIvIsSixteenZeroBytesAndFillerIsRandom) {
    const std::string key = Security::GenerateText(32);
    const std::string zeroIv = platform::Base64Encode(platform::Bytes(16));
    const std::string cipher = Security::Encrypt("balance", key, "");
    EXPECT_EQ(Security::Decrypt(cipher, key, zeroIv), "balance");
    // Nine filler bytes differ between the two.
    EXPECT_NE(Security::Encrypt("balance", key, ""), cipher);
    // Seven bytes of text and nine of padding make exactly one block.
    EXPECT_EQ(DecodedBytes(cipher).size(), 16U);
}

TEST(Decrypt, ReportsEachFaultAsItsOwnKind) {
    const std::string key = Security::GenerateText(32);
    const std::string iv = platform::Base64Encode(platform::Bytes(16));
    const std::string cipher = Security::Encrypt("abc", key, iv);
    // "abc" pads with 13 bytes: an iv whose last byte differs by 13 ^ n makes the count n.
    const auto ivForCount = [&](std::uint8_t count) {
        platform::Bytes bytes(16);
        // CBC xors the iv into the first decrypted block, and cipher was made with a zero iv, so
        // this byte lands directly on the count. For 16 it is 13 ^ 16 = 29, and 13 ^ 29 = 16.
        bytes[15] = static_cast<std::uint8_t>(13 ^ count);
        return platform::Base64Encode(bytes);
    };
    // A count of 16 is the largest allowed and strips the whole block. Passing here shows that the
    // iv trick works before the bad counts below rely on it.
    ASSERT_EQ(Security::Decrypt(cipher, key, ivForCount(16)), "");

    ExpectError<FormatError>([&] { (void)Security::Encrypt("x", "%%%%", iv); }, "key");
    ExpectError<FormatError>([&] { (void)Security::Encrypt("x", key, "AAA"); },
                             "initialisation vector");
    ExpectError<FormatError>([&] { (void)Security::Decrypt("not base64", key, iv); }, "ciphertext");
    // The key decodes properly but has 15 bytes, so the fault is its length and not its format.
    ExpectError<ArgumentError>(
        [&] { (void)Security::Encrypt("x", Security::GenerateText(15), iv); }, "Key length");
    ExpectError<ArgumentError>(
        [&] { (void)Security::Decrypt(cipher, Security::GenerateText(36), iv); }, "Key length");
    ExpectError<ArgumentError>(
        [&] { (void)Security::Encrypt("x", key, Security::GenerateText(8)); }, "block size");
    // Fifteen bytes are valid base64 but no whole number of 16-byte blocks.
    ExpectError<DataError>([&] { (void)Security::Decrypt(Security::GenerateText(15), key, iv); },
                           "Last block incomplete");
    ExpectError<DataError>([&] { (void)Security::Decrypt("", key, iv); }, "Last block incomplete");
    // 17 is one more than a block can hold and 0 is one less than the smallest padding, so both
    // ends of the range are covered.
    ExpectError<DataError>([&] { (void)Security::Decrypt(cipher, key, ivForCount(17)); },
                           "Pad block corrupted");
    ExpectError<DataError>([&] { (void)Security::Decrypt(cipher, key, ivForCount(0)); },
                           "Pad block corrupted");
}

TEST(GenerateText, GivesBase64OfFreshRandomBytes) {
    EXPECT_EQ(Security::GenerateText(0), "");
    const std::string text = Security::GenerateText(16);
    // The argument counts random bytes, not characters: base64 turns each started group of three
    // into four characters, so 16 and 17 bytes both give 6 * 4 = 24.
    EXPECT_EQ(text.size(), 24U);
    EXPECT_EQ(DecodedBytes(text).size(), 16U);
    EXPECT_EQ(Security::GenerateText(17).size(), 24U);
    // The set drops duplicates, so eight entries mean that no two draws were alike.
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) seen.insert(Security::GenerateText(16));
    EXPECT_EQ(seen.size(), 8U);
    ExpectError<ArgumentError>([] { (void)Security::GenerateText(-1); }, "negative");
}

}  // namespace
