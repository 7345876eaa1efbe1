// Takes every tap on its rectangle while shown, enabled or not, and does nothing with it.
// A colour with some opacity dims what lies under it (modal panels); the table's own
// blocker is clear.
#pragma once

#include "ui/Color.h"
#include "ui/TapArea.h"

namespace ui {

class InputBlocker : public TapArea {
public:
    Color color = colors::Clear;

    [[nodiscard]] WidgetKind kind() const override { return WidgetKind::InputBlocker; }
    [[nodiscard]] bool TakesTaps() const override { return shown(); }
    void Tap() override {}
};

}  // namespace ui
