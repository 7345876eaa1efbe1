/*
 * Runs the whole headless client on settings files kept on disk: a damaged one, one that cannot be
 * written, and one holding the older sound switches. Each test prepares its folder first and only
 * then builds a TestGame, because the constructor opens the file-backed settings store. The table
 * has to be open before its session, message or option panel is checked, as sign-in and loading
 * take frames to finish.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestGame.h"
#include "services/Option.h"
#include "ui/SoundPlayer.h"
#include "platform/LocalGamesServices.h"
#include "tests/support/TempDir.h"

namespace {

using e2e::Setup;
using e2e::TestGame;
namespace fs = std::filesystem;

TEST(Settings, DamagedFileKeepsThePlayerAndSaysWhereItsCopyIs) {
    testing_support::TempDir dir;
    const fs::path path = dir.path() / "settings";
    // The records are tab-separated: type, key, value. The second has no value, which is the
    // damage, while the first is whole and must still be read.
    std::ofstream(path) << "s\tGamesServicesPlayerId\tlocal-0123\ni\tSoundBGM\n";
    TestGame game({.settingsFile = path});
    ASSERT_TRUE(game.OpenTable());
    EXPECT_EQ(game.session->ID, "local-0123");
    ASSERT_TRUE(game.RunUntil([&] { return game.MessageShown(); }, 1));
    EXPECT_EQ(game.Message(), "SETTINGS");
    EXPECT_EQ(game.MessageBody(),
              "Some settings could not be read;\na copy was kept at " + path.string() + ".damaged");
}

TEST(Settings, SettingsThatCannotBeSavedAreReportedOnTheTable) {
    testing_support::TempDir dir;
    std::ofstream(dir.path() / "plain") << "a file, not a folder\n";
    // The parent of this path is an ordinary file, so no file can be created beneath it.
    const fs::path path = dir.path() / "plain" / "settings";
    TestGame game({.settingsFile = path});
    ASSERT_TRUE(game.OpenTable());  // signing in made the player's id and saved it
    ASSERT_TRUE(game.RunUntil([&] { return game.MessageShown(); }, 1));
    EXPECT_EQ(game.Message(), "SETTINGS");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the reason after the newline open.
    EXPECT_EQ(
        game.MessageBody().rfind("Settings could not be saved to " + path.string() + ":\n", 0), 0U)
        << game.MessageBody();
}

// The sound levels outlive a restart; a settings file from before the levels keeps its
// switches: an "off" reads as level 0, an "on" as full.
TEST(Settings, SoundLevelsAreKeptAcrossARestartAndOldSwitchesReadAsLevels) {
    testing_support::TempDir dir;
    const fs::path path = dir.path() / "settings";
    std::ofstream(path) << "i\tSoundBGM\t0\ni\tSoundEffect\t1\n";
    {
        // The first game lives only inside this block, so it has shut down before the second one
        // reads the same file.
        TestGame game({.settingsFile = path});
        ASSERT_TRUE(game.OpenTable());
        Option& option = *game.table->_option;
        EXPECT_EQ(option.bgmLevel(), 0);
        EXPECT_EQ(option.labelBgmLevel->text(), "0%");
        EXPECT_EQ(option.soundLevel(), 100);
        game.Tap(game.Button("Table/BtnOption"));
        game.Frame();
        ASSERT_TRUE(option.gameObject().activeInHierarchy());
        // Each tap moves a level by 10: four up take the music from 0 to 40, five down take the
        // effects from 100 to 50.
        for (int i = 0; i < 4; ++i) game.Tap(game.Button("Option/BtnBGMUp"));
        for (int i = 0; i < 5; ++i) game.Tap(game.Button("Option/BtnSoundDown"));
        EXPECT_EQ(option.bgmLevel(), 40);
    }
    TestGame game({.settingsFile = path});
    ASSERT_TRUE(game.OpenTable());
    Option& option = *game.table->_option;
    EXPECT_EQ(option.bgmLevel(), 40);
    EXPECT_EQ(option.soundLevel(), 50);
    EXPECT_EQ(option.labelSoundLevel->text(), "50%");
    // The volume is the level divided by 100, so 40 gives 0.4.
    EXPECT_FLOAT_EQ(game.table->audioSourceBGM->volume, 0.4f);
    EXPECT_TRUE(game.table->audioSourceBGM->isPlaying());
    EXPECT_FLOAT_EQ(ui::SoundPlayer::level(), 0.5f);
}

}  // namespace
