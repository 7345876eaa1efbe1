/*
 * Runs the scene: owns its objects, takes components through their lifecycle and drives the
 * frames. Step reads the clock, runs queued work, starts, updates, delayed calls, timers and
 * routines in that order, and only then frees what was destroyed and loads a scene asked for
 * meanwhile. Destroying marks things dead and leaves their memory in place until CollectGarbage,
 * so raw pointers walked during a frame stay valid. The mutex covers only the main-thread work
 * list and the wake hook; the rest of the state belongs to one thread.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "engine/Log.h"

namespace engine {

// The engine built last. Each one remembers its predecessor and puts it back when destroyed, so
// nested engines must go in reverse order of creation.
Engine* Engine::current_ = nullptr;

Engine& TheEngine() {
    Engine* engine = Engine::Current();
    if (engine == nullptr) {
        std::fputs("no engine is running\n", stderr);
        std::abort();
    }
    return *engine;
}

void Time::BeginFrame(Ticks unscaled) {
    ++frameCount_;
    unscaledDeltaTicks_ = unscaled;
    // Game time moves by the scaled step, real time by the raw one: at scale 0.5 a frame of 16667
    // ticks adds 8334 game ticks.
    deltaTicks_ = static_cast<Ticks>(std::llround(static_cast<double>(unscaled) * timeScale_));
    realTicks_ += unscaled;
    gameTicks_ += deltaTicks_;
}

// Fixes the end of a wait at the moment the routine suspends, on the clock that its kind uses. A
// next-frame wait gets an end too, but RunRoutines does not look at it.
void BeginWait(WaitState& wait, WaitKind kind, Ticks duration) {
    Time& time = TheEngine().time();
    wait.kind = kind;
    wait.frameSuspended = time.frameCount();
    Ticks base = kind == WaitKind::RealTime ? time.realTicks() : time.gameTicks();
    // A negative duration counts as zero, which still means the next frame at the earliest, as
    // RunRoutines passes over waits begun in the current one.
    wait.until = base + std::max<Ticks>(duration, 0);
}

// The clock is read here so that the first Step measures from construction and not from the
// clock's own zero.
Engine::Engine(Clock& clock, SettingsStore& settings, WallClock& wallClock)
    : previous_(current_),
      clock_(clock),
      settings_(settings),
      wallClock_(wallClock),
      application_(*this),
      lastClock_(clock.Now()) {
    current_ = this;
}

Engine::~Engine() {
    // Comes first, while Current still gives this engine, since quit and destroy callbacks may ask
    // for it.
    Shutdown();
    current_ = previous_;
}

GameObject& Engine::CreateObject(std::string name, GameObject* parent) {
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    GameObject& object = *objects_.back();
    if (parent != nullptr) {
        object.parent_ = parent;
        parent->children_.push_back(&object);
        // A child made under a hidden parent starts hidden, so components added to it are not
        // woken yet.
        object.activeInHierarchy_ = parent->activeInHierarchy_;
    }
    return object;
}

// Enters a new component in the engine's lists. During a scene build waking is left to
// LoadSceneNow, so that an Awake can find objects built after its own. Start is left to RunStarts
// in either case.
void Engine::OnAttached(Component& component) {
    component.order_ = nextComponentOrder_++;
    components_.push_back(&component);
    pendingStart_.push_back(&component);
    if (!building_ && component.gameObject_->activeInHierarchy_) Activate(component);
}

// Awake once, then OnEnable; for a component whose object has just become shown.
void Engine::Activate(Component& component) {
    if (!component.alive()) return;
    startsDue_ = true;
    if (!component.awoken_) {
        component.awoken_ = true;
        component.Awake();
    }
    // Tested again after Awake, which may have destroyed or disabled the component or hidden its
    // object.
    if (component.alive() && component.enabled_ && component.gameObject_->activeInHierarchy_) {
        component.OnEnable();
    }
}

void Engine::SetHierarchyActive(GameObject& object, bool parentActive) {
    bool active = parentActive && object.activeSelf_;
    // If this object's state stays the same, so does that of everything below it, and the walk
    // ends here.
    if (active == object.activeInHierarchy_ || !object.alive()) return;
    object.activeInHierarchy_ = active;
    std::vector<Component*> components = object.components();
    for (Component* component : components) {
        if (active) {
            if (!building_) Activate(*component);
        } else {
            if (component->awoken_ && component->enabled_) component->OnDisable();
            // Hiding ends routines for good; showing the object again does not bring them back.
            StopRoutines(*component, std::nullopt);
        }
    }
    std::vector<GameObject*> children = object.children_;
    // Passes on the flag as it is now, since a callback above may have shown or hidden this object
    // again.
    for (GameObject* child : children) SetHierarchyActive(*child, object.activeInHierarchy_);
}

void Engine::Destroy(GameObject& object) {
    if (!object.alive()) return;
    GameObject* parent = object.parent_;
    DestroyTree(object);
    // Unlinked at once, so that walks over the parent's children no longer meet an object that is
    // dead but not yet freed.
    if (parent != nullptr) std::erase(parent->children_, &object);
    object.parent_ = nullptr;
    // Freeing waits for CollectGarbage, because a method of this very object may be further up the
    // call stack.
    garbage_ = true;
}

// Children first, then the object's own components.
void Engine::DestroyTree(GameObject& object) {
    std::vector<GameObject*> children = object.children_;
    for (GameObject* child : children) {
        // A callback of an earlier child may already have destroyed this one.
        if (child->alive()) DestroyTree(*child);
    }
    for (Component* component : object.components()) DestroyComponent(*component);
    object.MarkDestroyed();
}

void Engine::Destroy(Component& component) {
    DestroyComponent(component);
    garbage_ = true;
}

void Engine::DestroyComponent(Component& component) {
    if (!component.alive()) return;
    bool wasEnabled = component.awoken_ && component.enabled_ && component.gameObject_->activeInHierarchy_;
    StopRoutines(component, std::nullopt);
    // Marked before the callbacks run: one that destroys the component again then returns at the
    // test above instead of repeating them.
    component.MarkDestroyed();
    if (wasEnabled) component.OnDisable();
    if (component.awoken_) component.OnDestroy();
}

// The mark goes on the root because LoadSceneNow tests only roots, so the whole tree around the
// object is kept.
void Engine::DontDestroyOnLoad(GameObject& object) { object.root().persistent_ = true; }

void Engine::RegisterScene(std::string name, std::function<void(Engine&)> build) {
    for (auto& [sceneName, builder] : scenes_) {
        if (sceneName == name) {
            builder = std::move(build);
            return;
        }
    }
    scenes_.emplace_back(std::move(name), std::move(build));
}

void Engine::LoadScene(std::string_view name) {
    // Loading within a frame would free objects whose callbacks are still on the stack, so only
    // the name is kept until the end of Step. A second request in the same frame replaces the
    // first.
    if (inFrame_) {
        pendingScene_ = std::string(name);
        return;
    }
    LoadSceneNow(std::string(name));
}

void Engine::LoadSceneNow(const std::string& name) {
    auto scene = std::find_if(scenes_.begin(), scenes_.end(),
                              [&](const auto& entry) { return entry.first == name; });
    // Found out before anything is destroyed, so an unknown name leaves the present scene running.
    if (scene == scenes_.end()) {
        Log::Error("no scene named " + name);
        return;
    }
    for (GameObject* root : RootObjects()) {
        if (!root->persistent_) Destroy(*root);
    }
    // Done before the index below is taken, since removing dead entries later would shift the new
    // ones.
    CollectGarbage();

    std::size_t first = components_.size();
    building_ = true;
    scene->second(*this);
    building_ = false;
    for (std::size_t i = first; i < components_.size(); ++i) {
        Component& component = *components_[i];
        if (component.alive() && component.gameObject_->activeInHierarchy_) Activate(component);
    }
}

std::vector<GameObject*> Engine::RootObjects() const {
    std::vector<GameObject*> roots;
    for (const auto& object : objects_) {
        if (object->alive() && object->parent_ == nullptr) roots.push_back(object.get());
    }
    return roots;
}

// Hidden objects are not found. Of several with the same name, the one created first is returned.
GameObject* Engine::FindObject(std::string_view name) const {
    for (const auto& object : objects_) {
        if (object->alive() && object->activeInHierarchy_ && object->name_ == name) return object.get();
    }
    return nullptr;
}

void Engine::Step() {
    Ticks now = clock_.Now();
    // A clock that went backwards counts as no time passed.
    Ticks elapsed = std::max<Ticks>(now - lastClock_, 0);
    lastClock_ = now;
    time_.BeginFrame(elapsed);
    input_.BeginFrame();

    inFrame_ = true;
    RunMainThreadWork();
    RunStarts();
    RunUpdates();
    RunDelayedCalls();
    RunTimers();
    RunRoutines();
    inFrame_ = false;

    // Collected when the passes above are over and no loop holds a pointer into the lists.
    CollectGarbage();
    if (pendingScene_) {
        std::string name = std::move(*pendingScene_);
        pendingScene_.reset();
        LoadSceneNow(name);
    }
}

void Engine::Advance(double seconds, double frameSeconds) {
    auto* manual = dynamic_cast<ManualClock*>(&clock_);
    if (manual == nullptr) throw std::logic_error("Engine::Advance needs a manual clock");
    if (frameSeconds <= 0) throw std::invalid_argument("Engine::Advance needs frames longer than 0");
    const Ticks total = SecondsToTicks(seconds);
    // Frame i ends at i frames rounded to a tick, so 1/60 s frames add up to whole seconds.
    Ticks done = 0;
    for (std::int64_t i = 1; done < total; ++i) {
        // With frames of 1/60 s the ends are 16667, 33333 and 50000, so the steps are 16667, 16666
        // and 16667. The last frame is cut short at the total.
        Ticks end = std::min(total, SecondsToTicks(static_cast<double>(i) * frameSeconds));
        // Frames shorter than a tick can round to the same end; these pass without a Step.
        if (end <= done) continue;
        manual->Advance(end - done);
        done = end;
        Step();
    }
}

// Can be called from another thread; the work then runs at the start of the next Step.
void Engine::RunOnMainThread(std::function<void()> work) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mainThreadMutex_);
        mainThreadWork_.push_back(std::move(work));
        // Copied under the lock and called after it is released, so a hook that comes back into
        // RunOnMainThread does not deadlock.
        wake = wakeHook_;
    }
    if (wake) wake();
}

void Engine::SetWakeHook(std::function<void()> hook) {
    std::lock_guard lock(mainThreadMutex_);
    wakeHook_ = std::move(hook);
}

void Engine::RunMainThreadWork() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(mainThreadMutex_);
        // Swapped out under the lock and run without it, so an item may queue further work, which
        // waits for the next frame.
        work.swap(mainThreadWork_);
    }
    for (auto& item : work) item();
}

void Engine::RunStarts() {
    // Components that wait hidden stay pending: they are looked at again only once something
    // was shown or enabled.
    if (!startsDue_) return;
    // Cleared before the loop, so that a Start which shows or enables something sets it again for
    // the next frame.
    startsDue_ = false;
    // Index loop: a Start may add components, which then start in this same pass.
    for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* component = pendingStart_[i];
        if (!component->alive() || component->started_ || !component->awoken_ ||
            !component->isActiveAndEnabled()) {
            continue;
        }
        component->started_ = true;
        // Only started components update or animate; they keep their creation order there.
        auto byOrder = [](const Component* a, const Component* b) { return a->order_ < b->order_; };
        // A component that starts late goes in by its number: with 1, 2 and 5 present, 3 lands
        // between 2 and 5.
        updating_.insert(std::upper_bound(updating_.begin(), updating_.end(), component, byOrder), component);
        animating_.insert(std::upper_bound(animating_.begin(), animating_.end(), component, byOrder), component);
        component->Start();
    }
    std::erase_if(pendingStart_, [](Component* c) { return !c->alive() || c->started_; });
}

void Engine::RunUpdates() {
    // Components added by an Update start updating next frame.
    std::size_t count = updating_.size();
    bool dropped = false;
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = updating_[i];
        if (component->alive() && component->isActiveAndEnabled()) {
            component->Update();
            dropped = dropped || !component->updates_;
        }
    }
    // Removed after the loop, because erasing inside it would shift the indices still to be
    // visited.
    if (dropped) std::erase_if(updating_, [](const Component* c) { return !c->updates_; });
}

namespace {
// Orders the heaps of delayed calls and timers. The standard heap functions keep the greatest
// element in front, so the comparison is reversed to bring up the earliest due and, at the same
// tick, the one scheduled first.
struct LaterCall {
    template <class Call>
    bool operator()(const Call& a, const Call& b) const {
        return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
    }
};
}  // namespace

void Engine::ScheduleCall(Component& owner, std::string operation, double seconds) {
    // A wrong name is reported when the call is scheduled, not silently dropped when it comes due.
    if (!owner.HasOperation(operation)) {
        Log::Error("cannot invoke " + operation + ": " + owner.gameObject().name() +
                   " has no such operation");
        return;
    }
    // Due in game time: at scale 0.5 a call asked for in 2 seconds comes after 4 real ones.
    Ticks due = time_.gameTicks() + std::max<Ticks>(SecondsToTicks(seconds), 0);
    calls_.push_back({due, nextCallSequence_++, MakeHandle(owner), std::move(operation), {}, false});
    std::push_heap(calls_.begin(), calls_.end(), LaterCall{});
}

// The operation name stays empty for this kind. Having work of its own is what tells such an entry
// apart, so cancelling by name passes over it.
void Engine::ScheduleCall(Component& owner, std::function<void()> work, double seconds) {
    Ticks due = time_.gameTicks() + std::max<Ticks>(SecondsToTicks(seconds), 0);
    calls_.push_back({due, nextCallSequence_++, MakeHandle(owner), {}, std::move(work), false});
    std::push_heap(calls_.begin(), calls_.end(), LaterCall{});
}

void Engine::CancelCalls(const Component& owner, std::optional<std::string_view> operation) {
    for (DelayedCall& call : calls_) {
        if (call.owner.get() == &owner && (!operation || (!call.work && call.operation == *operation))) {
            // Only marked, since erasing from the middle would break the heap order.
            // RunDelayedCalls discards the entry when it reaches the front.
            call.cancelled = true;
        }
    }
}

bool Engine::HasPendingCall(const Component& owner, std::string_view operation) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const DelayedCall& call) {
        return !call.cancelled && !call.work && call.owner.get() == &owner && call.operation == operation;
    });
}

void Engine::RunDelayedCalls() {
    // Calls scheduled from within this loop are numbered from the limit up and wait for the next
    // frame, so one that reschedules itself without delay cannot hold the loop forever. They are
    // due no earlier than now, so older calls that are due come up before them.
    std::uint64_t limit = nextCallSequence_;
    while (!calls_.empty() && calls_.front().due <= time_.gameTicks() &&
           calls_.front().sequence < limit) {
        std::pop_heap(calls_.begin(), calls_.end(), LaterCall{});
        // Moved out before it runs, since the work may schedule calls and so rearrange the heap.
        DelayedCall call = std::move(calls_.back());
        calls_.pop_back();
        if (call.cancelled) continue;
        Component* owner = call.owner.get();
        if (owner == nullptr) continue;
        if (call.work) {
            call.work();
        } else {
            owner->CallOperation(call.operation);
        }
    }
}

// Counts unscaled time, so it goes on at time scale 0. The timer belongs to no component and is
// not dropped when one is destroyed: the caller must keep the id to cancel it.
std::uint64_t Engine::AfterRealTime(double seconds, std::function<void()> work) {
    Ticks due = time_.realTicks() + std::max<Ticks>(SecondsToTicks(seconds), 0);
    std::uint64_t id = nextTimerId_++;
    timers_.push_back({due, id, std::move(work)});
    std::push_heap(timers_.begin(), timers_.end(), LaterCall{});
    return id;
}

void Engine::CancelTimer(std::uint64_t id) {
    for (Timer& timer : timers_) {
        // An id whose timer has already run matches nothing and is ignored.
        if (timer.sequence == id) timer.cancelled = true;
    }
}

void Engine::RunTimers() {
    // The same limit as in RunDelayedCalls: a timer set by a timer waits for the next frame.
    std::uint64_t limit = nextTimerId_;
    while (!timers_.empty() && timers_.front().due <= time_.realTicks() &&
           timers_.front().sequence < limit) {
        std::pop_heap(timers_.begin(), timers_.end(), LaterCall{});
        Timer timer = std::move(timers_.back());
        timers_.pop_back();
        if (!timer.cancelled) timer.work();
    }
}

Coroutine Engine::StartRoutine(Component& owner, Routine routine, std::string name) {
    if (!routine.valid() || !owner.alive()) return {};
    if (!owner.gameObject_->activeInHierarchy_) {
        Log::Warning("routine " + name + " not started: " + owner.gameObject().name() +
                     " is hidden");
        return {};
    }
    std::uint64_t id = nextRoutineId_++;
    routines_.push_back({id, &owner, std::move(name), std::move(routine)});
    // The routine runs up to its first suspension before this returns, so its opening part takes
    // effect within the caller's own call. It may even have finished by then.
    Resume(routines_.size() - 1);
    return Coroutine{id};
}

// By index: a resumed routine may start others, which moves the entries.
void Engine::Resume(std::size_t index) {
    Routine::HandleType handle = routines_[index].routine.handle();
    // While this is set, EndRoutine only notes a request to stop, because a coroutine must not be
    // destroyed while it executes.
    routines_[index].running = true;
    handle.resume();
    RoutineEntry& entry = routines_[index];
    entry.running = false;
    if (handle.promise().error) {
        try {
            // Rethrown only to get at the message; the error goes no further, and the other
            // routines run on.
            std::rethrow_exception(handle.promise().error);
        } catch (const std::exception& error) {
            Log::Error("routine " + entry.name + " ended by an error: " + error.what());
        } catch (...) {
            Log::Error("routine " + entry.name + " ended by an error");
        }
    }
    // A stop asked for during the resume takes effect here, now that the routine has suspended.
    if (handle.done() || entry.stopRequested) EndRoutine(entry);
}

void Engine::EndRoutine(RoutineEntry& entry) {
    if (entry.finished) return;
    if (entry.running) {
        entry.stopRequested = true;  // ends when it next suspends
        return;
    }
    entry.finished = true;
    // Only the routine is let go. The entry stays until RunRoutines erases it, as a caller may be
    // looping over the list.
    entry.routine.Reset();
}

void Engine::StopRoutine(Component& owner, Coroutine routine) {
    for (RoutineEntry& entry : routines_) {
        // The owner must match too, so a component can stop only its own routines.
        if (entry.id == routine.id && entry.owner == &owner) EndRoutine(entry);
    }
}

void Engine::StopRoutines(Component& owner, std::optional<std::string_view> name) {
    for (RoutineEntry& entry : routines_) {
        if (entry.owner == &owner && (!name || entry.name == *name)) EndRoutine(entry);
    }
}

// A routine told to stop during its own run no longer counts, though it executes on until it next
// suspends.
std::size_t Engine::RunningRoutines(const Component& owner) const {
    return static_cast<std::size_t>(std::count_if(
        routines_.begin(), routines_.end(), [&](const RoutineEntry& entry) {
            return entry.owner == &owner && !entry.finished && !entry.stopRequested;
        }));
}

void Engine::RunRoutines() {
    // Routines started during this pass are appended behind the count; they have already had their
    // first run in StartRoutine.
    std::size_t count = routines_.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineEntry& entry = routines_[i];
        if (entry.finished || entry.running) continue;
        const WaitState& wait = entry.routine.handle().promise().wait;
        // Skips a routine that suspended in this same frame, such as one started by an Update, so
        // a wait lasts into the next frame at least.
        if (wait.frameSuspended >= time_.frameCount()) continue;
        bool due = wait.kind == WaitKind::NextFrame ||
                   (wait.kind == WaitKind::GameTime && time_.gameTicks() >= wait.until) ||
                   (wait.kind == WaitKind::RealTime && time_.realTicks() >= wait.until);
        if (due) Resume(i);
    }
    std::erase_if(routines_, [](const RoutineEntry& entry) { return entry.finished; });
}

void Engine::CollectGarbage() {
    if (!garbage_) return;
    garbage_ = false;
    // The pointer lists are cleaned before the owners are freed below, since the tests read each
    // component through its pointer.
    std::erase_if(components_, [](Component* c) { return !c->alive(); });
    std::erase_if(updating_, [](Component* c) { return !c->alive(); });
    std::erase_if(animating_, [](Component* c) { return !c->alive(); });
    std::erase_if(pendingStart_, [](Component* c) { return !c->alive(); });
    for (auto& object : objects_) {
        if (object->alive()) {
            // Frees components destroyed singly; those of a dead object go with the object itself.
            std::erase_if(object->components_, [](const auto& c) { return !c->alive(); });
        }
    }
    std::erase_if(objects_, [](const auto& object) { return !object->alive(); });
}

// Tells how many real ticks may pass before a Step has work to do: 0 asks for a frame now, and no
// value means that only something from outside can bring work. Causes for an immediate frame are
// tested first, then the timed waits are reduced to the shortest.
std::optional<Ticks> Engine::IdleTime(Display display) {
    std::optional<Ticks> idle;
    auto consider = [&](Ticks wait) { idle = std::min(idle.value_or(wait), std::max<Ticks>(wait, 0)); };
    {
        std::lock_guard lock(mainThreadMutex_);
        if (!mainThreadWork_.empty()) return 0;
    }
    if (input_.HasPending() || pendingScene_) return 0;
    if (startsDue_) {
        for (Component* component : pendingStart_) {
            if (component->alive() && component->awoken_ && component->isActiveAndEnabled()) return 0;
        }
    }
    bool dropped = false;
    for (Component* component : animating_) {
        if (component->alive() && component->isActiveAndEnabled()) {
            // Both are asked before either is tested, since the default versions clear the flags
            // that let a component be dropped below.
            const bool counts = component->countsFrames();
            const bool animates = component->animating();
            if (counts || (animates && display == Display::Drawn)) return 0;
            dropped = dropped || (!component->mayAnimate_ && !component->mayCountFrames_);
        }
    }
    if (dropped) std::erase_if(animating_, [](const Component* c) { return !c->mayAnimate_ && !c->mayCountFrames_; });
    // Game time runs at the time scale; at scale 0 a game-time wait never comes due by itself.
    double scale = time_.timeScale();
    auto gameWait = [&](Ticks until) {
        // Dividing turns game ticks into real ones: 1000 ticks at scale 0.5 take 2000. Rounded up,
        // so that the wake does not come just before the wait ends.
        if (scale > 0) consider(static_cast<Ticks>(std::ceil(static_cast<double>(until - time_.gameTicks()) / scale)));
    };
    for (const RoutineEntry& entry : routines_) {
        if (entry.finished) continue;
        const WaitState& wait = entry.routine.handle().promise().wait;
        switch (wait.kind) {
            case WaitKind::NextFrame: return 0;
            case WaitKind::GameTime: gameWait(wait.until); break;
            case WaitKind::RealTime: consider(wait.until - time_.realTicks()); break;
        }
    }
    // The front of the heap is the earliest call, so the others need no look. A cancelled one
    // there still counts.
    if (!calls_.empty()) gameWait(calls_.front().due);
    if (!timers_.empty()) consider(timers_.front().due - time_.realTicks());
    return idle;
}

void Engine::Shutdown() {
    if (shutDown_) return;
    // Set before the callbacks, so that a nested call, or the destructor after an explicit
    // shutdown, returns at once.
    shutDown_ = true;
    std::vector<Component*> components = components_;
    for (Component* component : components) {
        // The quit callbacks all come before the first destruction, so a component can still reach
        // the others from its own.
        if (component->alive() && component->awoken_) component->OnApplicationQuit();
    }
    // Persistent roots go too, unlike in a scene load.
    for (GameObject* root : RootObjects()) Destroy(*root);
    CollectGarbage();
    routines_.clear();
    // Cleared after the destruction, since OnDisable and OnDestroy may have scheduled more calls
    // or timers.
    calls_.clear();
    timers_.clear();
    std::lock_guard lock(mainThreadMutex_);
    mainThreadWork_.clear();
    // Dropped under the lock: a thread that queues work afterwards finds no hook to call.
    wakeHook_ = nullptr;
}

}  // namespace engine
