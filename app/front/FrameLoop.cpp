#include "app/front/FrameLoop.h"

#include <SDL.h>

#include <algorithm>

#include "engine/Engine.h"

namespace front {
namespace {

Uint32 WakeEvent() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

std::optional<engine::KeyCode> GameKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return engine::KeyCode::Escape;
        case SDLK_SPACE: return engine::KeyCode::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return engine::KeyCode::Return;
        case SDLK_r: return engine::KeyCode::R;
        case SDLK_c: return engine::KeyCode::C;
        case SDLK_1: return engine::KeyCode::Alpha1;
        case SDLK_2: return engine::KeyCode::Alpha2;
        case SDLK_3: return engine::KeyCode::Alpha3;
        case SDLK_4: return engine::KeyCode::Alpha4;
        case SDLK_5: return engine::KeyCode::Alpha5;
        default: return std::nullopt;
    }
}

}  // namespace

FrameLoop::FrameLoop(engine::Engine& engine, Window& window, Hooks hooks)
    : engine_(engine), window_(window), hooks_(std::move(hooks)) {
    Uint32 type = WakeEvent();
    engine_.SetWakeHook([type] {
        SDL_Event event{};
        event.type = type;
        SDL_PushEvent(&event);
    });
}

FrameLoop::~FrameLoop() { engine_.SetWakeHook(nullptr); }

void FrameLoop::HandleEvents(bool wait) {
    SDL_Event event;
    bool have = false;
    if (wait) {
        // Sleep until an event or the engine's next due work, whichever comes first.
        std::optional<engine::Ticks> idle = engine_.IdleTime();
        int timeout = idle ? static_cast<int>(std::min<engine::Ticks>(*idle / 1000 + 1, 1'000'000)) : -1;
        have = timeout < 0 ? SDL_WaitEvent(&event) != 0 : SDL_WaitEventTimeout(&event, timeout) != 0;
    } else {
        have = SDL_PollEvent(&event) != 0;
    }
    while (have) {
        switch (event.type) {
            case SDL_QUIT: engine_.Quit(); break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                    if (auto point = window_.ToDesign(static_cast<float>(event.button.x),
                                                      static_cast<float>(event.button.y))) {
                        if (hooks_.tap) hooks_.tap(*point);
                    }
                }
                break;
            case SDL_FINGERDOWN:
                if (auto point = window_.TouchToDesign(event.tfinger.x, event.tfinger.y)) {
                    if (hooks_.tap) hooks_.tap(*point);
                }
                break;
            case SDL_KEYDOWN:
                if (event.key.repeat != 0) break;
                if (event.key.keysym.sym == SDLK_F11) {
                    window_.ToggleFullscreen();
                } else if (auto key = GameKey(event.key.keysym.sym)) {
                    engine_.input().PressKey(*key);
                }
                break;
            default: break;
        }
        have = SDL_PollEvent(&event) != 0;
    }
}

void FrameLoop::Run() {
    bool idle = false;
    while (!engine_.quitRequested()) {
        HandleEvents(idle);
        engine_.Step();
        if (hooks_.draw) hooks_.draw();
        if (hooks_.afterDraw) hooks_.afterDraw();
        window_.Present();
        ++framesDrawn_;
        // Idle when the engine has nothing due before the next display refresh.
        std::optional<engine::Ticks> wait = engine_.IdleTime();
        idle = !wait || *wait > 17'000;
    }
}

}  // namespace front
