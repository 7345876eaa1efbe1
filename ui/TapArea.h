// An area that reacts to taps. It can be enabled and disabled; a disabled area lets taps
// through to what lies under it. A tap plays the object's tap sounds, then runs the
// handlers in the order they were added.
#pragma once

#include <functional>
#include <vector>

#include "engine/Object.h"
#include "ui/Widget.h"

namespace ui {

class TapArea : public Widget {
public:
    std::vector<std::function<void()>> onClick;

    [[nodiscard]] WidgetKind kind() const override { return WidgetKind::TapArea; }
    [[nodiscard]] bool isEnabled() const { return isEnabled_; }
    void SetIsEnabled(bool enabled) { isEnabled_ = enabled; }
    [[nodiscard]] virtual bool TakesTaps() const { return isEnabled_ && shown(); }
    virtual void Tap();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    bool isEnabled_ = true;
};

// A tap handler that calls a member of a scene component, and nothing once it is gone.
template <class T>
[[nodiscard]] std::function<void()> Call(engine::Handle<T> target, void (T::*operation)()) {
    return [target, operation] {
        if (T* object = target.get()) (object->*operation)();
    };
}

}  // namespace ui
