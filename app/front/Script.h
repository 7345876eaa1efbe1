// Scripted play for screenshots and checks: a list of steps run against the engine's
// clock while the window runs. One step a line:
//
//   tap X Y        a tap at that point of the 1280x720 design space
//   key NAME       a key press: escape, back, space, return, enter, backspace, up, down,
//                  left, right, 1 to 5, b c d f h l o p r s u v, f11 (ScriptKeyNames)
//   wait SECONDS   the next step runs that much later
//   show PATH      shows a scene object by its path of names, as a control bound to it would
//   shot FILE      writes the window as a PNG once the steps before it have been drawn
//   quit           closes the game
//
// Blank lines and lines starting with '#' are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Input.h"

namespace engine {
class Engine;
}

namespace front {

struct ScriptStep {
    enum class Kind { Tap, Key, Wait, Show, Shot, Quit };
    Kind kind = Kind::Quit;
    float x = 0;
    float y = 0;
    std::optional<engine::KeyCode> key;  // none for F11, which the window handles itself
    int sdlKey = 0;  // the SDL key code of a key step
    double seconds = 0;
    std::string text;  // the file of a shot, the path of a show
    int line = 0;
};

// The names a key step takes.
[[nodiscard]] std::vector<std::string_view> ScriptKeyNames();

// Throws std::invalid_argument naming the line when a step cannot be read.
[[nodiscard]] std::vector<ScriptStep> ParseScript(std::string_view text);

// Runs the steps: the ones before a wait or a shot at once, a wait on a real-time timer of
// the engine (so a sleeping frame loop wakes for it), a shot at the end of the first frame
// drawn wholly after it was reached.
class ScriptRunner {
public:
    struct Actions {
        std::function<void(float x, float y)> tap;
        // A key as SDL hands it to the window, to go the way a player's press goes; when
        // set, key and fullscreen are not used.
        std::function<void(int sdlKey)> press;
        std::function<void(engine::KeyCode)> key;
        std::function<void()> fullscreen;
        std::function<bool(const std::string& path)> show;
        std::function<bool(const std::string& file)> shot;
    };

    ScriptRunner(engine::Engine& engine, std::vector<ScriptStep> steps, Actions actions);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    void Start();
    // Call after every drawing, before it is shown.
    void AfterDraw();
    // A shot is waiting for its frame: the loop must not sleep.
    [[nodiscard]] bool busy() const { return shotFrame_.has_value(); }
    [[nodiscard]] bool finished() const { return next_ >= steps_.size() && !busy() && timer_ == 0; }
    // Shots that could not be written and objects that could not be shown.
    [[nodiscard]] int failures() const { return failures_; }

private:
    void Continue();

    engine::Engine& engine_;
    std::vector<ScriptStep> steps_;
    Actions actions_;
    std::size_t next_ = 0;
    std::optional<std::int64_t> shotFrame_;
    std::uint64_t timer_ = 0;
    int failures_ = 0;
};

}  // namespace front
