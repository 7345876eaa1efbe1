/*
 * Checks the MD5, AES and error-code helpers against known answers, round trips and expected
 * failures. Ciphertext travels as Base64 text, so the known-answer test decodes it before it
 * compares bytes. Faults arrive as exceptions: ExpectError is given the kind, CryptographicError
 * or FormatError, and a fragment of the message, so both are part of what callers can rely on.
 */
#include "protocol/Functions.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Crypto.h"
#include "protocol/Enumerations.h"
#include "protocol/HelperErrors.h"
#include "support/ExpectError.h"
#include "support/Hex.h"

namespace {

using OrvandaApi::Functions;
using testing_support::ExpectError;
using testing_support::HexText;
using testing_support::ToHex;

TEST(Md5Sum, GivesTheRfc1321SuiteInLowerCaseHex) {
    struct Case {
        const char* text;
        const char* digest;
    };
    // The empty text's digest has the bytes 00 and 04: leading zeros must stay.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) EXPECT_EQ(Functions::Md5Sum(c.text), c.digest) << c.text;
}

TEST(NewMd5Guid, GivesAGroupedUuidAndItsDigest) {
    std::string guid;
    std::string md5Guid;
    Functions::NewMd5Guid(guid, md5Guid);
    ASSERT_EQ(guid.size(), 36U);
    // The positions count from 1, so the hyphens are at indices 8, 13, 18 and 23, the 8-4-4-4-12
    // grouping.
    for (const std::size_t position : {9U, 14U, 19U, 24U})
        EXPECT_EQ(guid[position - 1], '-') << guid;
    // The digest is taken over the 36 characters with their hyphens, not over the 16 bytes they
    // stand for.
    EXPECT_EQ(md5Guid, Functions::Md5Sum(guid));

    // This overload keeps its GUID to itself; a digest unlike the first shows that a new one is
    // made for the call.
    const std::string digest = Functions::NewMd5Guid();
    EXPECT_EQ(digest.size(), 32U);
    EXPECT_NE(digest, md5Guid);
}

// SP 800-38A F.1.5 (ECB-AES256): with the zero iv the first CBC block is the bare cipher.
const std::string Aes256Key =
    HexText("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");

TEST(AESEncrypt256, UsesTheKeyBytesAndAZeroIv) {
    const std::string cipher =
        Functions::AESEncrypt256(HexText("6bc1bee22e409f96e93d7e117393172a"), Aes256Key);
    const auto bytes = platform::Base64Decode(cipher);
    ASSERT_TRUE(bytes.has_value());
    // Padding adds a whole block when the text already fills one, so 16 bytes become 32. Only the
    // first block has a published answer to compare with.
    ASSERT_EQ(bytes->size(), 32U);
    EXPECT_EQ(ToHex(*bytes).substr(0, 32), "f3eed1bdb5d2a03c064b5a7e3db181f8");
    // With a fixed iv, equal text and key must give equal ciphertext.
    EXPECT_EQ(Functions::AESEncrypt256(HexText("6bc1bee22e409f96e93d7e117393172a"), Aes256Key),
              cipher);
    // Empty text becomes one block of padding, and 16 bytes take 24 Base64 characters.
    EXPECT_EQ(Functions::AESEncrypt256("", Aes256Key).size(), 24U);
}

TEST(AESEncrypt256, RoundTripsTextForEveryAesKeySize) {
    // Keys of 16, 24 and 32 characters choose AES-128, AES-192 and AES-256, whatever the 256 in
    // the function's name suggests.
    for (const std::string key :
         {"0123456789abcdef", "0123456789abcdef01234567", "0123456789abcdef0123456789abcdef"}) {
        // The texts cover no bytes, part of a block, exactly one block and multi-byte UTF-8.
        for (const std::string text :
             {"", "a", "exactly sixteen!", "Sic Bo: \xEB\x8C\x80\xEB\xB0\x95 \xF0\x9F\x8E\xB2"}) {
            EXPECT_EQ(Functions::AESDecrypt256(Functions::AESEncrypt256(text, key), key), text)
                << key.size();
        }
    }
}

TEST(AESDecrypt256, ReportsEachFaultAsItsOwnKind) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    const std::string cipher = Functions::AESEncrypt256("balance 1000", key);
    ExpectError<CryptographicError>([] { (void)Functions::AESEncrypt256("x", "short key"); },
                                    "key");
    // This key has 31 characters, one short of a valid size.
    ExpectError<CryptographicError>(
        [&] { (void)Functions::AESDecrypt256(cipher, "0123456789abcdef0123456789abcde"); }, "key");
    ExpectError<FormatError>([&] { (void)Functions::AESDecrypt256("not base64!", key); }, "Base64");
    // Twenty Base64 characters decode to 15 bytes, one short of a block.
    ExpectError<CryptographicError>(
        [&] { (void)Functions::AESDecrypt256("AAAAAAAAAAAAAAAAAAAA", key); }, "complete block");
    // Empty text is valid Base64, but even an empty message encrypts to one block, so no
    // ciphertext is empty.
    ExpectError<CryptographicError>([&] { (void)Functions::AESDecrypt256("", key); },
                                    "complete block");
    // A wrong key of the right length shows only in the padding after decryption. About one wrong
    // key in 256 would by chance leave valid padding, so changing these literals can break the
    // expectation.
    ExpectError<CryptographicError>(
        [&] { (void)Functions::AESDecrypt256(cipher, "fedcba9876543210fedcba9876543210"); },
        "Padding");
}

TEST(ErrCode, ParsesEveryNameAndNumber) {
    using ErrCode = OrvandaApi::Enumerations::ErrCode;
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // A number needs no name: 108 falls between the named 107 and 109 and still parses. A leading
    // sign is accepted too.
    const Case cases[] = {
        {"None", 0},
        {"OK", 1},
        {"DEFAULT_ERROR", 100},
        {"SQL_CONNECT_ERROR", 101},
        {"SQL_ERROR", 102},
        {"UNKNOW_PARAMETER", 103},
        {"NOT_LOGIN", 104},
        {"SESSIONKEY_EXPIRE", 105},
        {"GOOGLE_TOKEN_ERROR", 106},
        {"GOOGLE_ACCESS_TOKEN_ERROR", 107},
        {"BLOCK_STATUS", 109},
        {"UNLIMITBLOCK_STATUS", 110},
        {"INSPECT_STATUS", 111},
        {"APK_VERSION_UPDATE", 112},
        {"DUPLICATION_LOGIN", 113},
        {"NETWORK_ERROR_CAN_NOT_CONNECTED", 200},
        {"EMPTY_DATA", 201},
        {"NOT_ENOUGHT_GOODS", 202},
        {"NOT_PLATFORM_MATCH", 1000},
        {"UNKNOW_ACCOUNTID", 1001},
        {"Max", 1003},
        {"105", 105},
        {"+7", 7},
        {"-3", -3},
        {"108", 108},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrvandaApi::Enumerations::ParseErrCode(c.text), static_cast<ErrCode>(c.value))
            << c.text;
    }
    // Names match in exact case, and a number must fill the whole text and fit in 32 bits, so "105
    // " and 99999999999 fail.
    for (const char* text :
         {"", "ok", "Sessionkey_Expire", "1.0", "1e2", "+-1", "99999999999", "105 "}) {
        ExpectError<FormatError>([&] { (void)OrvandaApi::Enumerations::ParseErrCode(text); },
                                 "ErrCode");
    }
}

}  // namespace
