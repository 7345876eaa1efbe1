#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine/Log.h"
#include "engine/SettingsStore.h"

namespace {

namespace fs = std::filesystem;

struct SettingsFileTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("sicbo-settings-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path path = dir / "settings";
    engine::LogCapture log;

    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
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
        store.SetInt("odd key\twith tab\nand line", -42);
        store.SetString("DeviceUniqueIdentifier", "back\\slash");
        store.Save();
    }
    engine::FileSettingsStore again(path);
    EXPECT_TRUE(again.HasKey("SoundBGM"));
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

TEST_F(SettingsFileTest, MissingOrDamagedFileStartsEmptyWithALogLine) {
    struct Case {
        const char* name;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"missing", nullptr, "settings: no file at "},
        {"bad number", "i\tSoundBGM\tloud\n", "settings: "},
        {"half a line", "i\tSoundBGM", "settings: "},
        {"unknown kind", "x\tSoundBGM\t1\n", "settings: "},
        {"bad escape", "s\tkey\t\\q\n", "settings: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        if (c.text != nullptr) Write(std::string("i\tkept\t1\n") + c.text);
        log.Clear();
        engine::FileSettingsStore store(path);
        EXPECT_FALSE(store.HasKey("SoundBGM"));
        EXPECT_FALSE(store.HasKey("kept"));
        ASSERT_EQ(log.lines().size(), 1U);
        EXPECT_EQ(log.lines()[0].text.rfind(c.line, 0), 0U) << log.lines()[0].text;
    }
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
    EXPECT_EQ(store.GetInt("name", 5), 5);
    EXPECT_EQ(store.GetString("missing"), std::nullopt);
    store.Save();
    EXPECT_EQ(store.saveCount(), 1);
}

}  // namespace
