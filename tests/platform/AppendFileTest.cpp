/*
 * Checks that a line is on disk as soon as it is appended, that appending goes on after old
 * content and after Close, and that a failure comes back as text. Each test has its own folder,
 * named by process id and test name, so runs side by side do not meet, and TearDown removes it
 * whole. Text reads through a second stream while the writer is still open, so a line held back in
 * a buffer would show as missing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "platform/AppendFile.h"

namespace {

namespace fs = std::filesystem;

struct AppendFileTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("sicbo-append-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void TearDown() override { fs::remove_all(dir); }

    static std::string Text(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// What a crash of the game would leave: every line appended so far, before the file is closed.
TEST_F(AppendFileTest, EachLineIsInTheFileAsSoonAsItIsAppended) {
    const fs::path file = dir / "deeper" / "rounds";
    platform::AppendFile out(file);
    EXPECT_FALSE(fs::exists(file));  // nothing appended, nothing made
    ASSERT_EQ(out.AppendLine("first"), std::nullopt);
    EXPECT_EQ(Text(file), "first\n");
    ASSERT_EQ(out.AppendLine("second\tfield"), std::nullopt);
    EXPECT_EQ(Text(file), "first\nsecond\tfield\n");
}

TEST_F(AppendFileTest, AppendsAfterWhatTheFileHeldAndAfterItIsClosed) {
    fs::create_directories(dir);
    std::ofstream(dir / "rounds") << "kept\n";
    platform::AppendFile out(dir / "rounds");
    ASSERT_EQ(out.AppendLine("one"), std::nullopt);
    out.Close();
    // Close is not final: the next append opens the path again and must keep what is there.
    ASSERT_EQ(out.AppendLine("two"), std::nullopt);
    EXPECT_EQ(Text(dir / "rounds"), "kept\none\ntwo\n");
}

TEST_F(AppendFileTest, SaysWhyWhenTheFileCannotBeMade) {
    fs::create_directories(dir);
    std::ofstream(dir / "plain") << "a file, not a folder\n";
    // The parent is a regular file, so making the folder fails whatever rights the user has.
    platform::AppendFile out(dir / "plain" / "rounds");
    const std::optional<std::string> why = out.AppendLine("line");
    ASSERT_TRUE(why.has_value());
    EXPECT_NE(why->find((dir / "plain" / "rounds").string()), std::string::npos);
}

}  // namespace
