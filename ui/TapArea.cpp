#include "ui/TapArea.h"

#include "engine/GameObject.h"
#include "ui/Canvas.h"
#include "ui/SoundPlayer.h"

namespace ui {

void TapArea::Awake() {
    Widget::Awake();
    Canvas::Register(*this);
}

void TapArea::OnDestroy() {
    Canvas::Unregister(*this);
    Widget::OnDestroy();
}

void TapArea::Tap() {
    for (engine::Component* component : gameObject().components()) {
        auto* sound = dynamic_cast<SoundPlayer*>(component);
        if (sound != nullptr && sound->trigger == SoundTrigger::OnTap) sound->Play();
    }
    // A copy: a handler may change the handlers or tear the scene down.
    std::vector<std::function<void()>> handlers = onClick;
    for (auto& handler : handlers) {
        if (handler) handler();
    }
}

}  // namespace ui
