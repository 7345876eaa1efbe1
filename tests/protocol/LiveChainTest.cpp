/*
 * Checks the chain of seeds that fixes the dice of a live table beforehand and lets a player
 * verify them. SeedChain hashes from a secret tail down to a head, PlaceOf turns a running round
 * number into a chain and an index in it, and ChainCheck takes a head and then judges revealed
 * seeds and dice against it. The tests share one chain of three rounds whose values were worked
 * out apart from this code.
 */
#include "protocol/LiveChain.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Crypto.h"
#include "support/Hex.h"

namespace {

namespace live = protocol::live;
using protocol::fair::Roll;

// Worked out with Python's hashlib and hmac from the rule alone: the tail is the bytes 0 to 31,
// the chain three rounds long, the table "main".
const std::string kTail = testing_support::HexText("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
// One hash below the first round's seed, so it can be told beforehand without giving any seed
// away.
const char* const kHead = "4e05063392f42b5180353ef82da86c714042155044d91ab3253f1bab08120a0a";
struct Revealed {
    const char* seed;
    Roll dice;
};
// In the order played, the reverse of the order hashed: the third seed is the tail itself, its
// hash is the second, and the hash of that is the first.
const Revealed kRounds[] = {
    {"2f287b4d3d4910f6cada9e1bd1b4648099e8c52c81aa4a6aebfa6fc86f19834e", {6, 3, 1}},
    {"630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd", {4, 5, 2}},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", {4, 3, 3}},
};

TEST(SeedChain, HashesDownFromItsTailToTheHeadAndRollsEachSeed) {
    const live::SeedChain chain(kTail, 3);
    EXPECT_EQ(chain.Head(), kHead);
    for (std::int64_t index = 1; index <= 3; ++index) {
        // Rounds of a chain count from 1, the array from 0.
        const Revealed& round = kRounds[index - 1];
        EXPECT_EQ(platform::HexText(platform::AsBytes(chain.Seed(index))), round.seed) << index;
        EXPECT_EQ(chain.Dice("main", index), round.dice) << index;
    }
}

TEST(ChainPlace, CountsRoundsIntoChainsOfTheirLength) {
    struct Case {
        std::int64_t round, chain, index;
    };
    // With three rounds to a chain, round 7 is the first of chain 2: chains 0 and 1 took rounds 1
    // to 6. Going back, FirstRound gives 7, and 7 + 1 - 1 is 7 again.
    for (const Case& c : {Case{1, 0, 1}, Case{3, 0, 3}, Case{4, 1, 1}, Case{7, 2, 1}, Case{9, 2, 3}}) {
        const live::ChainPlace place = live::PlaceOf(c.round, 3);
        EXPECT_EQ(place.chain, c.chain) << c.round;
        EXPECT_EQ(place.index, c.index) << c.round;
        EXPECT_EQ(live::FirstRound(place.chain, 3) + place.index - 1, c.round);
    }
    // Without a length the default applies, and round 10,001 must fall in the second chain,
    // numbered 1.
    EXPECT_EQ(live::PlaceOf(10'001).chain, 1);
}

TEST(ChainCheck, VerifiesEveryRoundFromTheHeadWithRoundsMissed) {
    live::ChainCheck check("main", 3);
    check.Head(1, kHead);
    EXPECT_TRUE(check.Check(1, kRounds[0].seed, kRounds[0].dice).verified);
    // Round 2 was missed (a reconnect): round 3's seed hashes twice back to round 1's.
    EXPECT_TRUE(check.Check(3, kRounds[2].seed, kRounds[2].dice).verified);
    // Counts the rounds verified, not the highest one seen: 1 and 3, without the missed 2.
    EXPECT_EQ(check.verified(), 2);

    live::ChainCheck late("main", 3);
    late.Head(2, kHead);  // joined at round 2: its seed hashes twice to the head
    EXPECT_TRUE(late.Check(2, kRounds[1].seed, kRounds[1].dice).verified);
}

TEST(ChainCheck, NamesWhatDoesNotMatch) {
    struct Case {
        const char* name;
        std::int64_t round;
        const char* seed;
        Roll dice;
        const char* why;
    };
    // Each case breaks one thing: dice that are not the seed's, a true seed with its own dice told
    // for the wrong round, and text too short for a seed. The reason must name the round and what
    // failed.
    const Case cases[] = {
        {"OtherDice", 1, kRounds[0].seed, {1, 1, 1}, "round 1: the table said 1 1 1, its seed gives 6 3 1"},
        {"SeedOfAnotherRound", 1, kRounds[1].seed, kRounds[1].dice, "round 1: its seed does not hash back to the chain's head"},
        {"NotASeed", 2, "00ff", {1, 2, 3}, "round 2: the seed is not 32 bytes of hex"},
    };
    for (const Case& c : cases) {
        live::ChainCheck check("main", 3);
        check.Head(1, kHead);
        const live::ChainCheck::Verdict verdict = check.Check(c.round, c.seed, c.dice);
        // `checked` stays true on a mismatch; it is false only where there was no head to check
        // against.
        EXPECT_TRUE(verdict.checked) << c.name;
        EXPECT_FALSE(verdict.verified) << c.name;
        EXPECT_EQ(verdict.why, c.why) << c.name;
    }
}

TEST(ChainCheck, RefusesAChainWhoseHeadChangedAndChecksNothingWithoutOne) {
    live::ChainCheck check("main", 3);
    EXPECT_FALSE(check.Check(1, kRounds[0].seed, kRounds[0].dice).checked);
    check.Head(1, kHead);
    // Rounds 1 and 2 lie in the same chain of three, so a second, different head breaks the
    // promise, and even a true seed no longer verifies.
    check.Head(2, kRounds[0].seed);  // another head for the same chain
    EXPECT_FALSE(check.Check(2, kRounds[1].seed, kRounds[1].dice).verified);
    // The next chain has a head of its own, which its first round hashes to.
    const live::SeedChain next(std::string(32, 'x'), 3);
    // Round 4 opens the next chain, so its head is taken as new, and the refusal of the chain
    // before does not carry over.
    check.Head(4, next.Head());
    EXPECT_TRUE(check.Check(4, platform::HexText(platform::AsBytes(next.Seed(1))), next.Dice("main", 1)).verified);
}

}  // namespace
