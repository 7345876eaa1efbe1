/*
 * Checks the countdown timer: the seconds on its label and the queue of callbacks it fires on the
 * way down. Each queue entry has a mark, the remaining time at which it falls due. In a frame the
 * timer first fires at most one due entry and then counts down, so the order of these two steps
 * decides what each frame shows.
 */
#include <gtest/gtest.h>

#include <string>

#include "board/GameTimer.h"
#include "engine/GameObject.h"
#include "support/TestEngine.h"
#include "ui/Label.h"

namespace {

// A timer with its label on a bare engine. The callbacks it hands out keep a pointer to this
// object, so it must stay in place for as long as the timer can fire them.
struct Timer {
    testing_support::TestEngine t;
    GameTimer* timer = nullptr;
    ui::Label* label = nullptr;
    std::vector<std::string> fired;

    Timer() {
        // Each frame takes exactly half a second, a step that floats hold without error, so the
        // marks are met exactly.
        t.engine.time().SetFixedDeltaTime(0.5);
        engine::GameObject& object = t.engine.CreateObject("Timer");
        label = &object.AddComponent<ui::Label>();
        timer = &object.AddComponent<GameTimer>();
        timer->_mainTimer = engine::MakeHandle(label);
        t.Frames(1);  // the timer starts
    }
    std::shared_ptr<GameTimer::TimeSequence> Entry(float mark, std::string name) {
        return std::make_shared<GameTimer::TimeSequence>(mark,
                                                         [this, name] { fired.push_back(name); });
    }
    // One frame; what fired in it, then the label.
    std::string Frame() {
        // Forgets the names of earlier frames; the returned text then tells what this one fired.
        fired.clear();
        t.Frames(1);
        std::string out;
        for (const std::string& name : fired) out += name + " ";
        return out + label->text();
    }
};

TEST(GameTimer, ShowsWholeSecondsAndColoursTheLabel) {
    Timer timer;
    timer.timer->TimerStart(ui::colors::Red, 10, std::make_shared<GameTimer::Queue>());
    EXPECT_EQ(timer.label->text(), "10");
    EXPECT_EQ(timer.label->color, ui::colors::Red);
    // 9.5 and then 9.0 seconds remain, both shown as 9 because the fraction is cut; 8.5 shows 8.
    EXPECT_EQ(timer.Frame(), "9");
    EXPECT_EQ(timer.Frame(), "9");
    EXPECT_EQ(timer.Frame(), "8");
}

TEST(GameTimer, FiresOneDueEntryAFrameBeforeCountingDown) {
    Timer timer;
    auto queue = std::make_shared<GameTimer::Queue>();
    // At 2.0 s "two" fires and the time drops to 1.5, shown as 1. There "late" fires and 1.0 is
    // left. Two frames without a callback bring it to 0, and the next fires "zero". Fired entries
    // leave the queue, so just "added" remains.
    queue->push_back(timer.Entry(2.0f, "two"));
    queue->push_back(timer.Entry(1.5f, "late"));
    queue->push_back(timer.Entry(0.0f, "zero"));
    timer.timer->TimerStart(ui::colors::White, 2, queue);
    queue->push_back(timer.Entry(0.0f, "added"));  // the caller's queue is the timer's

    // "zero" waits for the frame on which the time has reached 0, then the timer stops and
    // the entry added later stays unfired.
    const std::vector<std::string> frames{"two 1", "late 1", "0", "0", "zero 0", "0"};
    for (const std::string& expected : frames) EXPECT_EQ(timer.Frame(), expected);
    EXPECT_FALSE(timer.timer->_run);
    EXPECT_EQ(queue->size(), 1u);
}

TEST(GameTimer, ZeroSecondsFiresAtMostOneEntryThenStops) {
    Timer timer;
    auto queue = std::make_shared<GameTimer::Queue>();
    // Both marks are already passed at 0 seconds, but the one frame before the timer stops has
    // room for a single callback, so "b" is dropped.
    queue->push_back(timer.Entry(3.0f, "a"));
    queue->push_back(timer.Entry(1.0f, "b"));
    timer.timer->TimerStart(ui::colors::White, 0, queue);
    EXPECT_EQ(timer.label->text(), "0");
    EXPECT_EQ(timer.Frame(), "a 0");
    EXPECT_FALSE(timer.timer->_run);
    EXPECT_EQ(timer.Frame(), "0");
}

TEST(GameTimer, SingleEntryFormAndARestartReplaceTheQueue) {
    Timer timer;
    timer.timer->TimerStart(ui::colors::White, 5, timer.Entry(4.0f, "first"));
    EXPECT_EQ(timer.Frame(), "4");
    // With 1 second left the old entry's mark of 4 would be due at once. That just "second" fires
    // shows that the restart threw the old queue away.
    timer.timer->TimerStart(ui::colors::Gray, 1, timer.Entry(1.0f, "second"));
    EXPECT_EQ(timer.label->color, ui::colors::Gray);
    EXPECT_EQ(timer.Frame(), "second 0");
    EXPECT_EQ(timer.Frame(), "0");
    EXPECT_EQ(timer.Frame(), "0");
    EXPECT_FALSE(timer.timer->_run);
}

TEST(GameTimer, AsksForFramesOnlyWhileItCountsDown) {
    Timer timer;
    EXPECT_FALSE(timer.timer->animating());
    timer.timer->TimerStart(ui::colors::White, 1, std::make_shared<GameTimer::Queue>());
    // An idle time of 0 tells the engine not to wait before the next frame while the countdown
    // runs.
    EXPECT_EQ(timer.t.engine.IdleTime(), engine::Ticks{0});
    timer.t.Frames(3);  // 1 s at a 0.5 s step: two frames down, one to stop
    EXPECT_FALSE(timer.timer->_run);
    EXPECT_FALSE(timer.timer->animating());
}

}  // namespace
