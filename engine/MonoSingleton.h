// The singleton base for components: one registration per class, InInstance. Instance
// returns the registered object; when none is registered it searches the scene for the
// first shown object of class T and registers what it finds, which may be none. A
// destroyed registered object reads as none, and destroying any object of the class empties
// the registration. Awake (the creation hook) registers the object if none is, so a second
// object of the class lives on unregistered; a class that overrides Awake calls the base's.
// Once registered, Instance is one static load and a compare.
#pragma once

#include <type_traits>

#include "engine/Engine.h"
#include "engine/Object.h"

namespace engine::detail {

// The slow path of Instance: search, and register the result.
template <class T>
[[gnu::noinline, gnu::cold]] T* Register(engine::Handle<T>& registration) {
    engine::Engine* engine = engine::Engine::Current();
    T* found = engine != nullptr ? engine->FindObjectOfType<T>() : nullptr;
    registration = engine::MakeHandle(found);
    return found;
}

}  // namespace engine::detail

template <class T>
class MonoSingleton : public engine::Component {
public:
    [[nodiscard]] static T* Instance() {
        if (T* registered = InInstance.get()) [[likely]] return registered;
        return engine::detail::Register<T>(InInstance);
    }
    [[nodiscard]] static bool IsValid() { return Instance() != nullptr; }

protected:
    MonoSingleton() { static_assert(std::is_base_of_v<MonoSingleton<T>, T>); }
    void Awake() override {
        if (InInstance == nullptr) InInstance = engine::MakeHandle(static_cast<T*>(this));
    }
    void OnDestroy() override { InInstance = nullptr; }

    static inline engine::Handle<T> InInstance;
};
