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

}  // namespace
