/*
 * Checks when sound players really play, by recording the clips that reach the output. Output and
 * gate are set for all players together, so the scene helper installs them and takes them away
 * again around each test. The last test uses the full table instead, where the session's sound
 * switch decides.
 */
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "support/TestEngine.h"
#include "support/TestTable.h"
#include "ui/Canvas.h"
#include "ui/SoundPlayer.h"
#include "ui/TapArea.h"

namespace {

// Shared by the tests and not reset between them, so a test that needs a certain state sets it
// before playing.
bool g_soundOn = false;
bool GateOpen() {
    return g_soundOn;
}

struct SoundScene {
    testing_support::TestEngine t;
    testing_support::RecordingSoundOutput output;
    SoundScene() {
        ui::SoundPlayer::SetOutput(&output);
        ui::SoundPlayer::SetGate(&GateOpen);
    }
    // Runs before the members are destroyed, so the players are never left with a pointer to an
    // output that is gone.
    ~SoundScene() {
        ui::SoundPlayer::SetOutput(nullptr);
        ui::SoundPlayer::SetGate(nullptr);
    }
};

TEST(SoundPlayer, AsksTheGateEachTimeItIsAboutToPlay) {
    SoundScene scene;
    auto& player = scene.t.engine.CreateObject("sound").AddComponent<ui::SoundPlayer>();
    player.clip = "chip";

    g_soundOn = true;
    player.Play();
    g_soundOn = false;
    player.Play();
    g_soundOn = true;
    player.Play();

    EXPECT_EQ(player.playCount(), 2);
    EXPECT_EQ(scene.output.clips, (std::vector<std::string>{"chip", "chip"}));
}

TEST(SoundPlayer, IsSilentWithoutAGate) {
    SoundScene scene;
    // Taking the gate away gives silence whatever value an earlier test left in the flag.
    ui::SoundPlayer::SetGate(nullptr);
    auto& player = scene.t.engine.CreateObject("sound").AddComponent<ui::SoundPlayer>();
    player.Play();
    EXPECT_EQ(player.playCount(), 0);
}

TEST(SoundPlayer, TapSoundsPlayOnlyWhenATapReachesTheirObject) {
    SoundScene scene;
    g_soundOn = true;
    engine::GameObject& object = scene.t.engine.CreateObject("button");
    auto& area = object.AddComponent<ui::TapArea>();
    area.rect = {0, 0, 10, 10};
    auto& click = object.AddComponent<ui::SoundPlayer>();
    click.clip = "click";
    click.trigger = ui::SoundTrigger::OnTap;
    // This player keeps the default trigger, so a tap on the object they share must not sound it.
    // The second tap finds the area not enabled and adds no click either.
    auto& other = object.AddComponent<ui::SoundPlayer>();
    other.clip = "other";

    ui::Canvas::Tap(scene.t.engine, {5, 5});
    area.SetIsEnabled(false);
    ui::Canvas::Tap(scene.t.engine, {5, 5});

    EXPECT_EQ(scene.output.clips, (std::vector<std::string>{"click"}));
}

TEST(SoundPlayer, TableSoundsFollowTheSessionSwitch) {
    testing_support::TestTable table;
    table.TapSpot(Constants::big);
    table.session->SoundEffect = false;
    table.TapSpot(Constants::big);
    table.session->SoundEffect = true;
    table.TapSpot(Constants::big);
    EXPECT_EQ(table.system->_chipSound->playCount(), 2);
    EXPECT_EQ(table.sounds.clips, (std::vector<std::string>{"chip", "chip"}));
}

}  // namespace
