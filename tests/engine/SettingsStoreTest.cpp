/*
 * Checks a settings store kept in a text file with one entry a line: kind, key and value, split by
 * tabs. The store reads the file when it is constructed, holds changes in memory and writes them
 * on Save, so the tests build a second store or read the raw file to see what was kept. Trouble
 * shows in two places: log lines, and problems that TakeProblems hands over. The last test covers
 * the in-memory store.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "engine/SettingsStore.h"

namespace {

namespace fs = std::filesystem;

struct SettingsFileTest : ::testing::Test {
    // The process id and test name keep runs side by side out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("sicbo-settings-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path path = dir / "settings";
    engine::LogCapture log;

    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the text is written out before a
    // store reads it.
    void Write(const std::string& text) { std::ofstream(path) << text; }
    std::string Read() {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(SettingsFileTest, KeepsIntegersAndTextsAcrossASaveAndReload) {
    {
        engine::FileSettingsStore store(path);
        store.SetInt("SoundBGM", 0);
        store.SetInt("SoundEffect", 1);
        // Tab and newline are the format's own separators, so this key comes back whole only when
        // saving escapes them and loading undoes it.
        store.SetInt("odd key\twith tab\nand line", -42);
        store.SetString("DeviceUniqueIdentifier", "back\\slash");
        store.Save();
    }
    engine::FileSettingsStore again(path);
    EXPECT_TRUE(again.HasKey("SoundBGM"));
    // The fallback 7 tells a stored 0 from a missing key.
    EXPECT_EQ(again.GetInt("SoundBGM", 7), 0);
    EXPECT_EQ(again.GetInt("SoundEffect"), 1);
    EXPECT_EQ(again.GetInt("odd key\twith tab\nand line"), -42);
    EXPECT_EQ(again.GetString("DeviceUniqueIdentifier"), "back\\slash");
    EXPECT_FALSE(fs::exists(dir / "settings.tmp"));
}

TEST_F(SettingsFileTest, NothingReachesTheFileBeforeSave) {
    engine::FileSettingsStore store(path);
    store.SetInt("SoundBGM", 1);
    EXPECT_FALSE(fs::exists(path));
    store.Save();
    EXPECT_EQ(Read(), "i\tSoundBGM\t1\n");
}

TEST_F(SettingsFileTest, MissingFileStartsEmptyWithALogLine) {
    engine::FileSettingsStore store(path);
    EXPECT_FALSE(store.HasKey("SoundBGM"));
    ASSERT_EQ(log.lines().size(), 1U);
    // rfind from position 0 can match at the start alone, so this is a prefix check. A missing
    // file is logged but is no problem to report.
    EXPECT_EQ(log.lines()[0].text.rfind("settings: no file at ", 0), 0U) << log.lines()[0].text;
    EXPECT_TRUE(store.TakeProblems().empty());
}

TEST_F(SettingsFileTest, DamagedLineCostsOnlyItselfAndTheFileIsKeptAside) {
    struct Case {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"bad number", "i\tSoundBGM\tloud"},
        {"half a line", "i\tSoundBGM"},
        {"unknown kind", "x\tSoundBGM\t1"},
        {"bad escape", "s\tSoundBGM\t\\q"},
        {"binary junk", "\x01\xff\xfe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from an empty folder, or the copy of the previous case would push this one's to a
        // numbered name.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The bad line sits between two good ones, so the checks show that loading goes on after
        // it.
        const std::string damaged = std::string("s\tGamesServicesPlayerId\tlocal-0123\n") + c.line +
                                    "\ni\tSoundEffect\t0\n";
        Write(damaged);
        log.Clear();
        engine::FileSettingsStore store(path);
        EXPECT_EQ(store.GetString("GamesServicesPlayerId"), "local-0123");
        EXPECT_EQ(store.GetInt("SoundEffect", 1), 0);
        EXPECT_FALSE(store.HasKey("SoundBGM"));
        ASSERT_EQ(log.lines().size(), 1U);
        EXPECT_NE(log.lines()[0].text.find("line 2"), std::string::npos) << log.lines()[0].text;
        std::vector<std::string> problems = store.TakeProblems();
        ASSERT_EQ(problems.size(), 1U);
        EXPECT_NE(problems[0].find("a copy was kept at " + (dir / "settings.damaged").string()),
                  std::string::npos)
            << problems[0];

        // Saving drops the unreadable line from the settings file; the copy still holds the
        // damaged bytes.
        store.Save();
        EXPECT_EQ(Read(), "s\tGamesServicesPlayerId\tlocal-0123\ni\tSoundEffect\t0\n");
        std::ifstream copy(dir / "settings.damaged");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), damaged);
    }
}

TEST_F(SettingsFileTest, EarlierDamagedCopiesAreNeverOverwritten) {
    const std::string first = "i\tSoundBGM\tloud\n", second = "i\tSoundBGM\tquiet\n";
    // Each pass leaves one copy: settings.damaged, then settings.damaged.2. The third load repeats
    // the first text and still gets its own, settings.damaged.3.
    for (const std::string& text : {first, second}) {
        Write(text);
        engine::FileSettingsStore store(path);
        store.Save();
    }
    Write(first);
    engine::FileSettingsStore third(path);
    std::vector<std::string> problems = third.TakeProblems();
    ASSERT_EQ(problems.size(), 1U);
    EXPECT_NE(problems[0].find((dir / "settings.damaged.3").string()), std::string::npos)
        << problems[0];
    for (const auto& [copy, text] : {std::pair{dir / "settings.damaged", first},
                                     std::pair{dir / "settings.damaged.2", second}}) {
        std::ifstream in(copy);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << copy;
    }
}

TEST_F(SettingsFileTest, SaveThatCannotWriteIsReported) {
    struct Case {
        const char* name;
        fs::path path;
    };
    // Sets up two ways for a save to fail: a plain file where the parent folder should be, and a
    // folder where the file should be.
    std::ofstream(dir / "plain") << "a file, not a folder\n";
    fs::create_directories(dir / "folder" / "settings");
    const Case cases[] = {
        {"parent is a file", dir / "plain" / "settings"},
        {"settings is a folder", dir / "folder" / "settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::FileSettingsStore store(c.path);
        (void)store.TakeProblems();
        // Problems from loading were taken above, so the count below covers the two saves alone.
        store.SetString("GamesServicesPlayerId", "local-0123");
        store.Save();
        store.Save();
        std::vector<std::string> problems = store.TakeProblems();
        ASSERT_EQ(problems.size(), 1U);  // once, however often it fails
        EXPECT_NE(problems[0].find("could not be saved"), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(c.path.string()), std::string::npos) << problems[0];
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back().text.rfind("settings: cannot save " + c.path.string(), 0), 0U);
    }
    // The failed save must not have removed the folder in its way.
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "settings"));
}

TEST_F(SettingsFileTest, SaveOverAnOldFileReplacesItWhole) {
    Write("i\told\t1\n");
    engine::FileSettingsStore store(path);
    store.DeleteKey("old");
    store.SetInt("new", 2);
    store.Save();
    EXPECT_EQ(Read(), "i\tnew\t2\n");
}

TEST(MemorySettings, CountsSavesAndReadsTextAsNoInteger) {
    engine::MemorySettingsStore store;
    store.SetString("name", "x");
    // A key holding text counts as no integer, so the fallback 5 comes back.
    EXPECT_EQ(store.GetInt("name", 5), 5);
    EXPECT_EQ(store.GetString("missing"), std::nullopt);
    store.Save();
    EXPECT_EQ(store.saveCount(), 1);
}

}  // namespace
