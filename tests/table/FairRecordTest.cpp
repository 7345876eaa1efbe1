/*
 * Runs a FairRecord against real files in a temporary directory made for each test. A restart is
 * played by letting one record go out of scope and opening a second on the same directory and
 * commitment, which must then read back the client seed and rounds. The tests also cover a file
 * whose last line was cut short and a commitment that cannot serve as a file name.
 */
#include "table/FairRecord.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/TempDir.h"

namespace {

using table::FairRecord;

const std::string kCommitment = "630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd";

// Binary mode keeps tabs and newlines as they are on disk, so a test can compare the whole file
// byte for byte. A missing file reads as an empty string.
std::string Text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FairRecord, KeepsTheSeedsRoundsAcrossARestart) {
    testing_support::TempDir dir;
    {
        FairRecord record;
        ASSERT_EQ(record.Open(dir.path(), kCommitment, "my seed", 3), std::nullopt);
        EXPECT_EQ(record.nextNonce(), 3);
        ASSERT_EQ(record.Add(3, {4, 3, 5}), std::nullopt);
        // Moves the next nonce from 4 to 6, so nonces 4 and 5 never get a round.
        ASSERT_EQ(record.SkipTo(6), std::nullopt);  // two answers lost
        ASSERT_EQ(record.Add(6, {1, 1, 6}), std::nullopt);
    }
    FairRecord again;
    // The file's client seed holds, whatever the caller brings.
    ASSERT_EQ(again.Open(dir.path(), kCommitment, "other", 0), std::nullopt);
    EXPECT_EQ(again.clientSeed(), "my seed");
    // One past the last round's nonce, 6 + 1; the 0 passed to Open does not set it back.
    EXPECT_EQ(again.nextNonce(), 7);
    ASSERT_EQ(again.rounds().size(), 2U);
    EXPECT_EQ(again.rounds()[0].nonce, 3);
    EXPECT_EQ(again.rounds()[0].dice, (protocol::fair::Roll{4, 3, 5}));
    EXPECT_EQ(again.rounds()[1].nonce, 6);
    EXPECT_EQ(again.rounds()[1].dice, (protocol::fair::Roll{1, 1, 6}));

    again.Remove();
    EXPECT_FALSE(std::filesystem::exists(FairRecord::FileOf(dir.path(), kCommitment)));
}

TEST(FairRecord, LineCutShortByACrashCostsOnlyItself) {
    testing_support::TempDir dir;
    const std::filesystem::path file = FairRecord::FileOf(dir.path(), kCommitment);
    // Round 1 has two dice and no newline. The temporary stream closes at the end of this
    // statement, so the text is on disk before Open reads it.
    std::ofstream(file, std::ios::binary) << "seed\tmy seed\nround\t0\t4 3 5\nround\t1\t5 6";
    {
        FairRecord record;
        ASSERT_EQ(record.Open(dir.path(), kCommitment, "my seed", 0), std::nullopt);
        EXPECT_EQ(record.rounds().size(), 1U);
        EXPECT_EQ(record.nextNonce(), 1);
        ASSERT_EQ(record.Add(1, {5, 6, 1}), std::nullopt);
    }
    // The cut line is gone rather than continued: a plain append would have left "5 6round" in the
    // middle of the file.
    EXPECT_EQ(Text(file), "seed\tmy seed\nround\t0\t4 3 5\nround\t1\t5 6 1\n");
    FairRecord again;
    ASSERT_EQ(again.Open(dir.path(), kCommitment, "my seed", 0), std::nullopt);
    EXPECT_EQ(again.rounds().size(), 2U);
}

TEST(FairRecord, CommitmentThatIsNotHexNamesNoFile) {
    testing_support::TempDir dir;
    FairRecord record;
    EXPECT_NE(record.Open(dir.path() / "fair", "../escaped", "my seed", 0), std::nullopt);
    EXPECT_EQ(record.Add(0, {1, 2, 3}), std::nullopt);  // kept in memory only
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "escaped"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "fair"));
}

}  // namespace
