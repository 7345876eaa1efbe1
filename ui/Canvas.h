// The widgets of an engine's scene as the window and the tests meet them: taps delivered
// at design-space points, and the shown widgets in the order they are drawn.
//
// A tap goes to the topmost shown tap area that is enabled and contains the point; a shown
// input blocker is a tap area that takes every tap and does nothing with it, so nothing
// under it is reached. Labels and sprites never take taps.
#pragma once

#include <vector>

#include "ui/Geometry.h"

namespace engine {
class Engine;
}

namespace ui {

class Widget;
class TapArea;

class Canvas {
public:
    // Delivers a tap; the area that took it, or nullptr when the point hit nothing tappable.
    static TapArea* Tap(engine::Engine& engine, Point point);
    // The area a tap at point would reach, without delivering it.
    [[nodiscard]] static TapArea* TapTarget(engine::Engine& engine, Point point);
    // Taps the centre of a widget, wherever it is covered or not.
    static TapArea* TapCenterOf(engine::Engine& engine, const Widget& widget);
    [[nodiscard]] static Point CenterOf(const Widget& widget);

    // Every shown widget of the engine's scene, bottom first.
    [[nodiscard]] static std::vector<Widget*> DrawOrder(engine::Engine& engine);

private:
    friend class Widget;
    friend class TapArea;
    static void Register(Widget& widget);
    static void Unregister(Widget& widget);
    static void Register(TapArea& area);
    static void Unregister(TapArea& area);
};

}  // namespace ui
