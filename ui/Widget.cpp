/*
 * Numbers widgets in order of construction to break depth ties, and tells the canvas when they
 * wake and are destroyed.
 */
#include "ui/Widget.h"

#include "ui/Canvas.h"

namespace ui {
namespace {
std::uint64_t g_nextSequence = 0;
}

Widget::Widget() : sequence_(g_nextSequence++) {}

void Widget::Awake() {
    Canvas::Register(*this);
}

void Widget::OnDestroy() {
    Canvas::Unregister(*this);
}

}  // namespace ui
