// A horizontal bar filled from the left by its value. The value is kept as given; the
// window fills between 0 and 1 of the width.
#pragma once

#include "ui/Color.h"
#include "ui/Widget.h"

namespace ui {

class ProgressBar : public Widget {
public:
    float value = 0;
    Color backgroundColor{0, 0, 0, 0.5f};
    Color foregroundColor{0.95f, 0.75f, 0.2f, 1};

    [[nodiscard]] WidgetKind kind() const override { return WidgetKind::ProgressBar; }
    [[nodiscard]] float fill() const { return value < 0 ? 0 : (value > 1 ? 1 : value); }
};

}  // namespace ui
