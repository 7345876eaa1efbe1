// A button: a tap area with art, drawn in its normal or its disabled look. Enabling and
// the look are separate, as they are in the game's code, and each look is set at once.
#pragma once

#include <string>

#include "ui/Color.h"
#include "ui/TapArea.h"

namespace ui {

enum class ButtonLook { Normal, Disabled };

class Button : public TapArea {
public:
    std::string art;  // what the window draws: "chip1" to "chip5", "button", "toggle"
    Color normalColor = colors::White;
    Color disabledColor{0.45f, 0.45f, 0.45f, 1};

    [[nodiscard]] WidgetKind kind() const override { return WidgetKind::Button; }
    [[nodiscard]] ButtonLook look() const { return look_; }
    void SetLook(ButtonLook look) { look_ = look; }
    [[nodiscard]] Color color() const {
        return look_ == ButtonLook::Normal ? normalColor : disabledColor;
    }

private:
    ButtonLook look_ = ButtonLook::Normal;
};

}  // namespace ui
