// The game in a window: the window, its sound, the drawing of the scene, taps and keys,
// and scripted steps, around the frame loop. Sound is installed as soon as it is made, so
// music that the scene starts afterwards is heard; without a sound device it is silent. A
// page's browser calls for the frames itself: there the front end is started and then ticked.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/front/Audio.h"
#include "app/front/DesktopClipboard.h"
#include "app/front/SceneView.h"
#include "app/front/Script.h"
#include "app/front/Window.h"

namespace engine {
class Engine;
}

namespace front {

class FrameLoop;

class FrontEnd {
public:
    struct Options {
        Window::Options window;
        std::vector<ScriptStep> script;
        std::function<void()> presented;  // after every frame shown: figures
        // A page's: sound starts with the player's first tap or key, as browsers require, and
        // the music is made then.
        bool soundOnFirstGesture = false;
    };

    // Throws std::runtime_error when no window can be opened or the fonts are missing.
    FrontEnd(engine::Engine& engine, const Options& options);
    ~FrontEnd();
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // Until the game quits or the window is closed: 0, or 1 when a scripted step failed.
    int Run();
    // For frames called for from outside (a page's browser): Start once, then Tick for each
    // frame until it returns false, when the game is to quit.
    void Start();
    [[nodiscard]] bool Tick();

    [[nodiscard]] Window& window() { return window_; }
    [[nodiscard]] SceneView& view() { return view_; }
    [[nodiscard]] Audio& audio() { return audio_; }

private:
    engine::Engine& engine_;
    Window window_;
    Audio audio_;
    DesktopClipboard clipboard_;
    SceneView view_;
    std::vector<ScriptStep> script_;
    std::function<void()> presented_;
    bool soundOnFirstGesture_;
    std::unique_ptr<ScriptRunner> runner_;  // once started
    std::unique_ptr<FrameLoop> loop_;
    int musicDue_ = 0;  // soundOnFirstGesture: 0 before the first gesture, 3 then, made at 1 two frames on
};

// A scene object by its path of names from a root object ("Option", "Table/BtnRoll"),
// shown or hidden; nullptr when there is none.
[[nodiscard]] engine::GameObject* FindScenePath(engine::Engine& engine, std::string_view path);

}  // namespace front
