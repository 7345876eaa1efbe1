// The game's entry point: reads the flags, sets up the engine and runs the table scene.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "app/TableScene.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "engine/TextFile.h"

namespace {

constexpr const char* kUsage =
    "usage: sicbo [--seconds S] [--version] [--help]\n"
    "  --seconds S   run the table headless for S seconds of real time (default 1), then quit\n";

std::filesystem::path LogPath() { return engine::UserDirectory("XDG_STATE_HOME", ".local/state") / "sicbo.log"; }

}  // namespace

int main(int argc, char** argv) {
    double seconds = 1.0;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "sicbo " << engine::Application::version() << '\n';
            return 0;
        }
        if (arg == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || seconds < 0) {
                std::cerr << "sicbo: --seconds wants a number of seconds\n" << kUsage;
                return 2;
            }
            continue;
        }
        std::cerr << "sicbo: unknown argument " << arg << '\n' << kUsage;
        return 2;
    }

    engine::Log::OpenFile(LogPath());
    engine::RealClock clock;
    engine::FileSettingsStore settings(engine::FileSettingsStore::DefaultPath());
    engine::Engine engine(clock, settings);
    RegisterTableScene(engine);
    engine.LoadScene(kTableScene);

    constexpr auto kFrame = std::chrono::microseconds(16'667);
    auto next = std::chrono::steady_clock::now();
    while (!engine.quitRequested() && engine.time().realtimeSinceStartup() < seconds) {
        engine.Step();
        next += kFrame;
        std::this_thread::sleep_until(next);
    }
    std::int64_t frames = engine.time().frameCount();
    engine.Shutdown();
    settings.Save();
    std::cout << "sicbo " << engine::Application::version() << ": the table ran " << frames
              << " frames headless and closed cleanly" << std::endl;
    return 0;
}
