// The table scene, built in one place: every object, its texts and the references that
// the controller and the panels hold. Tests, headless runs and the window build this scene.
#pragma once

namespace engine {
class Engine;
}

inline constexpr const char* kTableScene = "Table";

void RegisterTableScene(engine::Engine& engine);
void BuildTableScene(engine::Engine& engine);
