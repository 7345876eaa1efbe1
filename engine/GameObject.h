// A scene object: a name, a shown/hidden state, a place in the hierarchy, a transform and
// its components. The engine owns every object; refer to one with a Handle.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

namespace engine {

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;
    bool operator==(const Vector3&) const = default;
};

class GameObject final : public Object {
public:
    GameObject(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}
    ~GameObject() override;

    [[nodiscard]] Engine& engine() const { return engine_; }
    [[nodiscard]] const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    [[nodiscard]] bool activeSelf() const { return activeSelf_; }
    [[nodiscard]] bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    [[nodiscard]] GameObject* parent() const { return parent_; }
    [[nodiscard]] GameObject& root();
    [[nodiscard]] const std::vector<GameObject*>& children() const { return children_; }
    void SetParent(GameObject* parent);
    // A child by name, or a path of names joined by '/'; hidden children are found too.
    [[nodiscard]] GameObject* Find(std::string_view path) const;
    [[nodiscard]] bool persistent() const { return persistent_; }

    Vector3 localPosition;
    Vector3 eulerAngles;  // degrees

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        Attach(std::move(component));
        return ref;
    }

    template <class T>
    [[nodiscard]] T* GetComponent() const {
        for (const auto& component : components_) {
            if (!component->alive()) continue;
            if (auto* match = dynamic_cast<T*>(component.get())) return match;
        }
        return nullptr;
    }

    // The components of class T on this object and below it, depth first; only those of
    // shown objects unless includeHidden.
    template <class T>
    [[nodiscard]] std::vector<T*> GetComponentsInChildren(bool includeHidden = false) const {
        std::vector<T*> out;
        CollectComponents<T>(out, includeHidden);
        return out;
    }

    [[nodiscard]] std::vector<Component*> components() const;

private:
    friend class Engine;

    void Attach(std::unique_ptr<Component> component);

    template <class T>
    void CollectComponents(std::vector<T*>& out, bool includeHidden) const {
        if (!alive() || (!includeHidden && !activeInHierarchy_)) return;
        for (const auto& component : components_) {
            if (!component->alive()) continue;
            if (auto* match = dynamic_cast<T*>(component.get())) out.push_back(match);
        }
        for (GameObject* child : children_) child->CollectComponents<T>(out, includeHidden);
    }

    Engine& engine_;
    std::string name_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool persistent_ = false;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}

}  // namespace engine
