/*
 * Checks the three sources of dice: a script that repeats, a seed that gives the same rolls again,
 * and the secure source with its spread of faces.
 */
#include "server/DiceSource.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(DiceSource, ScriptPlaysInOrderThenFromTheTop) {
    // The blank line and the carriage return must not count as bad lines.
    server::ScriptedDiceSource dice(server::ParseDiceScript("1 2 3\n\n6 6 6\r\n"));
    EXPECT_EQ(dice.Next(), (server::Roll{1, 2, 3}));
    EXPECT_EQ(dice.Next(), (server::Roll{6, 6, 6}));
    EXPECT_EQ(dice.Next(), (server::Roll{1, 2, 3}));
}

TEST(DiceSource, ScriptRefusesLinesThatAreNotThreeFaces) {
    // In the last text the first line is good: one bad line refuses the whole script.
    for (const char* text : {"", "1 2\n", "1 2 3 4\n", "0 1 2\n", "1 2 7\n", "a b c\n", "1 2 3\n1,2,3\n"}) {
        EXPECT_THROW((void)server::ParseDiceScript(text), std::invalid_argument) << text;
    }
}

TEST(DiceSource, SeedGivesTheSameRollsEveryTime) {
    server::SeededDiceSource first(42), second(42);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(first.Next(), second.Next());
}

TEST(DiceSource, SecureSourceShowsEveryFaceAndNothingElse) {
    server::SecureDiceSource dice;
    std::array<int, 7> seen{};
    for (int i = 0; i < 2000; ++i) {
        for (int face : dice.Next()) {
            ASSERT_GE(face, 1);
            ASSERT_LE(face, 6);
            ++seen[static_cast<std::size_t>(face)];
        }
    }
    // 2,000 rolls show 6,000 faces, about 1,000 of each, so 800 leaves ample room for chance.
    for (int face = 1; face <= 6; ++face) EXPECT_GT(seen[static_cast<std::size_t>(face)], 800) << face;
}

}  // namespace
