// The base of everything the scene owns, and the handle that refers to it.
// A handle reads as none once its object is destroyed, even after the memory is gone:
// the object and its handles share a small counted token that outlives the object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace engine {

struct LifeToken {
    bool alive = true;
    std::uint32_t refs = 1;
};

// The token of every empty handle: never alive, never freed, so a handle's test of its
// object is one load of its token and one of the flag, with no test for empty.
inline LifeToken g_noneToken{false, 1u << 30};

inline void Retain(LifeToken* token) { ++token->refs; }
inline void Release(LifeToken* token) {
    if (--token->refs == 0 && token != &g_noneToken) delete token;
}

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    [[nodiscard]] LifeToken* lifeToken() const { return token_; }
    // False from the moment the object is destroyed.
    [[nodiscard]] bool alive() const { return token_->alive; }

protected:
    Object() : token_(new LifeToken) {}
    virtual ~Object() {
        token_->alive = false;
        Release(token_);
    }
    void MarkDestroyed() { token_->alive = false; }

private:
    LifeToken* token_;
};

// A non-owning reference to a scene object or component. Works with incomplete T.
template <class T>
class Handle {
public:
    Handle() { Retain(token_); }
    Handle(std::nullptr_t) : Handle() {}  // NOLINT(google-explicit-constructor): reads like a pointer
    Handle(T* ptr, LifeToken* token)
        : ptr_(ptr), token_(ptr != nullptr && token != nullptr ? token : &g_noneToken) {
        Retain(token_);
    }
    Handle(const Handle& other) : ptr_(other.ptr_), token_(other.token_) { Retain(token_); }
    Handle(Handle&& other) noexcept : ptr_(other.ptr_), token_(other.token_) {
        other.ptr_ = nullptr;
        other.token_ = &g_noneToken;
        Retain(other.token_);
    }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Handle(const Handle<U>& other)  // NOLINT(google-explicit-constructor)
        : Handle(other.get(), other.token()) {}
    ~Handle() { Release(token_); }

    Handle& operator=(Handle other) noexcept {
        std::swap(ptr_, other.ptr_);
        std::swap(token_, other.token_);
        return *this;
    }

    // The object, or nullptr when the handle is empty or the object was destroyed.
    [[nodiscard]] T* get() const { return token_->alive ? ptr_ : nullptr; }
    [[nodiscard]] LifeToken* token() const { return token_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    template <class U>
    bool operator==(const Handle<U>& other) const {
        return get() == other.get();
    }
    bool operator==(const T* other) const { return get() == other; }

private:
    T* ptr_ = nullptr;
    LifeToken* token_ = &g_noneToken;
};

template <class T>
[[nodiscard]] Handle<T> MakeHandle(T* object) {
    return object != nullptr ? Handle<T>(object, object->lifeToken()) : Handle<T>();
}
template <class T>
[[nodiscard]] Handle<T> MakeHandle(T& object) {
    return Handle<T>(&object, object.lifeToken());
}

}  // namespace engine
