// The base of every widget: a component that the window draws from its state alone.
// A widget is shown while its object is shown and the component is enabled. Widgets draw
// in order of depth, then of creation; the same order decides which one a tap reaches.
#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "ui/Geometry.h"

namespace ui {

enum class WidgetKind { Label, Sprite, ProgressBar, TapArea, Button, InputBlocker };

class Widget : public engine::Component {
public:
    Rect rect;
    int depth = 0;

    [[nodiscard]] virtual WidgetKind kind() const = 0;
    [[nodiscard]] bool shown() const { return alive() && isActiveAndEnabled(); }
    [[nodiscard]] std::uint64_t sequence() const { return sequence_; }
    // Drawn over other, and so tapped before it.
    [[nodiscard]] bool IsAbove(const Widget& other) const {
        return depth != other.depth ? depth > other.depth : sequence_ > other.sequence_;
    }

protected:
    Widget();
    // The canvas learns of a widget when it first wakes, that is when its object is first
    // shown; a widget that was never shown is neither drawn nor tapped.
    void Awake() override;
    void OnDestroy() override;

private:
    std::uint64_t sequence_;
};

}  // namespace ui
