/*
 * Plays the game's sounds and music through SDL_mixer on the dummy driver and asks the mixer what
 * is sounding. Taps on a test table set off effects, and the option panel's switches turn effects
 * and music on and off. Music is made apart from the frames, so tests wait for it with AwaitMusic,
 * or ask for it with MakeMusicNow, before they expect channel 0 to play.
 */
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <cstdlib>

#include "DrawnTable.h"
#include "app/front/Audio.h"
#include "engine/AudioSource.h"
#include "services/Option.h"
#include "support/TestTable.h"

namespace {

using testing_support::TestTable;

struct SoundingTable {
    TestTable table;
    // The comma makes the driver variables take effect before Audio is constructed, which is when
    // a driver would be chosen.
    front::Audio audio = (testing_support::UseHeadlessSdl(), front::Audio());

    SoundingTable() { audio.Install(); }
    // Channel -1 means all channels, so this is a count; with a channel's number Mix_Playing gives
    // 0 or 1.
    static int Playing() { return Mix_Playing(-1); }
    static void Silence() { Mix_HaltChannel(-1); }
};

TEST(Audio, ButtonChipAndDiceSoundsPlayThroughTheMixerWhileTheSwitchIsOn) {
    SoundingTable sounding;
    ASSERT_TRUE(sounding.audio.open());
    SoundingTable::Silence();
    sounding.table.TapChip(1);  // a button's click
    EXPECT_GE(SoundingTable::Playing(), 1);

    SoundingTable::Silence();
    sounding.table.TapSpot(Constants::big);  // the chip sound
    EXPECT_GE(SoundingTable::Playing(), 1);

    sounding.table.system->_option->OnClickSound();
    ASSERT_FALSE(sounding.table.session->SoundEffect);
    // Sounds from the earlier taps may still be running and would spoil the count of 0.
    SoundingTable::Silence();
    sounding.table.TapSpot(Constants::big);
    sounding.table.TapChip(2);
    EXPECT_EQ(SoundingTable::Playing(), 0);
}

TEST(Audio, MusicLoopsOnItsOwnChannelAndTheSwitchStopsIt) {
    SoundingTable sounding;
    ASSERT_TRUE(sounding.audio.open());
    engine::AudioSource& music = *sounding.table.system->audioSourceBGM;
    sounding.table.session->Init(1'000'000, 0);  // starts the music with the switch on
    ASSERT_TRUE(music.isPlaying());
    sounding.audio.AwaitMusic();
    EXPECT_EQ(Mix_Playing(0), 1);
    sounding.table.system->_option->OnClickBGM();
    EXPECT_EQ(Mix_Playing(0), 0);
    sounding.table.system->_option->OnClickBGM();
    EXPECT_EQ(Mix_Playing(0), 1);
}

// The music is made beside the first frames; switched off meanwhile, it stays off once made.
TEST(Audio, MusicSwitchedOffBeforeItIsMadeStaysSilent) {
    SoundingTable sounding;
    ASSERT_TRUE(sounding.audio.open());
    sounding.table.session->Init(1'000'000, 0);
    // Whether or not the music is finished by now, it must not sound; switching it on again below
    // shows that it was kept.
    sounding.table.system->_option->OnClickBGM();
    sounding.audio.AwaitMusic();
    EXPECT_EQ(Mix_Playing(0), 0);
    sounding.table.system->_option->OnClickBGM();
    EXPECT_EQ(Mix_Playing(0), 1);
}

// A page's music waits for the player's first gesture: asked for before, it starts once made.
TEST(Audio, MusicMadeWhenAskedStartsOnceItIsMade) {
    TestTable table;
    front::Audio audio = (testing_support::UseHeadlessSdl(), front::Audio(front::Audio::Music::MadeWhenAsked));
    audio.Install();
    ASSERT_TRUE(audio.open());
    table.session->Init(1'000'000, 0);
    // The source counts as playing from the request on, while the mixer has nothing to play until
    // the music is made.
    ASSERT_TRUE(table.system->audioSourceBGM->isPlaying());
    EXPECT_EQ(Mix_Playing(0), 0);
    audio.MakeMusicNow();
    EXPECT_EQ(Mix_Playing(0), 1);
}

TEST(Audio, WithoutASoundDeviceTheGameGoesOnSilent) {
    TestTable table;
    setenv("SDL_AUDIODRIVER", "no-such-device", 1);
    front::Audio audio;
    audio.Install();
    EXPECT_FALSE(audio.open());
    table.TapChip(1);
    table.TapSpot(Constants::big);
    table.session->Init(1'000'000, 0);
    EXPECT_TRUE(table.system->audioSourceBGM->isPlaying());  // the state goes on, without sound
    EXPECT_EQ(table.ChipLabel(Constants::big), "1");
    // The environment belongs to the whole process, so later tests need a working driver again.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
