/*
 * Checks the tokens that vouch for a player on a device until a set time. IssueToken signs the
 * claims with a key, and CheckToken answers Valid or names the reason for refusal. The cases start
 * from one good token and alter its text, its claims or what it is checked against, so each
 * expected result shows which check answers first.
 */
#include <gtest/gtest.h>

#include "platform/IdentityToken.h"

namespace {

using identity::TokenCheck;

TEST(IdentityToken, HmacMatchesThePublishedVectors) {
    // RFC 4231, test cases 1 and 2.
    EXPECT_EQ(identity::HmacSha256Hex(std::string(20, '\x0b'), "Hi There"),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    // The key is taken as raw bytes, whatever its length; only the result is written in hex.
    EXPECT_EQ(identity::HmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(IdentityToken, VouchesForItsPlayerUntilItExpires) {
    const std::string kDevice = identity::DeviceTag(identity::SecretDigest(identity::NewKey()));
    const std::string key = identity::NewKey();
    EXPECT_EQ(key.size(), 64U);
    EXPECT_NE(identity::NewKey(), key);
    // It expires at 1000 and was proved at 900, so its text begins with 1000.900. and the cases
    // below cut it at 4, 8 and 9 characters to replace or drop those parts. At 999 it is valid, at
    // 1000 already expired.
    const std::string token = identity::IssueToken(key, {"local-1a2b", 1000, 900, kDevice});
    // The longest life counts from the proof, not from the issue, and reaching it is already too
    // long: a proof at 100 is refused at 43,300 although that token expires only at 50,000.
    constexpr std::int64_t kLongest = 12 * 3600;
    const std::string otherKey = identity::NewKey();
    std::string withOurId = token;
    // The token now names the other key but is still signed with the first. Checked with the other
    // key it gets past the id and fails on the mac, where an unaltered token gives OtherKey.
    withOurId.replace(withOurId.find(identity::KeyId(key)), 8, identity::KeyId(otherKey));
    std::string otherDevice = token;
    // The new tag has the same length and is still hex, so the token stays well formed and only
    // the mac can give the change away.
    otherDevice.replace(otherDevice.find(kDevice), 16, "fedcba9876543210");

    struct Case {
        const char* name;
        std::string key;
        std::string token;
        std::string player;
        std::int64_t now;
        TokenCheck expected;
    };
    std::string forged = token;
    // Picks a digit that differs from the one there, so the mac always changes yet remains valid
    // hex and is refused as a signature, not as malformed.
    forged.back() = forged.back() == '0' ? '1' : '0';
    const Case cases[] = {
        {"valid", key, token, "local-1a2b", 999, TokenCheck::Valid},
        {"at expiry", key, token, "local-1a2b", 1000, TokenCheck::Expired},
        {"another player", key, token, "local-ffff", 999, TokenCheck::OtherPlayer},
        {"another key", identity::NewKey(), token, "local-1a2b", 999, TokenCheck::OtherKey},
        {"another key's, with this key's id", otherKey, withOurId, "local-1a2b", 999, TokenCheck::BadSignature},
        {"forged mac", key, forged, "local-1a2b", 999, TokenCheck::BadSignature},
        {"later expiry, same mac", key, "5000" + token.substr(4), "local-1a2b", 999, TokenCheck::BadSignature},
        {"another device, same mac", key, otherDevice, "local-1a2b", 999, TokenCheck::BadSignature},
        {"later proof, same mac", key, "1000.990" + token.substr(8), "local-1a2b", 999, TokenCheck::BadSignature},
        {"its proof its longest life ago", key, identity::IssueToken(key, {"local-1a2b", 50'000, 100, kDevice}), "local-1a2b",
         100 + kLongest, TokenCheck::ProvedTooLongAgo},
        {"its proof later than now", key, identity::IssueToken(key, {"local-1a2b", 1000, 999 + 301, kDevice}), "local-1a2b", 999,
         TokenCheck::TooFarAhead},
        {"none", key, "", "local-1a2b", 999, TokenCheck::Missing},
        {"no dots", key, "abc", "local-1a2b", 999, TokenCheck::Malformed},
        {"odd hex", key, "1000.900.abc." + kDevice + "." + std::string(64, '0'), "x", 999, TokenCheck::Malformed},
        {"six parts", key, token + ".x", "local-1a2b", 999, TokenCheck::Malformed},
        {"no proof", key, "1000." + token.substr(9), "local-1a2b", 999, TokenCheck::Malformed},
        {"digits after the mac", key, token + "00", "local-1a2b", 999, TokenCheck::Malformed},
        {"mac a digit short", key, token.substr(0, token.size() - 1), "local-1a2b", 999, TokenCheck::Malformed},
        {"bad expiry", key, "1e3" + token.substr(4), "local-1a2b", 999, TokenCheck::Malformed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(identity::CheckToken(c.key, c.token, c.player, c.now, kLongest), c.expected) << c.name;
    }
}

}  // namespace
