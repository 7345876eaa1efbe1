#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestGame.h"
#include "platform/LocalGamesServices.h"
#include "tests/support/TempDir.h"

namespace {

using e2e::Setup;
using e2e::TestGame;
namespace fs = std::filesystem;

TEST(Settings, DamagedFileKeepsThePlayerAndSaysWhereItsCopyIs) {
    testing_support::TempDir dir;
    const fs::path path = dir.path() / "settings";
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
    const fs::path path = dir.path() / "plain" / "settings";
    TestGame game({.settingsFile = path});
    ASSERT_TRUE(game.OpenTable());  // signing in made the player's id and saved it
    ASSERT_TRUE(game.RunUntil([&] { return game.MessageShown(); }, 1));
    EXPECT_EQ(game.Message(), "SETTINGS");
    EXPECT_EQ(
        game.MessageBody().rfind("Settings could not be saved to " + path.string() + ":\n", 0), 0U)
        << game.MessageBody();
}

}  // namespace
