// The table scene, built in one place: every object, its texts and the references that
// the controller and the panels hold. Tests, headless runs and the window build this scene.
#pragma once

namespace engine {
class Engine;
}
class KobalLocalDB;

inline constexpr const char* kTableScene = "Table";

// The table plays the given session's money, which outlives the scene; without one, the
// process's own (KobalLocalDB::Instance()).
void RegisterTableScene(engine::Engine& engine);
void RegisterTableScene(engine::Engine& engine, KobalLocalDB& session);
void BuildTableScene(engine::Engine& engine, KobalLocalDB& session);
