/*
 * Connects the engine to a real window by building the callbacks through which a script and the
 * frame loop act on the scene. Start makes the script runner before the loop, because the loop's
 * hooks hold a reference to the runner; Run later drops the two in the opposite order. Taps from
 * the script and from the window meet in the same canvas call.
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
        // Roots may share a name, so one that lacks the rest of the path does not end the search.
        if (engine::GameObject* found = object->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

FrontEnd::FrontEnd(engine::Engine& engine, const Options& options)
    : engine_(engine),
      window_(options.window),
      audio_(options.soundOnFirstGesture ? Audio::Music::MadeWhenAsked : Audio::Music::MadeAtOnce),
      view_(window_),
      script_(options.script),
      presented_(options.presented),
      soundOnFirstGesture_(options.soundOnFirstGesture) {
    audio_.Install();
}

// Defined here because destroying loop_ needs the complete FrameLoop, which the header just
// declares.
FrontEnd::~FrontEnd() = default;

int FrontEnd::Run() {
    Start();
    loop_->Run();
    // Read before the runner is dropped below.
    const int failures = runner_->failures();
    loop_.reset();
    runner_.reset();
    return failures == 0 ? 0 : 1;
}

bool FrontEnd::Tick() { return loop_->Tick(); }

void FrontEnd::Start() {
    ScriptRunner::Actions actions;
    actions.tap = [this](float x, float y) { ui::Canvas::Tap(engine_, {x, y}); };
    // Goes through SDL's queue, so the loop maps the key as it would a player's, F11 included.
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
    if (soundOnFirstGesture_) {
        // The music is made once the frame that answers the first gesture is shown, so the
        // gesture is seen at once.
        hooks.gesture = [this] {
            if (musicDue_ == 0) musicDue_ = 3;
        };
        hooks.presented = [this] {
            // The first frame shown after the gesture takes the count from 3 to 2, the next to 1,
            // and the music is made. It then stays at 1, so neither hook starts it again.
            if (musicDue_ > 1 && --musicDue_ == 1) audio_.MakeMusicNow();
            if (presented_) presented_();
        };
    }
    loop_ = std::make_unique<FrameLoop>(engine_, window_, std::move(hooks));
    script.Start();
}

}  // namespace front
