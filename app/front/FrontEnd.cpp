#include "app/front/FrontEnd.h"

#include <SDL.h>

#include "app/front/FrameLoop.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "ui/Canvas.h"

namespace front {

engine::GameObject* FindScenePath(engine::Engine& engine, std::string_view path) {
    std::size_t slash = path.find('/');
    std::string_view root = path.substr(0, slash);
    for (engine::GameObject* object : engine.RootObjects()) {
        if (object->name() != root) continue;
        if (slash == std::string_view::npos) return object;
        if (engine::GameObject* found = object->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

FrontEnd::FrontEnd(engine::Engine& engine, const Options& options)
    : engine_(engine),
      window_(options.window),
      view_(window_),
      script_(options.script),
      presented_(options.presented) {
    audio_.Install();
}

FrontEnd::~FrontEnd() = default;

int FrontEnd::Run() {
    ScriptRunner::Actions actions;
    actions.tap = [this](float x, float y) { ui::Canvas::Tap(engine_, {x, y}); };
    actions.press = [](int sdlKey) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = sdlKey;
        SDL_PushEvent(&event);
    };
    actions.key = [this](engine::KeyCode key) { engine_.input().PressKey(key); };
    actions.fullscreen = [this] { window_.ToggleFullscreen(); };
    actions.show = [this](const std::string& path) {
        engine::GameObject* object = FindScenePath(engine_, path);
        if (object != nullptr) object->SetActive(true);
        return object != nullptr;
    };
    actions.shot = [this](const std::string& file) {
        bool written = window_.Screenshot(file);
        if (written) engine::Log::Info("screenshot " + file);
        return written;
    };
    ScriptRunner script(engine_, script_, std::move(actions));

    FrameLoop::Hooks hooks;
    hooks.tap = [this](DesignPoint point) { ui::Canvas::Tap(engine_, {point.x, point.y}); };
    hooks.draw = [this] { view_.Draw(engine_); };
    hooks.afterDraw = [&script] { script.AfterDraw(); };
    hooks.busy = [&script] { return script.busy(); };
    hooks.windowEvent = [this] { view_.Invalidate(); };
    hooks.presented = presented_;
    FrameLoop loop(engine_, window_, std::move(hooks));
    script.Start();
    loop.Run();
    return script.failures() == 0 ? 0 : 1;
}

}  // namespace front
