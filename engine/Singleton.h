// The singleton base for plain objects the engine knows nothing about: Instance builds a T
// on first access; Clear() forgets it, and the next access builds a fresh one while
// references to the old one stay usable.
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

template <class T>
class Singleton {
public:
    Singleton() = default;
    virtual ~Singleton() = default;
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    [[nodiscard]] static T* Instance() {
        static_assert(std::is_default_constructible_v<T>);
        if (InInstance == nullptr) {
            // Kept for the life of the process: a cleared instance may still be referenced.
            Built().push_back(std::make_unique<T>());
            InInstance = Built().back().get();
        }
        return InInstance;
    }
    [[nodiscard]] static bool IsValid() { return InInstance != nullptr; }
    virtual void Clear() { InInstance = nullptr; }

protected:
    static inline T* InInstance = nullptr;

private:
    static std::vector<std::unique_ptr<T>>& Built() {
        static std::vector<std::unique_ptr<T>> built;
        return built;
    }
};
