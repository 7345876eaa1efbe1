#include "app/front/FrameLoop.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/front/Keys.h"
#include "engine/Engine.h"

namespace front {
namespace {

Uint32 WakeEvent() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

// Below this the loop keeps drawing: the next work is due within about a display frame.
constexpr engine::Ticks kIdleThreshold = 17'000;

}  // namespace

FrameLoop::FrameLoop(engine::Engine& engine, Window& window, Hooks hooks,
                     const engine::Clock* clock)
    : engine_(engine),
      window_(window),
      hooks_(std::move(hooks)),
      clock_(clock != nullptr ? *clock : realClock_),
      frameStarted_(clock_.Now()) {
    Uint32 type = WakeEvent();
    engine_.SetWakeHook([type] {
        SDL_Event event{};
        event.type = type;
        SDL_PushEvent(&event);
    });
}

FrameLoop::~FrameLoop() { engine_.SetWakeHook(nullptr); }

void FrameLoop::Handle(const SDL_Event& event) {
    if ((event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_FINGERDOWN || event.type == SDL_KEYDOWN) &&
        hooks_.gesture)
        hooks_.gesture();
    switch (event.type) {
        case SDL_QUIT:
            engine_.Quit();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                std::optional<DesignPoint> point = ClickToDesign(event.button.x, event.button.y);
                if (point && event.button.which != SDL_TOUCH_MOUSEID && hooks_.tap) hooks_.tap(*point);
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
                // While a field takes text, only the keys that edit or leave it reach the game.
                const bool editing = *key == engine::KeyCode::Escape || *key == engine::KeyCode::Return ||
                                     *key == engine::KeyCode::Backspace;
                if (!engine_.input().textEntry() || editing) engine_.input().PressKey(*key);
            }
            break;
        case SDL_TEXTINPUT:
            if (engine_.input().textEntry()) engine_.input().TypeText(event.text.text);
            break;
        case SDL_WINDOWEVENT:
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            if (hooks_.windowEvent) hooks_.windowEvent();
            break;
        default:
            break;
    }
}

std::optional<DesignPoint> FrameLoop::ClickToDesign(int x, int y) {
    // A page's SDL places a press where the pointer last moved, scaled by the window's size
    // as it was then; a resize between the two misplaces it. Where the press itself came, as a
    // fraction of the canvas, holds.
    if (platform::PageCanvas* canvas = window_.canvas()) {
        if (std::optional<platform::PageCanvas::Point> press = canvas->TakePress()) {
            return window_.TouchToDesign(press->x, press->y);
        }
    }
    return window_.ToDesign(static_cast<float>(x), static_cast<float>(y));
}

void FrameLoop::HandleEvents(bool wait) {
    SDL_Event event;
    bool have = false;
    if (wait) {
        // Sleep until an event or the engine's next due work, whichever comes first.
        std::optional<engine::Ticks> idle = IdleTime();
        int timeout =
            idle ? static_cast<int>(std::min<engine::Ticks>(*idle / 1000, 1'000'000)) : -1;
        have =
            timeout < 0 ? SDL_WaitEvent(&event) != 0 : SDL_WaitEventTimeout(&event, timeout) != 0;
        // The events wait in whole milliseconds: what is left below one is slept here, so
        // the work comes due neither early nor a millisecond late.
        if (!have && idle) {
            std::optional<engine::Ticks> rest = IdleTime();
            if (rest && *rest > 0 && *rest < 1000)
                std::this_thread::sleep_for(std::chrono::microseconds(*rest));
        }
    } else {
        have = SDL_PollEvent(&event) != 0;
    }
    while (have) {
        Handle(event);
        have = SDL_PollEvent(&event) != 0;
    }
}

std::optional<engine::Ticks> FrameLoop::IdleTime() {
    std::optional<engine::Ticks> idle = engine_.IdleTime();
    if (!idle) return std::nullopt;
    return std::max<engine::Ticks>(*idle - (clock_.Now() - frameStarted_), 0);
}

void FrameLoop::Frame() {
    frameStarted_ = clock_.Now();
    engine_.Step();
    if (engine_.input().textEntry() != (SDL_IsTextInputActive() == SDL_TRUE)) {
        if (engine_.input().textEntry()) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    }
    if (hooks_.draw) hooks_.draw();
    if (hooks_.afterDraw) hooks_.afterDraw();
    window_.Present();
    ++framesDrawn_;
    if (hooks_.presented) hooks_.presented();
}

bool FrameLoop::Tick() {
    window_.FollowPage();
    HandleEvents(false);
    // Each press came with an event just handled.
    if (platform::PageCanvas* canvas = window_.canvas()) canvas->ForgetPresses();
    Frame();
    return !engine_.quitRequested();
}

void FrameLoop::Run() {
    const engine::Ticks interval = engine::kTicksPerSecond / std::max(window_.refreshRate(), 1);
    bool idle = false;
    while (!engine_.quitRequested()) {
        HandleEvents(idle);
        Frame();
        std::optional<engine::Ticks> wait = IdleTime();
        idle = (!wait || *wait > kIdleThreshold) && !(hooks_.busy && hooks_.busy());
        if (!idle && !window_.vsync()) {
            // No display pacing: hold the frame to the display's rate instead of spinning.
            engine::Ticks spent = clock_.Now() - frameStarted_;
            if (spent < interval) SDL_Delay(static_cast<Uint32>((interval - spent) / 1000));
        }
    }
}

}  // namespace front
