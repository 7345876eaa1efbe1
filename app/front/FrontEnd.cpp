/*
 * Joins the window, sound, scene drawing and script into a running game. Run builds the script's
 * actions and the frame loop's hooks as closures over this object, starts the script and then
 * gives control to the loop. Taps from the player and from the script both end in ui::Canvas::Tap.
 */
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
        // A root of the right name without the rest of the path does not end the search, since
        // another root may bear the same name.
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
    // This goes through SDL's event queue and FrameLoop::Handle like a real key, F11 and text
    // entry included; the key action below goes straight to the engine's input.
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
    runner_ = std::make_unique<ScriptRunner>(engine_, script_, std::move(actions));
    ScriptRunner& script = *runner_;

    FrameLoop::Hooks hooks;
    hooks.tap = [this](DesignPoint point) { ui::Canvas::Tap(engine_, {point.x, point.y}); };
    hooks.draw = [this] { view_.Draw(engine_); };
    hooks.afterDraw = [&script] { script.AfterDraw(); };
    hooks.busy = [&script] { return script.busy(); };
    hooks.windowEvent = [this] { view_.Invalidate(); };
    hooks.presented = presented_;
#if defined(__EMSCRIPTEN__)
    // A page's sound starts with the player's first tap or key; its music is made then, once
    // the frame that answers the tap is shown, so the tap is seen at once.
    hooks.gesture = [this] {
        // Only the first gesture counts: 3 becomes 2 after the frame that answers it and 1 after
        // the next, when the music is made. It then stays at 1, so later taps do nothing here.
        if (musicDue_ == 0) musicDue_ = 3;
    };
    hooks.presented = [this] {
        if (musicDue_ > 1 && --musicDue_ == 1) audio_.MakeMusicNow();
        if (presented_) presented_();
    };
#endif
    loop_ = std::make_unique<FrameLoop>(engine_, window_, std::move(hooks));
    script.Start();
    loop_->Run();
#if defined(__EMSCRIPTEN__)
    return 0;  // the browser calls for the frames from now on
#else
    // The count is read before the runner goes. The loop goes first because its hooks hold
    // references to the runner.
    const int failures = script.failures();
    loop_.reset();
    runner_.reset();
    return failures == 0 ? 0 : 1;
#endif
}

}  // namespace front
