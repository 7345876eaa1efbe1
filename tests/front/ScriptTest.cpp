/*
 * Checks the scripts that play the game from text, from parsing to running. The parser tests
 * compare the fields each kind of step carries and the message a bad line is refused with. The
 * runner tests hand parsed steps to a ScriptRunner whose actions come from Recorder, which logs
 * calls instead of touching a game. They call Start first, then engine frames, then AfterDraw,
 * because waits follow the engine's clock and a shot has to follow a drawn frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <set>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/front/Keys.h"
#include "app/front/Script.h"
#include "support/ExpectError.h"
#include "support/TestEngine.h"

namespace {

using front::ScriptStep;
using Kind = ScriptStep::Kind;

// Every key the game takes can be pressed by a script, as the SDL key a player's press gives.
TEST(Script, NamesEveryKeyTheGameTakes) {
    std::set<engine::KeyCode> named;
    for (std::string_view name : front::ScriptKeyNames()) {
        SCOPED_TRACE(std::string(name));
        std::vector<ScriptStep> steps = front::ParseScript("key " + std::string(name));
        ASSERT_EQ(steps.size(), 1u);
        std::optional<engine::KeyCode> key = front::GameKey(steps[0].sdlKey);
        ASSERT_TRUE(key.has_value());
        // F11 is left out because its step carries no key, though GameKey still maps its SDL key.
        if (*key != engine::KeyCode::F11) {
            EXPECT_EQ(steps[0].key, key);
        }
        named.insert(*key);
    }
    // Walks the codes from zero up to Count, so a key added to the enum without a script name
    // fails here.
    for (int code = 0; code < static_cast<int>(engine::KeyCode::Count); ++code)
        EXPECT_EQ(named.count(static_cast<engine::KeyCode>(code)), 1u) << "key code " << code;
    // The set above hides repeats, so the list itself is counted to show each of these names
    // exactly once.
    const std::vector<std::string_view> names = front::ScriptKeyNames();
    for (const char* name : {"u", "backspace", "d", "s", "h", "up", "p"})
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
}

TEST(Script, ReadsEveryKindOfStepAndSkipsCommentsAndBlankLines) {
    std::vector<ScriptStep> steps = front::ParseScript(
        "# open the table\n\ntap 96 624.5\nkey Space\nkey f11\nwait 0.25\nshow Option\nshot "
        "out/a.png\n  quit  ");
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[0].kind, Kind::Tap);
    EXPECT_EQ(steps[0].x, 96.0f);
    EXPECT_EQ(steps[0].y, 624.5f);
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[1].key, engine::KeyCode::Space);
    EXPECT_EQ(steps[2].kind, Kind::Key);
    EXPECT_FALSE(steps[2].key.has_value());  // F11 is the window's own
    EXPECT_EQ(steps[3].seconds, 0.25);
    EXPECT_EQ(steps[4].text, "Option");
    EXPECT_EQ(steps[5].text, "out/a.png");
    EXPECT_EQ(steps[6].kind, Kind::Quit);
    EXPECT_EQ(steps[6].line, 9);
}

// The name becomes the test's suffix, so it must be unique and made of letters and digits.
struct BadCase {
    const char* name;
    const char* script;
    const char* message;
    friend void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }
};

class BadScript : public testing::TestWithParam<BadCase> {};

TEST_P(BadScript, IsRefusedNamingItsLine) {
    // The lambda needs no capture because GetParam is static.
    testing_support::ExpectError<std::invalid_argument>(
        [] { (void)front::ParseScript(GetParam().script); }, GetParam().message);
}

// 1e999 is beyond what a double holds, so it is refused as no number instead of becoming an
// endless wait.
INSTANTIATE_TEST_SUITE_P(
    Script, BadScript,
    testing::Values(
        BadCase{"TapWithOneNumber", "tap 1", "line 1: write it as \"tap X Y\""},
        BadCase{"TapWithAWord", "quit\ntap one 2", "line 2: tap wants a number, not \"one\""},
        BadCase{"NegativeWait", "wait -1", "line 1: wait wants seconds of zero or more"},
        BadCase{"EndlessWait", "wait 1e999", "line 1: wait wants a number"},
        BadCase{"UnknownKey", "\n\nkey banana", "line 3: no key \"banana\""},
        BadCase{"ShotWithoutFile", "shot", "line 1: write it as \"shot FILE\""},
        BadCase{"UnknownStep", "jump 3", "line 1: no step \"jump\""}),
    [](const auto& info) { return std::string(info.param.name); });

struct Recorder {
    std::vector<std::string> done;
    bool shotOk = true;
    // The actions hold this Recorder's address, so it must outlive the runner and stay where it
    // is.
    front::ScriptRunner::Actions Actions() {
        front::ScriptRunner::Actions actions;
        actions.tap = [this](float x, float y) {
            done.push_back("tap " + std::to_string(static_cast<int>(x)) + " " +
                           std::to_string(static_cast<int>(y)));
        };
        actions.key = [this](engine::KeyCode) { done.push_back("key"); };
        actions.show = [this](const std::string& path) {
            done.push_back("show " + path);
            // False stands for an object not found, which the runner counts as a failure.
            return path == "Option";
        };
        actions.shot = [this](const std::string& file) {
            done.push_back("shot " + file);
            return shotOk;
        };
        return actions;
    }
};

TEST(Script, WaitsOnTheEnginesClockAndShootsOnlyAFrameThatDrewTheStepsBefore) {
    testing_support::TestEngine t;
    Recorder recorder;
    front::ScriptRunner runner(
        t.engine, front::ParseScript("tap 1 2\nwait 0.5\ntap 3 4\nshot a.png\nkey r\nquit"),
        recorder.Actions());
    // Start runs the steps up to the wait at once, before a frame has passed.
    runner.Start();
    EXPECT_EQ(recorder.done, std::vector<std::string>{"tap 1 2"});
    // 29 frames are about 0.483 s, just short of the half second.
    t.Frames(29);
    EXPECT_EQ(recorder.done.size(), 1u);
    EXPECT_FALSE(runner.busy());
    t.Frames(1);  // 30 frames of 1/60 s: the wait is over
    ASSERT_EQ(recorder.done.size(), 2u);
    EXPECT_TRUE(runner.busy());
    runner.AfterDraw();  // the frame that ran the tap: its effects are drawn from the next one
    EXPECT_EQ(recorder.done.size(), 2u);
    t.Frames(1);
    // This one call takes the shot and goes on through the key and the quit behind it.
    runner.AfterDraw();
    EXPECT_EQ(recorder.done, (std::vector<std::string>{"tap 1 2", "tap 3 4", "shot a.png", "key"}));
    EXPECT_TRUE(t.engine.quitRequested());
    EXPECT_TRUE(runner.finished());
    EXPECT_EQ(runner.failures(), 0);
}

TEST(Script, CountsShotsNotWrittenAndObjectsNotFound) {
    testing_support::TestEngine t;
    Recorder recorder;
    recorder.shotOk = false;
    front::ScriptRunner runner(
        t.engine, front::ParseScript("show Nothing\nshow Option\nshot x.png"), recorder.Actions());
    runner.Start();
    t.Frames(1);
    runner.AfterDraw();
    EXPECT_EQ(recorder.done.size(), 3u);
    // "show Nothing" and the unwritten shot fail, "show Option" does not, and neither failure
    // stops the steps after it.
    EXPECT_EQ(runner.failures(), 2);
    EXPECT_TRUE(runner.finished());
    EXPECT_FALSE(t.engine.quitRequested());
}

}  // namespace
