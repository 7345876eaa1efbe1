/*
 * Checks the session's money, switches and bet rule, and the server clock in Constants. The
 * session is one instance for the whole process, so the fixture clears it before each test. It
 * also builds a KobalSystem with a music source, because Init reads the stored sound switches and
 * starts or stops that source.
 */
#include <gtest/gtest.h>

#include "engine/AudioSource.h"
#include "support/TestEngine.h"
#include "table/Constants.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"

namespace {

struct SessionTest : ::testing::Test {
    testing_support::TestEngine t;
    KobalLocalDB* db = nullptr;
    engine::AudioSource* music = nullptr;

    void SetUp() override {
        // Clears what an earlier test left; the pointer is fetched only afterwards.
        KobalLocalDB::Instance()->Clear();
        db = KobalLocalDB::Instance();
        engine::GameObject& table = t.engine.CreateObject("KobalSystem");
        KobalSystem& system = table.AddComponent<KobalSystem>(*db);
        music = &t.engine.CreateObject("BGM", &table).AddComponent<engine::AudioSource>();
        // Init is given no source, so the music it switches is the one set here.
        system.audioSourceBGM = engine::MakeHandle(music);
    }
};

TEST_F(SessionTest, StartsEmpty) {
    EXPECT_EQ(db->BetType, 0);
    EXPECT_EQ(db->TotalBalance(), 0);
    EXPECT_FALSE(db->SoundBGM);
    EXPECT_FALSE(db->SoundEffect);
    EXPECT_FALSE(db->ID.has_value());
    EXPECT_TRUE(db->GameRecord.empty());
    EXPECT_EQ(KobalLocalDB::Instance(), db);
}

TEST_F(SessionTest, InitTakesTheServersMoneyAndLeavesThePlayerAlone) {
    db->ID = "player";
    db->BetType = 3;
    // These calls and the ones below move the values away from their defaults, so the zeros
    // expected after Init show a reset. ID, chip choice and game record must survive it.
    db->Stake(5000);
    db->Settle(db->TotalBalance(), 9);
    db->SetRebetNeed(7);
    db->TotalGameCount = 4;
    db->GameRecord = {{1, 2, 3}};
    db->Init(100000, 3);
    EXPECT_EQ(db->TotalBalance(), 100000);
    EXPECT_EQ(db->BeforeBalance(), 100000);
    EXPECT_EQ(db->TotalBet(), 0);
    EXPECT_EQ(db->LastWin(), 0);
    EXPECT_EQ(db->BeforeTotalBet(), 0);
    EXPECT_EQ(db->TotalGameCount, 0);
    EXPECT_EQ(db->DataShowCount, 3);
    EXPECT_EQ(db->ID, "player");
    EXPECT_EQ(db->BetType, 3);
    EXPECT_EQ(db->GameRecord.size(), 1U);
}

TEST_F(SessionTest, FirstStartStoresBothSwitchesOnSavesAndPlaysMusic) {
    // Nothing is stored yet, so both switches are written as 1 with a single save.
    db->Init(0, 0);
    EXPECT_TRUE(db->SoundBGM);
    EXPECT_TRUE(db->SoundEffect);
    EXPECT_EQ(t.settings.GetInt("SoundBGM"), 1);
    EXPECT_EQ(t.settings.GetInt("SoundEffect"), 1);
    EXPECT_EQ(t.settings.saveCount(), 1);
    EXPECT_TRUE(music->enabled());
    EXPECT_TRUE(music->isPlaying());
}

TEST_F(SessionTest, StoredSwitchesAreReadAndMusicOffStopsTheSource) {
    struct Case {
        int bgm;
        int effect;
        bool musicOn;
        bool effectOn;
    };
    // The last case shows the reading of odd values: 5 counts as on, -1 as off.
    for (Case c : {Case{0, 1, false, true}, Case{1, 0, true, false}, Case{5, -1, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.bgm << "," << c.effect);
        // Music plays before each case, so an off switch has something to stop and an earlier off
        // case leaves no trace.
        music->SetEnabled(true);
        music->Play();
        t.settings.SetInt("SoundBGM", c.bgm);
        t.settings.SetInt("SoundEffect", c.effect);
        // Counted after the test's own writes, so only a save by Init would change it.
        int saves = t.settings.saveCount();
        db->Init(1, 1);
        EXPECT_EQ(db->SoundBGM, c.musicOn);
        EXPECT_EQ(db->SoundEffect, c.effectOn);
        EXPECT_EQ(music->enabled(), c.musicOn);
        EXPECT_EQ(music->isPlaying(), c.musicOn);
        EXPECT_EQ(t.settings.GetInt("SoundBGM"), c.bgm);  // stored values stay as they were
        EXPECT_EQ(t.settings.saveCount(), saves);        // nothing new to save
    }
}

TEST_F(SessionTest, ChipValuesAndTheBetRule) {
    struct Case {
        std::int32_t betType;
        std::int64_t value;
    };
    // Types 1 to 5 go up tenfold from 1,000 to 10,000,000; a type outside that range is worth 0.
    for (Case c : {Case{1, 1000}, Case{2, 10000}, Case{3, 100000}, Case{4, 1000000}, Case{5, 10000000},
                   Case{0, 0}, Case{6, 0}, Case{-1, 0}}) {
        EXPECT_EQ(KobalLocalDB::Bet(c.betType), c.value) << c.betType;
    }
    db->TakeServerBalance(1000);
    db->BetType = 1;
    EXPECT_TRUE(db->CanBet());  // the whole balance may be bet
    db->TakeServerBalance(999);
    EXPECT_FALSE(db->CanBet());
    // With this balance a refusal can't come from lack of money, only from a type that is no chip.
    db->TakeServerBalance(1'000'000'000);
    for (std::int32_t none : {0, 6}) {
        db->BetType = none;
        EXPECT_FALSE(db->CanBet()) << none;
    }
    // Zero and negative amounts are refused although the balance covers them. The upper limit is
    // the balance itself: 1,000,000,000 passes, one more does not.
    EXPECT_FALSE(db->CanBet(std::int64_t{0}));
    EXPECT_FALSE(db->CanBet(std::int64_t{-5}));
    EXPECT_TRUE(db->CanBet(std::int32_t{5}));
    EXPECT_TRUE(db->CanBet(std::int64_t{1'000'000'000}));
    EXPECT_FALSE(db->CanBet(std::int64_t{1'000'000'001}));
}

TEST_F(SessionTest, UpdateBetReplacesTheEntryOfAType) {
    db->UpdateBet(7, 100);
    // The second amount replaces the first: 300, not 400.
    db->UpdateBet(7, 300);
    EXPECT_EQ(db->BetInfo, (std::map<std::int64_t, std::int64_t>{{7, 300}}));
}

TEST_F(SessionTest, ServerDateNowIsLocalTimeShiftedByTheOffset) {
    EXPECT_EQ(Constants::ServerDateNow(), t.wallClock.LocalNow());
    Constants::timeSpan = std::chrono::hours(2);
    EXPECT_EQ(Constants::ServerDateNow(), t.wallClock.LocalNow() + std::chrono::hours(2));
    // The offset is static and would shift the clock for later tests if it stayed at two hours.
    Constants::timeSpan = engine::TimeSpan::zero();
    EXPECT_EQ(Constants::ServerDate, engine::kDateTimeMin);
    EXPECT_EQ(Constants::ConfigGameKey, 1);
    EXPECT_EQ(Constants::GetUniqueID(), t.engine.application().deviceUniqueIdentifier());
}

}  // namespace
