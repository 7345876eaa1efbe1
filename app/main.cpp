// The game's entry point: reads the flags, sets up the engine and the table scene, and runs
// it in a window or headless.
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/LeaderboardPanel.h"
#include "app/LocalTable.h"
#include "app/Options.h"
#include "app/TableScene.h"
#include "app/front/FrontEnd.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "engine/TextFile.h"
#include "platform/LocalGamesServices.h"

namespace {

std::filesystem::path LogPath() {
    return engine::UserDirectory("XDG_STATE_HOME", ".local/state") / "sicbo.log";
}

// The steps of --script or --screenshot; throws std::invalid_argument.
std::vector<front::ScriptStep> Steps(const Options& options) {
    if (options.screenshot) {
        return front::ParseScript("wait " + std::to_string(options.after) + "\nshot " +
                                  *options.screenshot + "\nquit\n");
    }
    if (!options.script) return {};
    std::ifstream in(*options.script);
    if (!in) throw std::invalid_argument("cannot read the script " + *options.script);
    std::stringstream text;
    text << in.rdbuf();
    return front::ParseScript(text.str());
}

void OpenTable(engine::Engine& engine, const Options& options) {
    RegisterTableScene(engine);
    engine.LoadScene(kTableScene);
    engine.Step();
    OpenLocalTable(options.balance);
}

int RunHeadless(engine::Engine& engine, const Options& options) {
    OpenTable(engine, options);
    const double seconds = options.seconds.value_or(1.0);
    constexpr auto kFrame = std::chrono::microseconds(16'667);
    auto next = std::chrono::steady_clock::now();
    while (!engine.quitRequested() && engine.time().realtimeSinceStartup() < seconds) {
        engine.Step();
        next += kFrame;
        std::this_thread::sleep_until(next);
    }
    std::cout << "sicbo " << engine::Application::version() << ": the table ran "
              << engine.time().frameCount() << " frames headless and closed cleanly" << std::endl;
    return 0;
}

int RunWindow(engine::Engine& engine, const Options& options,
              std::vector<front::ScriptStep> steps) {
    front::FrontEnd::Options window;
    window.window.width = options.width;
    window.window.height = options.height;
    window.script = std::move(steps);
    std::unique_ptr<front::FrontEnd> frontEnd;
    try {
        frontEnd = std::make_unique<front::FrontEnd>(engine, window);
    } catch (const std::runtime_error& error) {
        std::cerr << "sicbo: " << error.what()
                  << "\n(--headless runs the table without a window)\n";
        return 1;
    }
    LocalGamesServices games(engine, {});
    GamesServicesLeaderboard leaderboard(games);
    LeaderboardSource::Install(&leaderboard);
    OpenTable(engine, options);
    int status = frontEnd->Run();
    engine.Shutdown();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<front::ScriptStep> steps;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
        steps = Steps(options);
    } catch (const std::invalid_argument& error) {
        std::cerr << "sicbo: " << error.what() << "\n\n" << kUsage;
        return 2;
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "sicbo " << engine::Application::version() << '\n';
        return 0;
    }

    engine::Log::OpenFile(LogPath());
    engine::RealClock clock;
    engine::FileSettingsStore settings(engine::FileSettingsStore::DefaultPath());
    int status = 0;
    {
        engine::Engine engine(clock, settings);
        status = options.headless ? RunHeadless(engine, options)
                                  : RunWindow(engine, options, std::move(steps));
        engine.Shutdown();
    }
    settings.Save();
    return status;
}
