// Singleton bases for components. Each keeps one registration per class, InInstance:
//
//   base                                  Instance when none is registered   emptied when
//   MonoSingleton                         search the scene                   any T is destroyed
//   MonoSingletonDontDestory              search; persists across loads      the app quits
//   MonoSingletonWithCreate               search, else create                any T is destroyed
//   MonoSingletonWithCreateDontDestory    search, else create; persists      the app quits
//
// The search takes the first shown object of class T. A destroyed registered object reads
// as none. Awake (the creation hook) registers the object if none is, so a second object
// of the class lives on unregistered; a class that overrides Awake calls the base's.
// Once registered, Instance is one static load and a compare.
#pragma once

#include <string>
#include <type_traits>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "services/TypeName.h"

namespace services::detail {

template <class T>
[[nodiscard]] T* Search() {
    engine::Engine* engine = engine::Engine::Current();
    return engine != nullptr ? engine->FindObjectOfType<T>() : nullptr;
}

template <class T>
[[nodiscard]] T* Create() {
    engine::GameObject& object = engine::TheEngine().CreateObject("Singleton of " + TypeName<T>());
    return &object.AddComponent<T>();
}

// The slow path of Instance: search, and create when the base may; register the result.
template <class T, bool MayCreate>
[[gnu::noinline, gnu::cold]] T* Register(engine::Handle<T>& registration) {
    T* found = Search<T>();
    if constexpr (MayCreate) {
        if (found == nullptr) found = Create<T>();
    }
    registration = engine::MakeHandle(found);
    return found;
}

// The creation hook: register self when none is, and keep a persistent registration alive.
template <class T>
void RegisterOnAwake(engine::Handle<T>& registration, T* self, bool persistent) {
    if (registration == nullptr) registration = engine::MakeHandle(self);
    if (T* registered = registration.get(); persistent && registered != nullptr) {
        registered->engine().DontDestroyOnLoad(registered->gameObject());
    }
}

}  // namespace services::detail

template <class T>
class MonoSingleton : public engine::Component {
public:
    [[nodiscard]] static T* Instance() {
        if (T* registered = InInstance.get()) [[likely]] return registered;
        return services::detail::Register<T, false>(InInstance);
    }
    [[nodiscard]] static bool IsValid() { return Instance() != nullptr; }

protected:
    MonoSingleton() { static_assert(std::is_base_of_v<MonoSingleton<T>, T>); }
    void Awake() override { services::detail::RegisterOnAwake(InInstance, static_cast<T*>(this), false); }
    void OnDestroy() override { InInstance = nullptr; }

    static inline engine::Handle<T> InInstance;
};

template <class T>
class MonoSingletonDontDestory : public engine::Component {
public:
    [[nodiscard]] static T* Instance() {
        if (T* registered = InInstance.get()) [[likely]] return registered;
        return services::detail::Register<T, false>(InInstance);
    }
    [[nodiscard]] static bool IsValid() { return Instance() != nullptr; }

protected:
    MonoSingletonDontDestory() { static_assert(std::is_base_of_v<MonoSingletonDontDestory<T>, T>); }
    void Awake() override { services::detail::RegisterOnAwake(InInstance, static_cast<T*>(this), true); }
    void OnApplicationQuit() override { InInstance = nullptr; }

    static inline engine::Handle<T> InInstance;
};

template <class T>
class MonoSingletonWithCreate : public engine::Component {
public:
    [[nodiscard]] static T* Instance() {
        if (T* registered = InInstance.get()) [[likely]] return registered;
        return services::detail::Register<T, true>(InInstance);
    }
    [[nodiscard]] static bool IsValid() { return InInstance != nullptr; }

protected:
    MonoSingletonWithCreate() { static_assert(std::is_base_of_v<MonoSingletonWithCreate<T>, T>); }
    void Awake() override { services::detail::RegisterOnAwake(InInstance, static_cast<T*>(this), false); }
    void OnDestroy() override { InInstance = nullptr; }

    static inline engine::Handle<T> InInstance;
};

template <class T>
class MonoSingletonWithCreateDontDestory : public engine::Component {
public:
    [[nodiscard]] static T* Instance() {
        if (T* registered = InInstance.get()) [[likely]] return registered;
        return services::detail::Register<T, true>(InInstance);
    }
    [[nodiscard]] static bool IsValid() { return InInstance != nullptr; }

    void Awake() override { services::detail::RegisterOnAwake(InInstance, static_cast<T*>(this), true); }

protected:
    MonoSingletonWithCreateDontDestory() {
        static_assert(std::is_base_of_v<MonoSingletonWithCreateDontDestory<T>, T>);
    }
    void OnApplicationQuit() override { InInstance = nullptr; }

    static inline engine::Handle<T> InInstance;
};
