/*
 * Checks the byte-level helpers of the platform against published vectors where the answer is
 * fixed, and by their properties where it is random. Keys and ciphertexts are written as hex and
 * pass through FromHex and ToHex, so a failed comparison prints readable text. Malformed data is
 * expected to give an empty optional, while a key of unusable length is the caller's mistake and
 * throws.
 */
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "support/CipherVectors.h"
#include "support/Hex.h"

namespace {

using testing_support::FromHex;
using testing_support::Sp80038aCbc;
using testing_support::Sp80038aIv;
using testing_support::Sp80038aPlain;
using testing_support::ToHex;

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors) {
    struct Case {
        const char* data;
        const char* text;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::Base64Encode(platform::AsBytes(c.data)), c.text) << c.data;
        // The optional is asserted before it is read, since an empty input decodes to a present
        // but empty value, not to a missing one.
        const auto decoded = platform::Base64Decode(c.text);
        ASSERT_TRUE(decoded.has_value()) << c.text;
        EXPECT_EQ(platform::AsText(*decoded), c.data);
    }
}

TEST(Base64, RefusesTextOutsideTheStandardForm) {
    // Covers missing or surplus padding, padding inside or between groups, white space at either
    // end, and the URL alphabet's minus and underscore. Zg==Zg== is two valid texts joined, which
    // must not pass as one.
    for (const char* text : {"Zg=", "Zg", "Zm9v\n", " Zm9v", "Zm=v",
                             "Z===", "====", "Zg==Zg==", "Zm9v====", "Zm9-", "Zm9_", "@@@@"}) {
        EXPECT_FALSE(platform::Base64Decode(text).has_value()) << text;
    }
}

TEST(Pbkdf2HmacSha512, MatchesPublishedKnownAnswers) {
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        const char* key;
    };
    const Case cases[] = {
        {"password", "salt", 1,
         "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252c02d470a285a0501bad999bfe"
         "943c08f"
         "050235d7d68b1da55e63f73b60a57fce"},
        {"password", "salt", 2,
         "e1d9c16aa681708a45f5c7c4e215ceb66e011a2e9f0040713f18aefdb866d53cf76cab2868a39b9f7840edce4"
         "fef5a82"
         "be67335c77a6068e04112754f27ccf4e"},
        {"password", "salt", 4096,
         "d197b1b33db0143e018b12f3d1d1479e6cdebdcc97c5c0f87f6902e072f457b5143f30602641b3d55cd335988"
         "cb36b84"
         "376060ecd532e039b742a239434af2d5"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "8c0511f4c6e597c6ac6315d8f0362e225f3c501495ba23b868c005174dc4ee71115b59f9e60cd9532fa33e0f7"
         "5aefe30"
         "225c583a186cd82bd4daea9724a3d3b8"},
    };
    for (const Case& c : cases) {
        // The last argument is the key length in bytes. 64 bytes is exactly one SHA-512 output, so
        // the derivation needs a single block, and the expected text has 128 hex digits.
        EXPECT_EQ(ToHex(platform::Pbkdf2HmacSha512(platform::AsBytes(c.password),
                                                   platform::AsBytes(c.salt), c.iterations, 64)),
                  c.key)
            << c.password << " x" << c.iterations;
    }
}

// NIST SP 800-38A CBC vectors; the padding block follows them.
TEST(AesCbc, EncryptsTheSp80038aVectorsThenAPaddingBlock) {
    for (const auto& c : Sp80038aCbc) {
        const auto cipher =
            platform::AesCbcEncrypt(FromHex(c.key), FromHex(Sp80038aIv), FromHex(Sp80038aPlain));
        // The plaintext is 64 bytes, already a whole number of blocks, so padding adds a full
        // block of 16: 64 + 16 = 80. The first 128 hex digits are the 64 bytes that the vector
        // covers.
        ASSERT_EQ(cipher.size(), 80U) << c.key;
        EXPECT_EQ(ToHex(cipher).substr(0, 128), c.cipher) << c.key;
        const auto plain = platform::AesCbcDecrypt(FromHex(c.key), FromHex(Sp80038aIv), cipher);
        ASSERT_TRUE(plain.has_value());
        EXPECT_EQ(ToHex(*plain), Sp80038aPlain);
    }
}

TEST(AesCbc, DecryptRefusesPartialBlocksAndBadPadding) {
    const auto key = FromHex(Sp80038aCbc[0].key);
    const auto iv = FromHex(Sp80038aIv);
    // The vector's ciphertext carries no padding block, so its last block does not check.
    EXPECT_FALSE(platform::AesCbcDecrypt(key, iv, FromHex(Sp80038aCbc[0].cipher)).has_value());
    // 15 bytes is no whole block, and empty input has no last block to hold the padding that
    // encryption always adds.
    EXPECT_FALSE(platform::AesCbcDecrypt(key, iv, platform::Bytes(15)).has_value());
    EXPECT_FALSE(platform::AesCbcDecrypt(key, iv, platform::Bytes{}).has_value());
    // AES takes keys of 16, 24 or 32 bytes, so 20 is refused by exception before the data matters.
    EXPECT_THROW((void)platform::AesCbcDecrypt(platform::Bytes(20), iv, platform::Bytes(16)),
                 std::invalid_argument);
}

TEST(SecureRandom, FillsEveryRequestWithFreshBytes) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) seen.insert(ToHex(platform::SecureRandomBytes(16)));
    // The set drops duplicates, so eight entries mean that no two draws were equal. By chance two
    // draws of 16 bytes practically never match.
    EXPECT_EQ(seen.size(), 8U);
    // Longer than one request of the generator.
    const auto large = platform::SecureRandomBytes(200'000);
    // Differs unless the tail repeats the head, as it would if one chunk were copied over the
    // whole buffer or the buffer were left at zero.
    EXPECT_NE(ToHex(std::span(large).first(16)), ToHex(std::span(large).last(16)));
    EXPECT_TRUE(platform::SecureRandomBytes(0).empty());
}

TEST(BytesFromHex, ReadsHexOfEitherCaseAndRefusesAnythingElse) {
    EXPECT_EQ(platform::BytesFromHex("00ff7F"), (platform::Bytes{0x00, 0xff, 0x7f}));
    // Empty text is valid hex for no bytes: the result holds an empty value and is not the refusal
    // below.
    EXPECT_EQ(platform::BytesFromHex(""), platform::Bytes{});
    for (const char* bad : {"0", "0g", " 00", "00 ", "-1"}) {
        EXPECT_FALSE(platform::BytesFromHex(bad).has_value()) << bad;
    }
}

TEST(NewUuid, IsVersion4InLowerCaseGroups) {
    const std::string uuid = platform::NewUuid();
    ASSERT_EQ(uuid.size(), 36U);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(uuid[i], '-');
        } else {
            EXPECT_NE(std::string_view("0123456789abcdef").find(uuid[i]), std::string_view::npos)
                << uuid;
        }
    }
    // With hyphens at 8, 13, 18 and 23, index 14 opens the third group and holds the version.
    // Index 19 opens the fourth, where the variant fixes the top two bits to 10, leaving 8, 9, a
    // or b.
    EXPECT_EQ(uuid[14], '4');
    EXPECT_NE(std::string_view("89ab").find(uuid[19]), std::string_view::npos) << uuid;
    EXPECT_NE(platform::NewUuid(), uuid);
}

}  // namespace
