/*
 * Updates the loading panel's bar, percentage and status line. A widget whose handle gives null is
 * skipped, while onProgress is still told.
 */
#include "services/Loading.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "platform/Culture.h"
#include "ui/Label.h"
#include "ui/ProgressBar.h"

void Loading::Init() {
    if (ui::ProgressBar* bar = _slider.get()) bar->value = 0;
    if (ui::Label* label = _per.get()) label->SetText("0%");
    if (onProgress) onProgress(0);
}

void Loading::UpdateSlider(float _value) {
    if (ui::ProgressBar* bar = _slider.get()) bar->value = _value;
    // For 1.2 the label gets 100, though the bar and onProgress get 1.2.
    float percent = std::clamp(_value * 100.0f, 0.0f, 100.0f);
    if (ui::Label* label = _per.get())
        label->SetText(platform::Culture::Current().FormatSingle(percent));
    if (onProgress) onProgress(_value);
}

void Loading::Close() {
    gameObject().SetActive(false);
}

void Loading::ShowStatus(const lang::Text& text) {
    if (ui::Label* status = _status.get()) {
        status->SetText(text);
        // Hidden when empty, shown again by the next text.
        status->gameObject().SetActive(!text.empty());
    }
}
