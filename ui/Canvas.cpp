/*
 * Keeps two lists, one of widgets and one of tap areas, and answers tap and drawing queries from
 * them. Both lists span all engines, so each query first filters by engine. Tapping picks the
 * topmost fitting area and then calls it, while drawing sorts the shown widgets.
 */
#include "ui/Canvas.h"

#include <algorithm>

#include "engine/Engine.h"
#include "ui/TapArea.h"
#include "ui/Widget.h"

namespace ui {
namespace {

// Widgets that have woken and are not destroyed, of every engine.
std::vector<Widget*>& Widgets() {
    static std::vector<Widget*> widgets;
    return widgets;
}

std::vector<TapArea*>& TapAreas() {
    static std::vector<TapArea*> areas;
    return areas;
}

}  // namespace

void Canvas::Register(Widget& widget) {
    Widgets().push_back(&widget);
}
void Canvas::Unregister(Widget& widget) {
    std::erase(Widgets(), &widget);
}
void Canvas::Register(TapArea& area) {
    TapAreas().push_back(&area);
}
void Canvas::Unregister(TapArea& area) {
    std::erase(TapAreas(), &area);
}

TapArea* Canvas::TapTarget(engine::Engine& engine, Point point) {
    TapArea* top = nullptr;
    for (TapArea* area : TapAreas()) {
        if (&area->engine() != &engine || !area->rect.Contains(point) || !area->TakesTaps())
            continue;
        if (top == nullptr || area->IsAbove(*top)) top = area;
    }
    return top;
}

TapArea* Canvas::Tap(engine::Engine& engine, Point point) {
    TapArea* target = TapTarget(engine, point);
    // The search is over before the callbacks run, so one that adds or removes tap areas cannot
    // upset the loop.
    if (target != nullptr) target->Tap();
    return target;
}

Point Canvas::CenterOf(const Widget& widget) {
    return widget.rect.Center();
}

TapArea* Canvas::TapCenterOf(engine::Engine& engine, const Widget& widget) {
    return Tap(engine, CenterOf(widget));
}

std::vector<Widget*> Canvas::DrawOrder(engine::Engine& engine) {
    std::vector<Widget*> shown;
    for (Widget* widget : Widgets()) {
        if (&widget->engine() == &engine && widget->shown()) shown.push_back(widget);
    }
    // The sort is not stable, so the order of equal depths has to come from IsAbove itself.
    std::sort(shown.begin(), shown.end(),
              [](const Widget* a, const Widget* b) { return b->IsAbove(*a); });
    return shown;
}

}  // namespace ui
