/*
 * Keeps each object's parent and child links in step and hands changes of visibility to the
 * engine's SetHierarchyActive. Destroyed objects and components may still be linked here, so
 * changes to a dead object are ignored and lookups skip dead entries.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/Engine.h"

namespace engine {

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active || !alive()) return;
    activeSelf_ = active;
    engine_.SetHierarchyActive(*this, parent_ == nullptr || parent_->activeInHierarchy_);
}

GameObject& GameObject::root() {
    GameObject* object = this;
    while (object->parent_ != nullptr) object = object->parent_;
    return *object;
}

void GameObject::SetParent(GameObject* parent) {
    if (parent == parent_ || parent == this || !alive()) return;
    for (GameObject* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent_) {
        if (ancestor == this) return;  // would make a cycle
    }
    // Unlinked from the old parent before parent_ is overwritten, so no object is listed under two
    // parents.
    if (parent_ != nullptr) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_ != nullptr) {
        parent_->children_.push_back(this);
        // Only a root keeps the persistent mark; detaching later does not restore it.
        persistent_ = false;
    }
    // Re-evaluate from scratch: the object's own state may already match.
    bool parentActive = parent_ == nullptr || parent_->activeInHierarchy_;
    // Moving a shown object under a hidden parent compares true with (false && true), so the
    // engine is told.
    if (activeInHierarchy_ != (parentActive && activeSelf_)) {
        engine_.SetHierarchyActive(*this, parentActive);
    }
}

GameObject* GameObject::Find(std::string_view path) const {
    std::size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (GameObject* child : children_) {
        if (!child->alive() || child->name_ != head) continue;
        if (slash == std::string_view::npos) return child;
        // Siblings may share a name: for "a/b", a first "a" without "b" falls through to the next
        // "a".
        if (GameObject* found = child->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

std::vector<Component*> GameObject::components() const {
    std::vector<Component*> out;
    out.reserve(components_.size());
    for (const auto& component : components_) {
        if (component->alive()) out.push_back(component.get());
    }
    return out;
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    Component& ref = *component;
    // Set before OnAttached, so the engine receives a component that already knows its object.
    ref.gameObject_ = this;
    components_.push_back(std::move(component));
    engine_.OnAttached(ref);
}

}  // namespace engine
