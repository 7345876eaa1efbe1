/*
 * Turns a text of one-step lines into checked steps and then plays them against the engine's
 * clock. ParseScript reads the whole text first and throws on the first bad line, so a runner is
 * given only complete steps. Start enters Continue, which runs steps until a wait, a shot or a
 * quit makes it return. The timer's callback resumes it after a wait, and AfterDraw resumes it
 * after a shot. The position next_, the timer id and the waiting frame number are the state these
 * entry points share.
 */
#include "app/front/Script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include <SDL_keycode.h>

#include "app/front/Keys.h"
#include "engine/Engine.h"
#include "engine/Log.h"

namespace front {
namespace {

std::vector<std::string> Words(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

[[noreturn]] void Fail(int line, const std::string& why) {
    throw std::invalid_argument("script line " + std::to_string(line) + ": " + why);
}

// The whole word must be used up, so "12px" fails although it begins with a number. from_chars
// also reads "inf" and "nan", which the isfinite test turns away.
double Number(const std::string& word, int line, const char* what) {
    double value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
        Fail(line, std::string(what) + " wants a number, not \"" + word + "\"");
    }
    return value;
}

struct KeyName {
    const char* name;
    int sdlKey;
};
// Every key the game takes, by the name a script gives it.
constexpr KeyName kKeys[] = {
    {"escape", SDLK_ESCAPE}, {"back", SDLK_AC_BACK}, {"space", SDLK_SPACE}, {"return", SDLK_RETURN},
    {"enter", SDLK_KP_ENTER}, {"r", SDLK_r}, {"c", SDLK_c}, {"f", SDLK_f}, {"u", SDLK_u},
    {"backspace", SDLK_BACKSPACE}, {"d", SDLK_d}, {"s", SDLK_s}, {"p", SDLK_p}, {"h", SDLK_h},
    {"b", SDLK_b}, {"l", SDLK_l}, {"o", SDLK_o}, {"v", SDLK_v}, {"up", SDLK_UP}, {"down", SDLK_DOWN},
    {"left", SDLK_LEFT}, {"right", SDLK_RIGHT}, {"1", SDLK_1}, {"2", SDLK_2}, {"3", SDLK_3},
    {"4", SDLK_4}, {"5", SDLK_5}, {"f11", SDLK_F11},
};

}  // namespace

std::vector<std::string_view> ScriptKeyNames() {
    std::vector<std::string_view> names;
    for (const KeyName& key : kKeys) names.emplace_back(key.name);
    return names;
}

std::vector<ScriptStep> ParseScript(std::string_view text) {
    std::vector<ScriptStep> steps;
    int number = 0;
    // The <= lets a last line without a newline be read, and start = end + 1 then ends the loop.
    // "quit\n" has size 5: the first pass sets start to 5, and the second reads an empty line that
    // is skipped.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        std::vector<std::string> words = Words(line);
        // Skipped lines have already been counted, so error messages match the line numbers in the
        // text. A '#' further along is an ordinary word: "tap 1 2 # here" fails on its word count.
        if (words.empty() || words[0].starts_with('#')) continue;
        ScriptStep step;
        step.line = number;
        const std::string& command = words[0];
        // The count leaves out the command itself. It has to be checked before words[1] or
        // words[2] is read, as those are not bounds-checked.
        auto arguments = [&](std::size_t count, const char* usage) {
            if (words.size() != count + 1)
                Fail(number, std::string("write it as \"") + usage + "\"");
        };
        if (command == "tap") {
            arguments(2, "tap X Y");
            step.kind = ScriptStep::Kind::Tap;
            step.x = static_cast<float>(Number(words[1], number, "tap"));
            step.y = static_cast<float>(Number(words[2], number, "tap"));
        } else if (command == "key") {
            arguments(1, "key NAME");
            step.kind = ScriptStep::Kind::Key;
            std::string name = words[1];
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const KeyName* found = nullptr;
            for (const KeyName& key : kKeys) {
                if (name == key.name) found = &key;
            }
            if (found == nullptr) Fail(number, "no key \"" + words[1] + "\"");
            step.sdlKey = found->sdlKey;
            // F11 leaves step.key empty, and Continue takes that as the sign to call the
            // fullscreen action.
            if (found->sdlKey != SDLK_F11) step.key = GameKey(found->sdlKey);
        } else if (command == "wait") {
            arguments(1, "wait SECONDS");
            step.kind = ScriptStep::Kind::Wait;
            // Zero is allowed, and such a wait still goes through the engine's timer instead of
            // running on at once.
            step.seconds = Number(words[1], number, "wait");
            if (step.seconds < 0) Fail(number, "wait wants seconds of zero or more");
        } else if (command == "show") {
            arguments(1, "show PATH");
            step.kind = ScriptStep::Kind::Show;
            step.text = words[1];
        } else if (command == "shot") {
            arguments(1, "shot FILE");
            step.kind = ScriptStep::Kind::Shot;
            step.text = words[1];
        } else if (command == "quit") {
            arguments(0, "quit");
            step.kind = ScriptStep::Kind::Quit;
        } else {
            Fail(number, "no step \"" + command + "\"");
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

ScriptRunner::ScriptRunner(engine::Engine& engine, std::vector<ScriptStep> steps, Actions actions)
    : engine_(engine), steps_(std::move(steps)), actions_(std::move(actions)) {}

ScriptRunner::~ScriptRunner() {
    // The timer's callback holds this runner's address, so it must not outlive the runner. Zero
    // stands for no timer pending.
    if (timer_ != 0) engine_.CancelTimer(timer_);
}

void ScriptRunner::Start() {
    Continue();
}

void ScriptRunner::Continue() {
    while (next_ < steps_.size()) {
        // The position moves on before the step runs, so a later Continue starts with the next
        // step, and AfterDraw finds its shot at next_ - 1.
        const ScriptStep& step = steps_[next_++];
        switch (step.kind) {
            case ScriptStep::Kind::Tap:
                if (actions_.tap) actions_.tap(step.x, step.y);
                break;
            case ScriptStep::Kind::Key:
                // With press set, key steps go there, F11 too. Without it, a step with a game key
                // goes to the key action and one without goes to fullscreen.
                if (actions_.press && step.sdlKey != 0) {
                    actions_.press(step.sdlKey);
                } else if (step.key) {
                    if (actions_.key) actions_.key(*step.key);
                } else if (actions_.fullscreen) {
                    actions_.fullscreen();
                }
                break;
            case ScriptStep::Kind::Wait:
                timer_ = engine_.AfterRealTime(step.seconds, [this] {
                    // Cleared before going on, because Continue may reach another wait and store a
                    // new id here.
                    timer_ = 0;
                    Continue();
                });
                return;
            case ScriptStep::Kind::Show:
                // A missing show action counts as a failure just as a path that shows nothing
                // does, and the script goes on either way.
                if (!actions_.show || !actions_.show(step.text)) {
                    engine::Log::Warning("script line " + std::to_string(step.line) +
                                         ": nothing to show at " + step.text);
                    ++failures_;
                }
                break;
            case ScriptStep::Kind::Shot:
                // The return leaves the steps after the shot waiting until AfterDraw has written
                // the file.
                shotFrame_ = engine_.time().frameCount();
                return;
            case ScriptStep::Kind::Quit:
                // Steps after a quit are not run by this call, and finished() stays false while
                // any are left.
                engine_.Quit();
                return;
        }
    }
}

void ScriptRunner::AfterDraw() {
    // A shot reached in frame 41 is passed over while the count is still 41, since part of that
    // frame may have been drawn before the earlier steps ran. It is written once the count is 42.
    if (!shotFrame_ || engine_.time().frameCount() <= *shotFrame_) return;
    // Must come before Continue, which may reach another shot and set the frame again; clearing
    // afterwards would lose that shot.
    shotFrame_.reset();
    const ScriptStep& step = steps_[next_ - 1];
    if (!actions_.shot || !actions_.shot(step.text)) ++failures_;
    Continue();
}

}  // namespace front
