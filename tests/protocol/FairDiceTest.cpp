/*
 * Checks how a server seed, a client seed and a nonce become three dice, and how the seed is
 * committed to. The known-answer rows run Commitment, Block and Dice on the same inputs, so a
 * failure shows which step went wrong. DiceFromBlocks takes its blocks from a callback, which lets
 * a test supply a block that seldom occurs. The remaining tests fix the form of client seeds, new
 * seeds and commitments.
 */
#include "protocol/FairDice.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/Hex.h"

namespace {

namespace fair = protocol::fair;
using fair::Roll;

using testing_support::FromHex;

// The copy has no bound of its own, so the hex must not decode to more bytes than a digest holds.
// Shorter text would leave zeros at the end.
fair::Digest DigestOf(const std::string& hex) {
    fair::Digest digest{};
    const platform::Bytes bytes = FromHex(hex);
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

// Worked out by Python's hmac and hashlib from the rule alone.
struct Case {
    const char* name;
    const char* serverSeed;
    std::string clientSeed;
    std::int64_t nonce;
    // Compared as text, so it must be in lower case; block0 is decoded to bytes before its
    // comparison.
    const char* commitment;
    const char* block0;
    Roll dice;
};

void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

const char* const kCounting = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const char* const kCountingCommitment = "630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd";

// A die is an accepted byte modulo 6, plus 1. FirstRound starts with 0x21, 0x80 and 0xca, that is
// 33, 128 and 202, which give 4, 3 and 5. As 252 is 6 times 42, the bytes below it give each face
// 42 values; taking the rest too would favour the low faces.
const Case kCases[] = {
    {"FirstRound", kCounting, "player", 0, kCountingCommitment,
     "2180ca978bf5a0c8fb6b110e64e4debc294058528a3f0423f0f96c2170e96090", {4, 3, 5}},
    {"NextRound", kCounting, "player", 1, kCountingCommitment,
     "46a7ea23220e9fa517921fdf66623d8e22e0a32449b552e4a21953eea7973cc0", {5, 6, 1}},
    // The third byte, 0xfe, is skipped.
    {"ByteOf252OrOverSkipped", kCounting, "player", 21, kCountingCommitment,
     "f8b5fe286b372651f78be785175ad6eec6c3b78e093e6129dd4a37ea2bcc94bb", {3, 2, 5}},
    {"SpaceAndTilde", "9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f9f", " ~", 41,
     "5c5cfbd0d57154c7d850850aca75ec190560e99bd34032f1e69c2f75883595da",
     "e943a306287e73dc3f6f7c408effa1cde6fdab889c8ea77703db60fa1111efb0", {6, 2, 2}},
    {"LongestClientSeedAndLargeNonce", "90905f7dcf6540a24f4a3c467bae17238408ce148164f4188f1ce4b724b65ba7",
     std::string(64, 'x'), 123456789012, "f6be58fed1d7bd49a2d64c6b3b340f6b9aad6b9ec014fcf4bd4bcaa82bbb072b",
     "982a894545c370fc6d94adc06db8c88fa4ed88bdb99d60301cb948e10a1d16a5", {3, 1, 6}},
};

class KnownAnswer : public testing::TestWithParam<Case> {};

TEST_P(KnownAnswer, GivesTheCommitmentTheFirstBlockAndTheDice) {
    const Case& c = GetParam();
    const platform::Bytes seed = FromHex(c.serverSeed);
    EXPECT_EQ(fair::Commitment(seed), c.commitment);
    EXPECT_EQ(fair::Block(seed, c.clientSeed, c.nonce, 0), DigestOf(c.block0));
    EXPECT_EQ(fair::Dice(seed, c.clientSeed, c.nonce), c.dice);
}

INSTANTIATE_TEST_SUITE_P(FairDice, KnownAnswer, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No real seed is known whose first block has 30 bytes of 252 or over, so the first block is
// made up; the second is the real D(7, 1).
TEST(FairDice, ReadsOnIntoTheNextBlockWhenTheFirstHoldsTooFewAcceptedBytes) {
    const platform::Bytes seed = FromHex("90905f7dcf6540a24f4a3c467bae17238408ce148164f4188f1ce4b724b65ba7");
    const fair::Digest second = DigestOf("95809c40a294925281947bc7317cb549bfbd7ebb7fb9a2a22c1b69749395a2fe");
    // Ties the literal to the real function before the callback hands it out as block 1.
    EXPECT_EQ(fair::Block(seed, "lucky", 7, 1), second);
    // Only 0xc8 and 0x11 are below 252 here: 200 gives 3 and 17 gives 6. The third die comes from
    // 0x95, the first byte of the next block: 149 gives 6.
    const fair::Digest first = DigestOf("fcfdfefffcfdfefffcfdfefffcfdfefffcfdfefffcfdfefffcfdfeffffc8fc11");
    // Records the block numbers asked for, to show that they go up from 0 and stop once three dice
    // are found.
    std::vector<int> asked;
    const Roll dice = fair::DiceFromBlocks([&](int k) {
        asked.push_back(k);
        return k == 0 ? first : second;
    });
    EXPECT_EQ(dice, (Roll{3, 6, 6}));
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
}

TEST(FairDice, ClientSeedIsOneToSixtyFourPrintableAsciiCharacters) {
    struct SeedCase {
        std::string seed;
        bool valid;
    };
    // The accepted range runs from space to tilde, 0x20 to 0x7e. The explicit length 4 keeps the
    // NUL in the last string, which would otherwise end at it.
    const SeedCase cases[] = {
        {"a", true},           {std::string(64, '~'), true}, {" ", true},
        {"", false},           {std::string(65, 'a'), false}, {"tab\t", false},
        {"del\x7f", false},    {"caf\xc3\xa9", false},        {std::string("nul\0", 4), false},
    };
    for (const SeedCase& c : cases) EXPECT_EQ(fair::IsClientSeed(c.seed), c.valid) << '"' << c.seed << '"';
}

TEST(FairDice, NewSeedsAreFreshAndOfTheirForm) {
    const std::string a = fair::NewServerSeed(), b = fair::NewServerSeed();
    EXPECT_EQ(a.size(), fair::kServerSeedBytes);
    // Two equal draws are possible in theory but far too unlikely to matter; a constant seed would
    // fail here.
    EXPECT_NE(a, b);
    const std::string client = fair::NewClientSeed();
    EXPECT_TRUE(fair::IsClientSeed(client));
    EXPECT_NE(client, fair::NewClientSeed());
}

TEST(FairDice, KnowsACommitmentFromAnythingElse) {
    // The form is lower-case hex of full length, so one missing digit, upper case or other
    // characters are each enough to refuse.
    EXPECT_TRUE(fair::IsCommitment(kCountingCommitment));
    EXPECT_FALSE(fair::IsCommitment(std::string(kCountingCommitment).substr(1)));
    EXPECT_FALSE(fair::IsCommitment("630DCD2966C4336691125448BBB25B4FF412A49C732DB2C8ABC1B8581BD710DD"));
    EXPECT_FALSE(fair::IsCommitment("../../../../../../../../../../../../../../../../../../../etc/passwd"));
}

}  // namespace
