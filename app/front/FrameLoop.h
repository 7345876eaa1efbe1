// The window's frame loop: input to the engine, a frame, a drawing, and sleep while idle.
// Frames follow the display (vsync), or the display's rate when presenting does not wait
// for it. When the engine says nothing is due for a while and no input arrives, the loop
// sleeps until the next input, the next due delayed call or routine, or work handed over
// from another thread. The engine counts what is due from the frame's start, so the time
// the frame took to draw and present comes off the sleep: a wait ends when it is due, not
// a frame's work later. In a page the browser calls for the frames instead (Tick).
#pragma once

#include <functional>
#include <optional>

#include "app/front/Window.h"
#include "engine/Clock.h"

union SDL_Event;

namespace engine {
class Engine;
}

namespace front {

class FrameLoop {
public:
    struct Hooks {
        std::function<void(DesignPoint)> tap;
        std::function<void()> draw;
        std::function<void()> afterDraw;    // before the frame is shown: screenshots
        std::function<bool()> busy;         // true: draw the next frame without sleeping
        std::function<void()> windowEvent;  // the window was resized, exposed or reset
        std::function<void()> presented;    // the frame is shown: figures
        std::function<void()> gesture;      // a tap or a key of the player's
    };

    // clock measures the frames' work; the real clock when none is given.
    FrameLoop(engine::Engine& engine, Window& window, Hooks hooks,
              const engine::Clock* clock = nullptr);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // Until the engine is asked to quit or the window is closed.
    void Run();
    // One frame as a page's browser calls for it, once a display frame: the window follows its
    // canvas, the input so far is taken without waiting, and a frame is drawn. False once the
    // game is to quit.
    [[nodiscard]] bool Tick();
    // One frame: the engine's step, the drawing, the present.
    void Frame();
    // How long the loop may sleep from now before the engine has work; none: until input.
    [[nodiscard]] std::optional<engine::Ticks> IdleTime();
    // Frames drawn so far, for the idle figures.
    [[nodiscard]] long framesDrawn() const { return framesDrawn_; }

private:
    void HandleEvents(bool wait);
    void Handle(const SDL_Event& event);
    // A click of the window, in the window's coordinates, in the design space.
    [[nodiscard]] std::optional<DesignPoint> ClickToDesign(int x, int y);

    engine::Engine& engine_;
    Window& window_;
    Hooks hooks_;
    engine::RealClock realClock_;
    const engine::Clock& clock_;
    engine::Ticks frameStarted_;
    long framesDrawn_ = 0;
};

}  // namespace front
