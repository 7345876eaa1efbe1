/*
 * Runs coroutines, delayed calls, timers and cross-thread work on an engine whose time moves when
 * a test calls Advance or Frames, so the moment of an effect can be pinned down. Routines report
 * through a Trace, and a marker among their locals shows whether those locals still exist. The
 * timing tests start work through the host, stop a sixtieth of a second short of the due time,
 * check that nothing ran, then pass it. Others hide or destroy the object in between.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "engine/Engine.h"
#include "engine/Routine.h"
#include "support/TestEngine.h"

namespace {

// Counts the steps a routine has passed, and whether its frame still exists.
struct Trace {
    int steps = 0;
    bool finished = false;
    int alive = 0;
};

// Held as a local of a coroutine, it is destroyed whether the body ran to its end or was dropped
// while suspended. A count back at zero therefore means that no routine still holds its locals.
struct AliveMarker {
    explicit AliveMarker(Trace& trace) : trace(trace) { ++trace.alive; }
    ~AliveMarker() { --trace.alive; }
    Trace& trace;
};

engine::Routine WaitGame(Trace* trace, double seconds) {
    AliveMarker marker(*trace);
    co_await engine::WaitForSeconds{seconds};
    ++trace->steps;
    trace->finished = true;
}

engine::Routine WaitReal(Trace* trace, double seconds) {
    AliveMarker marker(*trace);
    co_await engine::WaitForSecondsRealtime{seconds};
    ++trace->steps;
    trace->finished = true;
}

engine::Routine EveryFrame(Trace* trace) {
    AliveMarker marker(*trace);
    // Has no end of its own: the routine goes away when something outside destroys it.
    for (;;) {
        co_await engine::NextFrame{};
        ++trace->steps;
    }
}

class Host : public engine::Component {
public:
    Host() {
        RegisterOperation("Tick", [this] { ++ticks; });
        // Counts before it checks, so one call from outside leads to three runs: at ticks 1 and 2
        // it schedules itself again a second later, at 3 it stops.
        RegisterOperation("Again", [this] {
            ++ticks;
            if (ticks < 3) Invoke("Again", 1);
        });
    }
    void Bump() { ++ticks; }
    int ticks = 0;
};

struct SchedulerTest : ::testing::Test {
    Trace trace;  // outlive the engine, which ends the routines that still run
    Trace other;
    testing_support::TestEngine t;
    // The references below depend on the members above them, and members are initialised in
    // declaration order, so this order must stay.
    engine::Engine& engine = t.engine;
    engine::GameObject& object = engine.CreateObject("host");
    Host& host = object.AddComponent<Host>();
};

TEST_F(SchedulerTest, TwoSecondWaitEndsAtTwoSecondsOfGameTime) {
    struct Case {
        double timeScale;
        double realSecondsBefore;  // just short of the end
        double realSecondsToEnd;
    };
    // Two game seconds take 4.0 real seconds at scale 0.5. A sixtieth before that the game has
    // advanced about 1.992 seconds, so the wait must still hold.
    for (Case c : {Case{1.0, 2.0 - 1.0 / 60, 1.0 / 60}, Case{0.5, 4.0 - 1.0 / 60, 1.0 / 60}}) {
        SCOPED_TRACE(c.timeScale);
        Trace local;
        engine.time().SetTimeScale(c.timeScale);
        host.StartCoroutine(WaitGame(&local, 2.0));
        t.Advance(c.realSecondsBefore);
        EXPECT_FALSE(local.finished);
        t.Advance(c.realSecondsToEnd);
        EXPECT_TRUE(local.finished);
        EXPECT_EQ(local.alive, 0);
    }
}

TEST_F(SchedulerTest, SixtyFramesOfASixtiethAddUpToExactlyOneSecond) {
    double start = engine.time().time();
    t.Frames(120);
    // The comparison is exact: 1/60 has no finite binary form, so a clock that added up rounded
    // steps could drift from 2.0 over 120 frames.
    EXPECT_EQ(engine.time().time() - start, 2.0);
    EXPECT_EQ(engine.time().frameCount(), 120);
}

TEST_F(SchedulerTest, RealTimeWaitRunsWhileGameTimeStandsStill) {
    engine.time().SetTimeScale(0);
    host.StartCoroutine(WaitReal(&trace, 1.0));
    host.StartCoroutine(WaitGame(&other, 0.5));
    t.Advance(1.0);
    EXPECT_TRUE(trace.finished);
    EXPECT_FALSE(other.finished);
    EXPECT_EQ(engine.time().deltaTime(), 0.0);
    EXPECT_GT(engine.time().unscaledDeltaTime(), 0.0);
}

TEST_F(SchedulerTest, HidingTheObjectEndsItsRoutinesForGood) {
    host.StartCoroutine(EveryFrame(&trace));
    t.Frames(3);
    EXPECT_EQ(trace.steps, 3);
    // The next check comes with no frame in between, so hiding must destroy the suspended routine
    // at once, not at the next update.
    object.SetActive(false);
    EXPECT_EQ(trace.alive, 0);  // the routine's frame, locals included, is gone
    object.SetActive(true);
    t.Frames(3);
    EXPECT_EQ(trace.steps, 3);
    EXPECT_EQ(engine.RunningRoutines(host), 0U);
}

TEST_F(SchedulerTest, HidingAParentEndsTheRoutinesBelowIt) {
    engine::GameObject& parent = engine.CreateObject("parent");
    object.SetParent(&parent);
    host.StartCoroutine(EveryFrame(&trace));
    parent.SetActive(false);
    EXPECT_EQ(trace.alive, 0);
}

TEST_F(SchedulerTest, DestroyingTheObjectEndsItsRoutines) {
    host.StartCoroutine(EveryFrame(&trace));
    engine.Destroy(object);
    t.Frames(2);
    EXPECT_EQ(trace.steps, 0);
    EXPECT_EQ(trace.alive, 0);
}

// Stops one routine by its handle and the other by the name given at its start. Both step in the
// first frame; the second goes on alone to 3, then stays there.
TEST_F(SchedulerTest, TwoRoutinesStopOneByOne) {
    Trace& first = trace;
    Trace& second = other;
    engine::Coroutine a = host.StartCoroutine(EveryFrame(&first));
    host.StartCoroutine(EveryFrame(&second), "second");
    t.Frames(1);
    host.StopCoroutine(a);
    t.Frames(2);
    EXPECT_EQ(first.steps, 1);
    EXPECT_EQ(first.alive, 0);
    EXPECT_EQ(second.steps, 3);
    host.StopCoroutine("second");
    t.Frames(1);
    EXPECT_EQ(second.steps, 3);
    EXPECT_EQ(second.alive, 0);
}

TEST_F(SchedulerTest, RoutineRunsAtOnceToItsFirstWaitAndNotAgainThatFrame) {
    host.StartCoroutine(EveryFrame(&trace));
    EXPECT_EQ(trace.alive, 1);
    EXPECT_EQ(trace.steps, 0);
    t.Frames(1);
    EXPECT_EQ(trace.steps, 1);
}

TEST_F(SchedulerTest, RoutineCannotStartOnAHiddenObject) {
    object.SetActive(false);
    EXPECT_FALSE(host.StartCoroutine(EveryFrame(&trace)));
    EXPECT_EQ(trace.alive, 0);
}

// The stop comes from inside the running body, whose frame cannot be destroyed while it executes.
// The first step is still counted; the one after co_await must not be reached.
engine::Routine StopsItself(Trace* trace, Host* host) {
    AliveMarker marker(*trace);
    host->StopAllCoroutines();
    ++trace->steps;
    co_await engine::NextFrame{};
    ++trace->steps;
}

TEST_F(SchedulerTest, RoutineThatStopsItselfEndsAtItsNextWait) {
    host.StartCoroutine(StopsItself(&trace, &host));
    t.Frames(2);
    EXPECT_EQ(trace.steps, 1);
    EXPECT_EQ(trace.alive, 0);
}

// Waits a frame first, so the exception comes up while the engine resumes the routine, not inside
// StartCoroutine.
engine::Routine Throws() {
    co_await engine::NextFrame{};
    throw std::runtime_error("bad answer");
}

TEST_F(SchedulerTest, RoutineEndedByAnErrorIsLogged) {
    host.StartCoroutine(Throws(), "Throws");
    t.Frames(2);
    EXPECT_TRUE(t.log.Contains("routine Throws ended by an error: bad answer"));
    EXPECT_EQ(engine.RunningRoutines(host), 0U);
}

TEST_F(SchedulerTest, DelayedCallRunsAfterItsGameTime) {
    host.Invoke("Tick", 2.0);
    EXPECT_TRUE(host.IsInvoking("Tick"));
    t.Advance(2.0 - 1.0 / 60);
    EXPECT_EQ(host.ticks, 0);
    t.Advance(1.0 / 60);
    EXPECT_EQ(host.ticks, 1);
    EXPECT_FALSE(host.IsInvoking("Tick"));
}

TEST_F(SchedulerTest, DelayedCallForADestroyedObjectIsDropped) {
    host.Invoke("Tick", 0.5);
    // After Destroy the host reference may dangle, so the check goes through the handle, not
    // through ticks.
    engine::Handle<Host> handle = engine::MakeHandle(host);
    engine.Destroy(object);
    t.Advance(1.0);
    EXPECT_FALSE(handle);
}

TEST_F(SchedulerTest, TypedDelayedCallRunsAtItsTimeUnlessCancelledOrDestroyed) {
    host.Invoke(&Host::Bump, 2.0);
    t.Advance(2.0 - 1.0 / 60);
    EXPECT_EQ(host.ticks, 0);
    t.Advance(1.0 / 60);
    EXPECT_EQ(host.ticks, 1);

    host.Invoke(&Host::Bump, 0.5);
    host.CancelInvoke();
    t.Advance(1.0);
    EXPECT_EQ(host.ticks, 1);

    host.Invoke(&Host::Bump, 0.5);
    engine::Handle<Host> handle = engine::MakeHandle(host);
    engine.Destroy(object);
    t.Advance(1.0);  // a call on a freed host would trip the sanitizer here
    EXPECT_FALSE(handle);
}

// Delayed calls differ from routines here: hiding the object leaves them pending.
TEST_F(SchedulerTest, DelayedCallRunsOnAHiddenObject) {
    host.Invoke("Tick", 0.5);
    object.SetActive(false);
    t.Advance(1.0);
    EXPECT_EQ(host.ticks, 1);
}

TEST_F(SchedulerTest, DelayedCallMayScheduleItselfAgain) {
    host.Invoke("Again", 0);
    t.Frames(1);
    EXPECT_EQ(host.ticks, 1);  // the call it scheduled waits for its own time
    t.Advance(2.0);
    EXPECT_EQ(host.ticks, 3);
}

TEST_F(SchedulerTest, CancelledAndUnknownCallsDoNotRun) {
    host.Invoke("Tick", 1);
    host.CancelInvoke("Tick");
    host.Invoke("Missing", 1);
    t.Advance(2);
    EXPECT_EQ(host.ticks, 0);
    EXPECT_TRUE(t.log.Contains("cannot invoke Missing: host has no such operation"));
}

TEST_F(SchedulerTest, WorkFromAnotherThreadRunsAtTheNextFrame) {
    std::atomic<bool> ranOnWorker{false};
    std::thread worker([&] {
        // ticks is a plain int, so it must be changed on the main thread; the join below makes
        // sure the work was queued before the frame that runs it.
        engine.RunOnMainThread([this] { ++host.ticks; });
        ranOnWorker = true;
    });
    worker.join();
    ASSERT_TRUE(ranOnWorker);
    EXPECT_EQ(host.ticks, 0);
    t.Frames(1);
    EXPECT_EQ(host.ticks, 1);
}

TEST_F(SchedulerTest, RealTimeTimerRunsOnceWhateverTheTimeScale) {
    engine.time().SetTimeScale(0);
    int ran = 0;
    engine.AfterRealTime(0.5, [&] { ++ran; });
    // Adds 100 so that a cancelled timer that ran anyway would show as 101, not pass for a second
    // run of the first timer.
    std::uint64_t cancelled = engine.AfterRealTime(0.5, [&] { ran += 100; });
    engine.CancelTimer(cancelled);
    t.Advance(0.5 - 1.0 / 60);
    EXPECT_EQ(ran, 0);
    t.Advance(1.0);
    EXPECT_EQ(ran, 1);
}

TEST_F(SchedulerTest, IdleTimeIsTheWaitUntilTheNextScheduledWork) {
    t.Frames(1);  // the host has started
    // An empty result means nothing is scheduled; otherwise the wait is in real microseconds. Each
    // item added below is due sooner than the last, so the answer falls from 2'000'000 to 250'000,
    // 100'000 and, with a routine that wants the next frame, 0.
    EXPECT_EQ(engine.IdleTime(), std::nullopt);
    engine.time().SetTimeScale(0.5);
    host.Invoke("Tick", 1.0);  // two seconds of real time at half speed
    EXPECT_EQ(engine.IdleTime(), 2'000'000);
    host.StartCoroutine(WaitReal(&trace, 0.25));
    EXPECT_EQ(engine.IdleTime(), 250'000);
    engine.AfterRealTime(0.1, [] {});
    EXPECT_EQ(engine.IdleTime(), 100'000);
    host.StartCoroutine(EveryFrame(&other));
    EXPECT_EQ(engine.IdleTime(), 0);
}

// A real clock cannot be moved by hand, so Advance refuses with a logic_error.
TEST(ManualClock, AdvanceNeedsAManualClock) {
    engine::RealClock clock;
    engine::MemorySettingsStore settings;
    engine::Engine engine(clock, settings);
    EXPECT_THROW(engine.Advance(1.0), std::logic_error);
}

}  // namespace
