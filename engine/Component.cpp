/*
 * Forwards a component's requests to the engine, which holds the routines and delayed calls in its
 * own lists, marked with their owner. The named operations stay in the component: a delayed call
 * by name needs its operation registered first and looks it up again when due. Whatever reaches
 * the engine goes through gameObject_, so it needs a component that is attached.
 */
#include "engine/Component.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace engine {

Engine& Component::engine() const { return gameObject_->engine(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Set before the early return below, since a component that was disabled until now may still
    // be waiting for its Start.
    if (enabled) engine().startsDue_ = true;
    // The new flag is kept even when no callback runs: on a hidden object, Activate reads it once
    // the object is shown.
    if (!alive() || !awoken_ || !gameObject_->activeInHierarchy()) return;
    if (enabled) {
        OnEnable();
    } else {
        OnDisable();
    }
}

bool Component::isActiveAndEnabled() const { return enabled_ && gameObject_->activeInHierarchy(); }

Coroutine Component::StartCoroutine(Routine routine, std::string name) {
    return engine().StartRoutine(*this, std::move(routine), std::move(name));
}

void Component::StopCoroutine(Coroutine routine) { engine().StopRoutine(*this, routine); }

void Component::StopCoroutine(std::string_view name) { engine().StopRoutines(*this, name); }

// No name means every routine of this component, whatever it is called.
void Component::StopAllCoroutines() { engine().StopRoutines(*this, std::nullopt); }

void Component::Invoke(std::string_view operation, double seconds) {
    engine().ScheduleCall(*this, std::string(operation), seconds);
}

void Component::ScheduleOwnCall(std::function<void()> work, double seconds) {
    engine().ScheduleCall(*this, std::move(work), seconds);
}

void Component::CancelInvoke() { engine().CancelCalls(*this, std::nullopt); }

void Component::CancelInvoke(std::string_view operation) { engine().CancelCalls(*this, operation); }

bool Component::IsInvoking(std::string_view operation) const {
    return engine().HasPendingCall(*this, operation);
}

void Component::RegisterOperation(std::string name, std::function<void()> operation) {
    for (auto& [existing, callable] : operations_) {
        if (existing == name) {
            // Registering a name again replaces the callable, so a call already pending under that
            // name runs the new one.
            callable = std::move(operation);
            return;
        }
    }
    operations_.emplace_back(std::move(name), std::move(operation));
}

bool Component::HasOperation(std::string_view operation) const {
    return std::any_of(operations_.begin(), operations_.end(),
                       [&](const auto& entry) { return entry.first == operation; });
}

bool Component::CallOperation(std::string_view operation) {
    for (auto& [name, callable] : operations_) {
        if (name == operation) {
            // A copy: the operation may register operations or destroy this component.
            std::function<void()> call = callable;
            call();
            return true;
        }
    }
    return false;
}

}  // namespace engine
