#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "support/Hex.h"

namespace {

using testing_support::FromHex;
using testing_support::ToHex;

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors) {
    struct Case {
        const char* data;
        const char* text;
    };
    const Case cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::Base64Encode(platform::AsBytes(c.data)), c.text) << c.data;
        const auto decoded = platform::Base64Decode(c.text);
        ASSERT_TRUE(decoded.has_value()) << c.text;
        EXPECT_EQ(platform::AsText(*decoded), c.data);
    }
}

TEST(Base64, RefusesTextOutsideTheStandardForm) {
    for (const char* text : {"Zg=", "Zg", "Zm9v\n", " Zm9v", "Zm=v", "Z===", "====", "Zg==Zg==", "Zm9v====",
                             "Zm9-", "Zm9_", "@@@@"}) {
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
         "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252c02d470a285a0501bad999bfe943c08f"
         "050235d7d68b1da55e63f73b60a57fce"},
        {"password", "salt", 2,
         "e1d9c16aa681708a45f5c7c4e215ceb66e011a2e9f0040713f18aefdb866d53cf76cab2868a39b9f7840edce4fef5a82"
         "be67335c77a6068e04112754f27ccf4e"},
        {"password", "salt", 4096,
         "d197b1b33db0143e018b12f3d1d1479e6cdebdcc97c5c0f87f6902e072f457b5143f30602641b3d55cd335988cb36b84"
         "376060ecd532e039b742a239434af2d5"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "8c0511f4c6e597c6ac6315d8f0362e225f3c501495ba23b868c005174dc4ee71115b59f9e60cd9532fa33e0f75aefe30"
         "225c583a186cd82bd4daea9724a3d3b8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToHex(platform::Pbkdf2HmacSha512(platform::AsBytes(c.password), platform::AsBytes(c.salt),
                                                   c.iterations, 64)),
                  c.key)
            << c.password << " x" << c.iterations;
    }
}

// NIST SP 800-38A, F.2.1, F.2.3 and F.2.5: CBC-AES128, -AES192 and -AES256.
struct AesCbcCase {
    const char* key;
    const char* cipher;
};
constexpr const char* Sp80038aIv = "000102030405060708090a0b0c0d0e0f";
constexpr const char* Sp80038aPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
    "f69f2445df4f9b17ad2b417be66c3710";
constexpr AesCbcCase Sp80038aCases[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e22229516"
     "3ff1caa1681fac09120eca307586e1a7"},
    {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a571b242012fb7ae07fa9baac3df102e0"
     "08b0e27988598881d920a9e64f5615cd"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461"
     "b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

TEST(AesCbc, EncryptsTheSp80038aVectorsThenAPaddingBlock) {
    for (const AesCbcCase& c : Sp80038aCases) {
        const auto cipher = platform::AesCbcEncrypt(FromHex(c.key), FromHex(Sp80038aIv), FromHex(Sp80038aPlain));
        ASSERT_EQ(cipher.size(), 80U) << c.key;
        EXPECT_EQ(ToHex(cipher).substr(0, 128), c.cipher) << c.key;
        const auto plain = platform::AesCbcDecrypt(FromHex(c.key), FromHex(Sp80038aIv), cipher);
        ASSERT_TRUE(plain.has_value());
        EXPECT_EQ(ToHex(*plain), Sp80038aPlain);
    }
}

TEST(AesCbc, DecryptRefusesPartialBlocksAndBadPadding) {
    const auto key = FromHex(Sp80038aCases[0].key);
    const auto iv = FromHex(Sp80038aIv);
    // The vector's ciphertext carries no padding block, so its last block does not check.
    EXPECT_FALSE(platform::AesCbcDecrypt(key, iv, FromHex(Sp80038aCases[0].cipher)).has_value());
    EXPECT_FALSE(platform::AesCbcDecrypt(key, iv, platform::Bytes(15)).has_value());
    EXPECT_FALSE(platform::AesCbcDecrypt(key, iv, platform::Bytes{}).has_value());
    EXPECT_THROW((void)platform::AesCbcDecrypt(platform::Bytes(20), iv, platform::Bytes(16)), std::invalid_argument);
}

TEST(SecureRandom, FillsEveryRequestWithFreshBytes) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) seen.insert(ToHex(platform::SecureRandomBytes(16)));
    EXPECT_EQ(seen.size(), 8U);
    // Longer than one request of the generator.
    const auto large = platform::SecureRandomBytes(200'000);
    EXPECT_NE(ToHex(std::span(large).first(16)), ToHex(std::span(large).last(16)));
    EXPECT_TRUE(platform::SecureRandomBytes(0).empty());
}

TEST(NewUuid, IsVersion4InLowerCaseGroups) {
    const std::string uuid = platform::NewUuid();
    ASSERT_EQ(uuid.size(), 36U);
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(uuid[i], '-');
        } else {
            EXPECT_NE(std::string_view("0123456789abcdef").find(uuid[i]), std::string_view::npos) << uuid;
        }
    }
    EXPECT_EQ(uuid[14], '4');
    EXPECT_NE(std::string_view("89ab").find(uuid[19]), std::string_view::npos) << uuid;
    EXPECT_NE(platform::NewUuid(), uuid);
}

}  // namespace
