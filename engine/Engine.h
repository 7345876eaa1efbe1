// The engine runtime: owns the scene, steps frames, runs delayed calls and routines.
//
// A frame (Step) runs, in this order: the clock is read once (every routine of the frame
// sees the same time); key presses since the last frame become this frame's key-downs;
// Start of every component that is due to start; Update of every component that had
// started before the frame began, in creation order; delayed calls that are due, earliest
// first and in scheduling order when equal, then due real-time timers likewise; routines whose wait is over, in start order;
// then destroyed objects are freed and a requested scene load happens. Objects created
// during a phase join the next phase that reaches them; a delayed call or routine added
// during its own phase waits for the next frame, so a call may schedule itself again.
//
// Work from other threads (network completions, platform callbacks) is handed over with
// RunOnMainThread and runs at the start of the next frame, before Start, in posting order.
//
// One engine is current at a time (the one constructed last); the game's static accessors
// (singletons, the session, the log) reach the scene through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Routine.h"

namespace engine {

class SettingsStore;

class Time {
public:
    [[nodiscard]] double deltaTime() const { return TicksToSeconds(deltaTicks_); }
    [[nodiscard]] double unscaledDeltaTime() const { return TicksToSeconds(unscaledDeltaTicks_); }
    [[nodiscard]] double timeScale() const { return timeScale_; }
    void SetTimeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }
    [[nodiscard]] double fixedDeltaTime() const { return fixedDeltaTime_; }
    void SetFixedDeltaTime(double seconds) { fixedDeltaTime_ = seconds; }
    [[nodiscard]] double time() const { return TicksToSeconds(gameTicks_); }
    [[nodiscard]] double realtimeSinceStartup() const { return TicksToSeconds(realTicks_); }
    [[nodiscard]] std::int64_t frameCount() const { return frameCount_; }
    [[nodiscard]] Ticks gameTicks() const { return gameTicks_; }
    [[nodiscard]] Ticks realTicks() const { return realTicks_; }

private:
    friend class Engine;
    void BeginFrame(Ticks unscaled);

    Ticks deltaTicks_ = 0;
    Ticks unscaledDeltaTicks_ = 0;
    Ticks gameTicks_ = 0;
    Ticks realTicks_ = 0;
    double timeScale_ = 1.0;
    double fixedDeltaTime_ = 0.02;
    std::int64_t frameCount_ = 0;
};

class Engine {
public:
    Engine(Clock& clock, SettingsStore& settings, WallClock& wallClock = SystemWallClock::Shared());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    [[nodiscard]] static Engine* Current() { return current_; }

    [[nodiscard]] Time& time() { return time_; }
    [[nodiscard]] Input& input() { return input_; }
    [[nodiscard]] Application& application() { return application_; }
    [[nodiscard]] SettingsStore& settings() { return settings_; }
    [[nodiscard]] WallClock& wallClock() { return wallClock_; }

    // Scene.
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    void Destroy(GameObject& object);
    void Destroy(Component& component);
    void DontDestroyOnLoad(GameObject& object);
    void RegisterScene(std::string name, std::function<void(Engine&)> build);
    // Destroys every object not marked to persist and builds the scene again; Awake of the
    // new objects runs after the whole scene is built. During a frame, at its end.
    void LoadScene(std::string_view name);
    [[nodiscard]] std::vector<GameObject*> RootObjects() const;
    [[nodiscard]] GameObject* FindObject(std::string_view name) const;

    template <class T>
    [[nodiscard]] T* FindObjectOfType() const {
        for (const auto& object : objects_) {
            if (!object->alive() || !object->activeInHierarchy()) continue;
            if (T* match = object->GetComponent<T>()) return match;
        }
        return nullptr;
    }

    // Frames.
    void Step();
    // Manual clock only: steps frames of frameSeconds (the last one shorter) until exactly
    // seconds have passed; frame ends are rounded to the tick, so they never drift.
    void Advance(double seconds, double frameSeconds = 1.0 / 60.0);
    // Thread-safe: the only engine call other threads may make. The wake hook, when set,
    // is called on the posting thread, so a sleeping frame loop can wake up.
    void RunOnMainThread(std::function<void()> work);
    void SetWakeHook(std::function<void()> hook);
    void Quit() { quitRequested_ = true; }
    [[nodiscard]] bool quitRequested() const { return quitRequested_; }
    // How long the app may sleep before the next frame has work, in real time: zero while a
    // component animates (where frames are drawn) or counts frames, a routine waits for the
    // next frame, or work is queued; none when nothing at all is scheduled (the next input
    // wakes it). What a frame is for: a window draws it; headless, nothing is drawn and only what counts
    // frames needs them.
    enum class Display { Drawn, None };
    [[nodiscard]] std::optional<Ticks> IdleTime(Display display = Display::Drawn);
    // Whether frames are drawn: a run without a window says so, and what only changes how a
    // frame looks may skip its steps in between.
    void SetDisplay(Display display) { display_ = display; }
    [[nodiscard]] Display display() const { return display_; }
    // Tells every component that the application quits, then destroys the scene. Once.
    void Shutdown();

    // Scheduler, used through Component.
    Coroutine StartRoutine(Component& owner, Routine routine, std::string name);
    void StopRoutine(Component& owner, Coroutine routine);
    void StopRoutines(Component& owner, std::optional<std::string_view> name);
    [[nodiscard]] std::size_t RunningRoutines(const Component& owner) const;
    void ScheduleCall(Component& owner, std::string operation, double seconds);
    void ScheduleCall(Component& owner, std::function<void()> work, double seconds);
    void CancelCalls(const Component& owner, std::optional<std::string_view> operation);
    [[nodiscard]] bool HasPendingCall(const Component& owner, std::string_view operation) const;

    // Runs work after seconds of real time, with the frame's delayed calls; for platform
    // services that are no scene object. The id cancels it; 0 is never an id.
    std::uint64_t AfterRealTime(double seconds, std::function<void()> work);
    void CancelTimer(std::uint64_t id);

private:
    Display display_ = Display::Drawn;
    friend class GameObject;
    friend class Component;

    struct RoutineEntry {
        std::uint64_t id;
        Component* owner;
        std::string name;
        Routine routine;
        bool running = false;
        bool stopRequested = false;
        bool finished = false;
    };
    struct DelayedCall {
        Ticks due;
        std::uint64_t sequence;
        Handle<Component> owner;
        std::string operation;  // empty for a typed call, which runs work
        std::function<void()> work;
        bool cancelled = false;
    };

    void OnAttached(Component& component);
    void Activate(Component& component);
    void SetHierarchyActive(GameObject& object, bool parentActive);
    void DestroyTree(GameObject& object);
    void DestroyComponent(Component& component);
    void Resume(std::size_t index);
    void EndRoutine(RoutineEntry& entry);
    void RunMainThreadWork();
    void RunStarts();
    void RunUpdates();
    void RunDelayedCalls();
    void RunTimers();
    void RunRoutines();
    void CollectGarbage();
    void LoadSceneNow(const std::string& name);

    static Engine* current_;
    Engine* previous_;

    Clock& clock_;
    SettingsStore& settings_;
    WallClock& wallClock_;
    Time time_;
    Input input_;
    Application application_;
    Ticks lastClock_;

    std::vector<std::unique_ptr<GameObject>> objects_;  // creation order
    std::vector<Component*> components_;                // creation order
    // The started components whose Update or animating() may still do something: those left
    // as the base class has them drop out after their first call. Creation order.
    std::vector<Component*> updating_;
    std::vector<Component*> animating_;
    std::vector<Component*> pendingStart_;
    bool startsDue_ = false;
    std::uint64_t nextComponentOrder_ = 0;  // a component was shown or enabled since the last starts
    std::vector<std::pair<std::string, std::function<void(Engine&)>>> scenes_;
    std::optional<std::string> pendingScene_;
    bool building_ = false;
    bool inFrame_ = false;
    bool garbage_ = false;
    bool quitRequested_ = false;
    bool shutDown_ = false;

    std::mutex mainThreadMutex_;
    std::vector<std::function<void()>> mainThreadWork_;
    std::function<void()> wakeHook_;

    std::vector<RoutineEntry> routines_;
    std::uint64_t nextRoutineId_ = 1;
    std::vector<DelayedCall> calls_;  // a min-heap on (due, sequence)
    std::uint64_t nextCallSequence_ = 0;
    struct Timer {
        Ticks due;
        std::uint64_t sequence;
        std::function<void()> work;
        bool cancelled = false;
    };
    std::vector<Timer> timers_;  // a min-heap on (due, sequence), in real time
    std::uint64_t nextTimerId_ = 1;
};

// The current engine; aborts with a message when there is none.
[[nodiscard]] Engine& TheEngine();

}  // namespace engine
