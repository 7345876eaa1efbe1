// A component: behaviour attached to a scene object, notified by the engine through its
// lifecycle. The order, for a component whose object is shown:
//   Awake      once, when it is added (after the whole scene is built, for a loaded scene)
//              or, for an object that starts hidden, when the object is first shown;
//   OnEnable   after Awake and whenever it or its object is shown or enabled again;
//   Start      once, at the start of the next frame, before its first Update;
//   Update     once a frame while it is enabled and its object is shown;
//   OnDisable  when it is disabled or its object hidden (its routines end then too);
//   OnDestroy  when it or its object is destroyed, if Awake ran;
//   OnApplicationQuit  when the application quits, before the scene is torn down.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"

namespace engine {

class Engine;
class GameObject;

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    [[nodiscard]] GameObject& gameObject() const { return *gameObject_; }
    [[nodiscard]] Engine& engine() const;

    [[nodiscard]] bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    [[nodiscard]] bool isActiveAndEnabled() const;

    template <class T>
    [[nodiscard]] T* GetComponent() const;

    // Routines. A routine cannot start on a hidden object (it would never run).
    Coroutine StartCoroutine(Routine routine, std::string name = {});
    void StopCoroutine(Coroutine routine);
    void StopCoroutine(std::string_view name);
    void StopAllCoroutines();

    // Delayed calls of an operation registered by name, after seconds of game time.
    // They run whether the object is shown or not; a call for a destroyed object is dropped.
    void Invoke(std::string_view operation, double seconds);
    void CancelInvoke();
    void CancelInvoke(std::string_view operation);
    [[nodiscard]] bool IsInvoking(std::string_view operation) const;
    // The same for one of the component's own member functions, named by the compiler
    // rather than by a string. CancelInvoke() cancels these too.
    template <class Self>
    void Invoke(void (Self::*operation)(), double seconds) {
        ScheduleOwnCall([self = static_cast<Self*>(this), operation] { (self->*operation)(); }, seconds);
    }

    // True while the component changes something every frame on its own (a spinner, a
    // frame-counted countdown): an idle window then keeps drawing frames. A component that
    // keeps this default is never asked again.
    [[nodiscard]] virtual bool animating() const {
        mayAnimate_ = false;
        return false;
    }
    // True while the component's own state moves on by frames rather than by time (a
    // frame-counted countdown): frames must come even where nothing is drawn. The same default.
    [[nodiscard]] virtual bool countsFrames() const {
        mayCountFrames_ = false;
        return false;
    }

    // Runs a registered operation now; false when there is none of that name.
    bool CallOperation(std::string_view operation);
    [[nodiscard]] bool HasOperation(std::string_view operation) const;

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // Left as it is, it runs once: the engine then stops calling it, so the frame walks only
    // the components that do something every frame.
    virtual void Update() { updates_ = false; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}

    // Makes an operation callable by name, for Invoke.
    void RegisterOperation(std::string name, std::function<void()> operation);

private:
    void ScheduleOwnCall(std::function<void()> work, double seconds);

    friend class Engine;
    friend class GameObject;

    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool updates_ = true;
    mutable bool mayAnimate_ = true;
    mutable bool mayCountFrames_ = true;
    std::uint64_t order_ = 0;  // creation order
    std::vector<std::pair<std::string, std::function<void()>>> operations_;
};

}  // namespace engine
