// The loading panel shown during start-up: a progress bar and its percentage.
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "lang/Text.h"

namespace ui {
class Label;
class ProgressBar;
}  // namespace ui

class Loading : public engine::Component {
public:
    void Init();
    // The bar takes the value as given; the label shows it in percent, between 0 and 100.
    void UpdateSlider(float _value);
    void Close();
    // A line under the bar for what start-up is waiting on; empty hides it.
    void ShowStatus(const lang::Text& text);

    // Told of every value the bar takes, in order (start-up figures, tests).
    std::function<void(float)> onProgress;

    // Scene references.
    engine::Handle<ui::ProgressBar> _slider;
    engine::Handle<ui::Label> _per;
    engine::Handle<ui::Label> _status;
};
