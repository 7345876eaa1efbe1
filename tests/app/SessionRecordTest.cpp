#include <gtest/gtest.h>

#include <fstream>

#include "app/SessionRecord.h"
#include "support/TempDir.h"

namespace {

// A damaged line costs that round only, and rounds added later go after the ones read.
TEST(SessionRecord, SkipsLinesItCannotReadAndAppendsAfterTheRest) {
    testing_support::TempDir dir;
    const std::filesystem::path file = dir.path() / "session";
    {
        std::ofstream out(file);
        out << "1000\t100\t0\t0:100\t\n"
            << "not a round\n"
            << "1200\t100\t300\t0:100\t0:300\n"
            << "5\t1\t1\t0:x\t\n";
    }
    SessionRecord record;
    ASSERT_FALSE(record.Open(file));
    ASSERT_EQ(record.rounds().size(), 2U);
    EXPECT_EQ(record.won(), 300);
    EXPECT_FALSE(record.Add({900, 300, 0, {{49, 300}}, {}}));

    SessionRecord again;
    ASSERT_FALSE(again.Open(file));
    ASSERT_EQ(again.rounds().size(), 3U);
    EXPECT_EQ(again.rounds().back().balance, 900);
    EXPECT_EQ(again.staked(), 500);
    EXPECT_EQ(again.biggestGain(), 200);  // 300 back on 100 staked
}

// Rounds keep their dice; a line from before the dice were kept still reads, without them,
// and counts in the money but not in the rolls.
TEST(SessionRecord, KeepsEachRoundsDiceAndReadsOldLinesWithout) {
    testing_support::TempDir dir;
    const std::filesystem::path file = dir.path() / "session";
    std::ofstream(file) << "1000\t100\t0\t0:100\t\n"
                        << "1000\t100\t0\t0:100\t\t7,1,1\n";  // no such face: not a round
    SessionRecord record;
    ASSERT_FALSE(record.Open(file));
    ASSERT_EQ(record.rounds().size(), 1U);
    EXPECT_FALSE(record.rounds()[0].dice);
    for (const std::array<int, 3>& dice : {std::array{5, 5, 1}, std::array{5, 2, 4}, std::array{6, 6, 6}}) {
        EXPECT_FALSE(record.Add({900, 100, 0, {{0, 100}}, {}, dice}));
    }

    SessionRecord again;
    ASSERT_FALSE(again.Open(file));
    EXPECT_EQ(again.rounds().size(), 4U);
    EXPECT_EQ(again.staked(), 400);
    EXPECT_EQ(again.rolls(), (std::vector<std::array<int, 3>>{{5, 5, 1}, {5, 2, 4}, {6, 6, 6}}));
    const SessionRecord::Tally faces = again.faces();
    EXPECT_EQ(faces.counts, (std::map<int, int>{{1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 3}, {6, 3}}));
    EXPECT_EQ(faces.hot, 5);   // 5 and 6 three times each: the lower first
    EXPECT_EQ(faces.cold, 3);
    const SessionRecord::Tally totals = again.totals();
    EXPECT_EQ(totals.counts.size(), 16U);
    EXPECT_EQ(totals.counts.at(11), 2);
    EXPECT_EQ(totals.counts.at(18), 1);
    EXPECT_EQ(totals.hot, 11);
    EXPECT_EQ(totals.cold, 3);
}

}  // namespace
