/*
 * Drives the loading, option and quit panels and the Rotate component on a whole test table,
 * through taps, key presses, direct calls and passing time. Each test builds its own TestTable, so
 * no switch, bet or stored setting carries over. The panel tests reach their panel through
 * table.system, show it where it has to take taps, and read back labels, session, stored settings,
 * recorded sounds or the quit request. A tap goes to what lies on top, so several tests tell what
 * covers what by whether the bet changes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "board/Dice.h"
#include "engine/Application.h"
#include "services/Loading.h"
#include "services/Option.h"
#include "services/Popup.h"
#include "services/Rotate.h"
#include "support/TestTable.h"
#include "ui/InputBlocker.h"
#include "ui/ProgressBar.h"

namespace {

using testing_support::TestTable;

// The name must belong to an object that Find reaches from the panel and that carries a
// ui::Button, as both results are dereferenced straight away.
ui::Button& ButtonOf(engine::Component& panel, const char* name) {
    return *panel.gameObject().Find(name)->GetComponent<ui::Button>();
}

TEST(Loading, ShowsStartUpProgressInPercent) {
    struct Case {
        float value;
        const char* text;
    };
    // The text is the value times 100 in float arithmetic, without rounding to a fixed number of
    // places: 0.711f gives "71.10001", while 0.57f gives plain "57". Values outside 0 to 1 are
    // held to the ends, so 2.0f reads "100" and -1.0f reads "0".
    const Case cases[] = {{0.252f, "25.2"}, {0.57f, "57"}, {0.711f, "71.10001"}, {1.0f, "100"},
                          {2.0f, "100"},    {-1.0f, "0"},  {0.5f, "50"}};
    TestTable table;
    Loading& loading = *table.system->_loading;
    loading.Init();
    EXPECT_EQ(loading._per->text(), "0%");
    EXPECT_EQ(loading._slider->value, 0.0f);
    for (const Case& c : cases) {
        loading.UpdateSlider(c.value);
        EXPECT_EQ(loading._per->text(), c.text) << c.value;
        // Only the text is held to 0 to 100; the slider keeps the raw value, so after 2.0f it
        // stands at 2.0f beside the text "100".
        EXPECT_EQ(loading._slider->value, c.value);
    }
}

TEST(Loading, CloseHidesThePanelAndOpensTheTableToTaps) {
    TestTable table;
    Loading& loading = *table.system->_loading;
    loading.gameObject().SetActive(true);
    table.TapChip(1);
    // TapSpot returns the tap area that took the tap, so the same tap names the panel while it is
    // shown and the bet spot once it is closed.
    EXPECT_EQ(table.TapSpot(Constants::big), loading.GetComponent<ui::TapArea>());
    loading.Close();
    EXPECT_FALSE(loading.gameObject().activeSelf());
    EXPECT_EQ(table.TapSpot(Constants::big), &table.SpotArea(Constants::big));
}

TEST(Option, InitShowsBothSwitchesAndTheVersion) {
    TestTable table;
    // Set before Init, which reads the session to fill the labels. The sound switch is left as it
    // starts, so the two labels must differ.
    table.session->SoundBGM = false;
    Option& option = *table.system->_option;
    option.Init();
    EXPECT_EQ(option.labelBgm->text(), "OFF");
    EXPECT_EQ(option.labelBgm->color, ui::colors::Gray);
    EXPECT_EQ(option.labelSound->text(), "ON");
    EXPECT_EQ(option.labelSound->color, ui::colors::White);
    EXPECT_EQ(option.labelVersion->text(), "Version " + engine::Application::version());
}

TEST(Option, RecoveryCodeButtonShowsTheWholeCodeUntilTappedAgainOrClosed) {
    TestTable table;
    Option& option = *table.system->_option;
    option.gameObject().SetActive(true);
    // 64 letters, then "-local-", then 32 hex digits: 103 characters, too long for the caption to
    // show on one line.
    const std::string code = std::string(64, 'a') + "-local-0123456789abcdef0123456789abcdef";
    option.recoveryCode = [&] { return code; };
    ui::Label& caption = *option.labelRecoveryCode;
    EXPECT_EQ(caption.text(), "RECOVERY CODE");
    option.OnClickRecoveryCode();
    std::string shown = caption.text();
    ASSERT_NE(shown.find('\n'), std::string::npos);
    // Taking out one line break must give the code back exactly, so the caption may hold only one
    // break and may not shorten the code.
    shown.erase(shown.find('\n'), 1);
    EXPECT_EQ(shown, code);
    option.OnClickRecoveryCode();
    EXPECT_EQ(caption.text(), "RECOVERY CODE");
    option.OnClickRecoveryCode();
    // Shown a third time, the code is now hidden by closing the panel, so it does not stand there
    // when the panel is next opened.
    option.OnClickBack();
    EXPECT_EQ(caption.text(), "RECOVERY CODE");

    option.recoveryCode = [] { return std::string(); };  // no one signed in
    option.OnClickRecoveryCode();
    EXPECT_EQ(caption.text(), "RECOVERY CODE");
}

TEST(Option, NewCodeShowsTheNewCodeOnceTheServerTookItAndSaysSoWhenNot) {
    for (const bool taken : {true, false}) {
        TestTable table;
        Option& option = *table.system->_option;
        option.gameObject().SetActive(true);
        std::string code = std::string(64, 'a') + "-local-0123456789abcdef0123456789abcdef";
        option.recoveryCode = [&] { return code; };
        // Keeps the panel's callback, so the test plays the server and can look at the caption
        // while the answer is still out.
        std::function<void(bool)> answer;
        option.newRecoveryCode = [&](std::function<void(bool)> done) { answer = std::move(done); };
        option.OnClickNewCode();
        ASSERT_TRUE(answer);
        EXPECT_EQ(option.labelRecoveryCode->text(), "RECOVERY CODE") << "nothing shown before the answer";
        // The recoveryCode lambda holds code by reference, so this changes what the panel reads
        // next. It has to come before the answer, which is when the panel shows the code.
        if (taken) code = std::string(64, 'b') + "-local-0123456789abcdef0123456789abcdef";
        answer(taken);
        std::string shown = option.labelRecoveryCode->text();
        // The refusal text has no line break, and erase at npos would throw, so the break is
        // removed only where there is one.
        if (const std::size_t split = shown.find('\n'); split != std::string::npos) shown.erase(split, 1);
        EXPECT_EQ(shown, taken ? code : "NOT CHANGED YET") << taken;
    }
}

TEST(Option, MusicSwitchIsStoredAtOnceAndDrivesTheMusic) {
    TestTable table;
    Option& option = *table.system->_option;
    option.Init();
    option.gameObject().SetActive(true);
    engine::AudioSource& music = *table.system->audioSourceBGM;
    ASSERT_TRUE(music.isPlaying());
    // Counted from here because building the table and Init may have saved already. Each of the
    // two taps below must add exactly one save.
    int saves = table.t.settings.saveCount();

    table.Tap(ButtonOf(option, "BtnBGM"));
    EXPECT_FALSE(table.session->SoundBGM);
    EXPECT_EQ(table.t.settings.GetInt("SoundBGM"), 0);
    EXPECT_FALSE(music.isPlaying());
    EXPECT_FALSE(music.enabled());
    EXPECT_EQ(option.labelBgm->text(), "OFF");
    EXPECT_EQ(option.labelBgm->color, ui::colors::Gray);

    table.Tap(ButtonOf(option, "BtnBGM"));
    EXPECT_EQ(table.t.settings.GetInt("SoundBGM"), 1);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_TRUE(music.enabled());
    EXPECT_EQ(option.labelBgm->text(), "ON");
    EXPECT_EQ(option.labelBgm->color, ui::colors::White);
    EXPECT_EQ(table.t.settings.saveCount(), saves + 2);
}

TEST(Option, SoundSwitchSilencesTheNextButtonSoundButNotTheMusic) {
    TestTable table;
    Option& option = *table.system->_option;
    option.Init();
    option.gameObject().SetActive(true);
    // Forgets what sounded during set-up, so the lists compared below hold only this test's own
    // taps.
    table.sounds.clips.clear();

    table.Tap(ButtonOf(option, "BtnSound"));  // its own click sounds: the switch was still on
    EXPECT_EQ(table.t.settings.GetInt("SoundEffect"), 0);
    EXPECT_EQ(option.labelSound->text(), "OFF");
    EXPECT_EQ(option.labelSound->color, ui::colors::Gray);
    table.Tap(ButtonOf(option, "BtnBack"));
    EXPECT_FALSE(option.gameObject().activeSelf());
    table.TapChip(1);
    // The one click is that of BtnSound itself. Neither BtnBack nor the chip added another, since
    // the switch was off by then.
    EXPECT_EQ(table.sounds.clips, (std::vector<std::string>{"click"}));
    EXPECT_TRUE(table.system->audioSourceBGM->isPlaying());

    option.gameObject().SetActive(true);
    table.Tap(ButtonOf(option, "BtnSound"));  // silent: the switch was off when it clicked
    EXPECT_EQ(table.t.settings.GetInt("SoundEffect"), 1);
    table.Tap(ButtonOf(option, "BtnBack"));
    // The second click comes from this BtnBack. The list would hold three had the tap on BtnSound
    // sounded too.
    EXPECT_EQ(table.sounds.clips, (std::vector<std::string>{"click", "click"}));
}

// The levels step by ten; stepping the sound to 0 switches it off, so nothing sounds, and
// each level is stored at once beside its switch.
TEST(Option, LevelsStepAndScaleTheSoundsAndLevelZeroIsSilent) {
    TestTable table;
    Option& option = *table.system->_option;
    option.Init();
    option.gameObject().SetActive(true);
    EXPECT_EQ(option.labelSoundLevel->text(), "100%");
    // Three steps of ten from 100: 90, 80, 70.
    for (int i = 0; i < 3; ++i) table.Tap(ButtonOf(option, "BtnSoundDown"));
    EXPECT_EQ(option.soundLevel(), 70);
    EXPECT_EQ(option.labelSoundLevel->text(), "70%");
    EXPECT_EQ(table.t.settings.GetInt("SoundLevel"), 70);
    table.sounds.clips.clear();
    // Emptied together with the clips, so the one volume found below is that of the BtnBack click:
    // level 70 played at 0.7.
    table.sounds.volumes.clear();
    table.Tap(ButtonOf(option, "BtnBack"));
    ASSERT_EQ(table.sounds.volumes.size(), 1u);
    EXPECT_FLOAT_EQ(table.sounds.volumes[0], 0.7f);

    option.gameObject().SetActive(true);
    // Seven more steps go from 70 down to 0, and reaching 0 also turns the switch off in the
    // session and in the settings.
    for (int i = 0; i < 7; ++i) table.Tap(ButtonOf(option, "BtnSoundDown"));
    EXPECT_FALSE(table.session->SoundEffect);
    EXPECT_EQ(table.t.settings.GetInt("SoundEffect"), 0);
    EXPECT_EQ(option.labelSound->text(), "OFF");
    EXPECT_EQ(option.labelSoundLevel->text(), "0%");
    EXPECT_EQ(option.buttonSound->look(), ui::ButtonLook::Disabled);
    // The two levels are separate: the music button keeps its normal look while the sound is at 0.
    EXPECT_EQ(option.buttonBgm->look(), ui::ButtonLook::Normal);
    table.sounds.clips.clear();
    table.Tap(ButtonOf(option, "BtnBack"));
    table.TapChip(1);
    // The dice are rolled and time moves on as well, so the silence is checked beyond the clicks
    // of buttons and chips.
    table.system->_resultDice->Roll(1, 2, 3, nullptr);
    table.t.Advance(2.7);
    EXPECT_TRUE(table.sounds.clips.empty());

    option.gameObject().SetActive(true);
    table.Tap(ButtonOf(option, "BtnSound"));  // on again, at the last level heard
    // The steps down ended 20, 10, 0, so the switch brings back 10, the last level above zero, and
    // not the full 100.
    EXPECT_EQ(option.soundLevel(), 10);
    table.Tap(ButtonOf(option, "BtnBGMDown"));
    EXPECT_FLOAT_EQ(table.system->audioSourceBGM->volume, 0.9f);
    EXPECT_EQ(table.t.settings.GetInt("MusicLevel"), 90);
    EXPECT_TRUE(table.system->audioSourceBGM->isPlaying());
    // From 90 the first tap reaches 100 and the other two must leave it there.
    for (int i = 0; i < 3; ++i) table.Tap(ButtonOf(option, "BtnBGMUp"));
    EXPECT_EQ(option.bgmLevel(), 100);
}

TEST(Option, PanelCoversTheTable) {
    TestTable table;
    table.system->_option->gameObject().SetActive(true);
    table.TapChip(1);
    // With the chip chosen, this tap would place a bet if it got through the panel.
    table.TapSpot(Constants::big);
    EXPECT_EQ(table.session->TotalBet(), 0);
}

TEST(Popup, QuitsOnOkAndClosesOnCancelAboveTheBlocker) {
    TestTable table;
    Popup& popup = *table.system->_popup;
    popup.gameObject().SetActive(true);
    table.system->_colliderTop->gameObject().SetActive(true);  // a round is open
    table.Tap(ButtonOf(popup, "BtnCancel"));
    EXPECT_FALSE(popup.gameObject().activeSelf());
    EXPECT_FALSE(table.t.engine.quitRequested());

    popup.gameObject().SetActive(true);
    // Init hides the panel, so it has to be shown again before BtnOK can be tapped.
    popup.Init();
    EXPECT_FALSE(popup.gameObject().activeSelf());
    popup.gameObject().SetActive(true);
    table.Tap(ButtonOf(popup, "BtnOK"));
    EXPECT_TRUE(table.t.engine.quitRequested());
}

// Where the program cannot end, OK leaves the table for a screen over everything that
// takes the taps, and its button or the back key bring the table back as it was.
TEST(Popup, WhereTheProgramCannotEndOkLeavesTheTableWithTheWayBack) {
    TestTable table;
    // Makes OK leave the table instead of asking the engine to quit.
    table.system->quitLeavesTable = true;
    table.TapChip(1);
    table.TapSpot(Constants::big);
    // Both ways back run on the same table, so the second pass also shows that the first return
    // left it fit to be left again.
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "back key" : "button");
        table.t.engine.input().PressKey(engine::KeyCode::Escape);
        // The key press is acted on in a frame, so one has to run before the popup is looked at.
        table.t.Frames(1);
        Popup& popup = *table.system->_popup;
        ASSERT_TRUE(popup.gameObject().activeSelf());
        table.Tap(ButtonOf(popup, "BtnOK"));
        EXPECT_FALSE(table.t.engine.quitRequested());
        EXPECT_FALSE(popup.gameObject().activeSelf());
        ASSERT_TRUE(table.system->tableLeft());
        table.TapSpot(Constants::small);  // the screen takes the tap
        // Still the one bet of 1'000 placed before the loop; a tap reaching the small spot would
        // have raised it.
        EXPECT_EQ(table.session->TotalBet(), 1'000);
        if (byKey) {
            table.t.engine.input().PressKey(engine::KeyCode::Escape);
            table.t.Frames(1);
        } else {
            table.Tap(*table.system->_left->Find("BtnBack")->GetComponent<ui::Button>());
        }
        EXPECT_FALSE(table.system->tableLeft());
        EXPECT_FALSE(popup.gameObject().activeSelf());
        EXPECT_TRUE(table.system->takesBets());
    }
    // No chip is tapped again: the one chosen before leaving still counts, and the total goes from
    // 1'000 to 2'000.
    table.TapSpot(Constants::big);
    EXPECT_EQ(table.session->TotalBet(), 2'000);
}

TEST(Popup, OkOnceTheTableIsGoneQuitsNothing) {
    TestTable table;
    // Taken before the destroy, because the way to the popup leads through the very object that is
    // destroyed.
    Popup& popup = *table.system->_popup;
    table.t.engine.Destroy(table.system->gameObject());
    table.t.Frames(1);
    popup.gameObject().SetActive(true);
    table.Tap(ButtonOf(popup, "BtnOK"));
    EXPECT_FALSE(table.t.engine.quitRequested());
}

TEST(Rotate, TurnsAboutTheVerticalAxisInGameTime) {
    TestTable table;
    engine::GameObject& spinner = table.t.engine.CreateObject("Spinner");
    spinner.eulerAngles = {10, 20, 30};
    spinner.AddComponent<Rotate>();
    table.t.Frames(1);  // starts, taking the angles it stands at
    // Read after the first frame, so any turn made in that frame stays out of the measured second.
    engine::Vector3 started = spinner.eulerAngles;
    table.t.Advance(1.0);
    // The speed is 100 degrees a second; the tolerance leaves room for float rounding. The other
    // two angles must stay exactly as set.
    EXPECT_NEAR(spinner.eulerAngles.y - started.y, 100.0f, 1e-3f);
    EXPECT_EQ(spinner.eulerAngles.x, 10.0f);
    EXPECT_EQ(spinner.eulerAngles.z, 30.0f);

    // At time scale 0 no game time passes, so the angle must not move at all, even by rounding.
    table.t.engine.time().SetTimeScale(0);
    float stopped = spinner.eulerAngles.y;
    table.t.Advance(1.0);
    EXPECT_EQ(spinner.eulerAngles.y, stopped);
    table.t.engine.time().SetTimeScale(1);
    table.t.Advance(4.0);
    // The start at 20 plus 100 for the first second and 400 for these four gives about 520, which
    // must be kept and not brought back under 360.
    EXPECT_GT(spinner.eulerAngles.y, 360.0f);  // not wrapped
}

TEST(Rotate, KeepsAnIdleWindowDrawingWhileItsObjectIsShown) {
    TestTable table;
    table.t.Advance(1.0);
    std::optional<engine::Ticks> idle = table.t.engine.IdleTime();
    // No value and a value above zero both mean the window may rest; zero means the next frame is
    // due at once.
    EXPECT_TRUE(!idle || *idle > 0);
    table.system->_loading->gameObject().SetActive(true);
    table.t.Frames(1);
    EXPECT_EQ(table.t.engine.IdleTime(), engine::Ticks{0});
    table.system->_loading->gameObject().SetActive(false);
    // Asked without running another frame, so hiding the panel must take effect on the idle time
    // immediately.
    idle = table.t.engine.IdleTime();
    EXPECT_TRUE(!idle || *idle > 0);
}

}  // namespace
