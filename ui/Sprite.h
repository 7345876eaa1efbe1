// A piece of art drawn by the program, tinted with a colour whose opacity it carries.
#pragma once

#include <string>

#include "ui/Color.h"
#include "ui/Widget.h"

namespace ui {

class Sprite : public Widget {
public:
    std::string art;  // what the window draws: "felt", "spot", "win_mark", "chip_outline"...
    Color color = colors::White;

    [[nodiscard]] WidgetKind kind() const override { return WidgetKind::Sprite; }
};

}  // namespace ui
