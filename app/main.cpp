// The game's entry point: reads the flags, sets up the engine, its services and the table
// scene, and runs it in a window or headless.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/GameRuntime.h"
#include "app/HeadlessPlayer.h"
#include "app/LeaderboardPanel.h"
#include "app/Options.h"
#include "app/TableScene.h"
#include "app/front/FrontEnd.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "engine/TextFile.h"
#include "platform/IdentityToken.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"

namespace {

std::filesystem::path LogPath() { return engine::UserDirectory("XDG_STATE_HOME", ".local/state") / "sicbo.log"; }

// The steps of --script or --screenshot; throws std::invalid_argument.
std::vector<front::ScriptStep> Steps(const Options& options) {
    if (options.screenshot) {
        return front::ParseScript("wait " + std::to_string(options.after) + "\nshot " + *options.screenshot +
                                  "\nquit\n");
    }
    if (!options.script) return {};
    std::ifstream in(*options.script);
    if (!in) throw std::invalid_argument("cannot read the script " + *options.script);
    std::stringstream text;
    text << in.rdbuf();
    return front::ParseScript(text.str());
}

std::string RoundJson(const HeadlessPlayer::Round& round) {
    std::string dice;
    for (std::int64_t face : round.dice) {
        if (!dice.empty()) dice += ',';
        dice += std::to_string(face);
    }
    return "{\"round\":" + std::to_string(round.number) + ",\"dice\":[" + dice + "],\"staked\":" +
           std::to_string(round.staked) + ",\"won\":" + std::to_string(round.won) +
           ",\"balance\":" + std::to_string(round.balance) + "}";
}

void Progress(int done, int total) {
    constexpr int kWidth = 30;
    int filled = total > 0 ? done * kWidth / total : 0;
    std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(), done, total);
    if (done >= total) std::fputc('\n', stderr);
}

// Frames as fast as the work allows: while an answer is awaited, time passes as it does;
// otherwise the clock jumps to the next due work.
int RunHeadless(engine::Engine& engine, engine::SkippingClock& clock, GameRuntime& runtime, const Options& options) {
    HeadlessPlayer* player = nullptr;
    if (options.rounds) {
        player = &engine.CreateObject("HeadlessPlayer").AddComponent<HeadlessPlayer>(options.bets, *options.rounds);
        const bool bar = !options.json && ::isatty(STDERR_FILENO) != 0;
        player->onRound = [&options, bar](const HeadlessPlayer::Round& round) {
            if (options.json) std::cout << RoundJson(round) << std::endl;
            if (bar) Progress(round.number, *options.rounds);
        };
    }
    std::mutex mutex;
    std::condition_variable woken;
    bool wake = false;
    engine.SetWakeHook([&] {
        std::lock_guard lock(mutex);
        wake = true;
        woken.notify_one();
    });
    constexpr engine::Ticks kFrame = 16'667;
    const double seconds = options.seconds.value_or(options.rounds ? 1e12 : 1.0);
    while (!engine.quitRequested() && !(player != nullptr && player->done()) &&
           engine.time().realtimeSinceStartup() < seconds) {
        engine.Step();
        if (runtime.busy()) {
            std::unique_lock lock(mutex);
            woken.wait_for(lock, std::chrono::milliseconds(2), [&] { return wake; });
            wake = false;
        } else {
            std::optional<engine::Ticks> idle = engine.IdleTime();
            clock.Skip(idle && *idle > 0 ? std::min(*idle, engine::Ticks{1'000'000}) : kFrame);
        }
    }
    engine.SetWakeHook(nullptr);
    if (player == nullptr) {
        std::cout << "sicbo " << engine::Application::version() << ": the table ran " << engine.time().frameCount()
                  << " frames headless and closed cleanly" << std::endl;
        return 0;
    }
    for (const std::string& line : player->Summary(KobalLocalDB::Instance()->TotalBalance)) std::cout << line << '\n';
    return player->stopReason().empty() ? 0 : 1;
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
    engine::Log::SetStderr(!options.rounds);  // a headless player prints its own lines
    engine::SkippingClock clock;
    engine::FileSettingsStore settings(engine::FileSettingsStore::DefaultPath());
    int status = 0;
    {
        engine::Engine engine(clock, settings);
        // The window comes first, so that its sound is installed before the scene starts music.
        std::unique_ptr<front::FrontEnd> frontEnd;
        if (!options.headless) {
            front::FrontEnd::Options window;
            window.window.width = options.width;
            window.window.height = options.height;
            window.script = std::move(steps);
            try {
                frontEnd = std::make_unique<front::FrontEnd>(engine, window);
            } catch (const std::runtime_error& error) {
                std::cerr << "sicbo: " << error.what() << "\n(--headless plays without a window)\n";
                return 1;
            }
        }
        RuntimeOptions runtimeOptions;
        runtimeOptions.serverUrl = options.serverUrl;
        runtimeOptions.serverArgs = options.serverArgs;
        runtimeOptions.answerTimeoutSeconds = options.answerTimeoutSeconds;
        runtimeOptions.videos.presentInScene = frontEnd != nullptr;
        std::unique_ptr<GameRuntime> runtime;
        try {
            if (!options.identityKeyFile.empty()) {
                runtimeOptions.identityKey = identity::ReadKeyFile(options.identityKeyFile);
            }
            runtime = std::make_unique<GameRuntime>(engine, runtimeOptions);
        } catch (const std::exception& error) {
            std::cerr << "sicbo: " << error.what() << '\n';
            return 1;
        }
        GamesServicesLeaderboard leaderboard(runtime->games());
        LeaderboardSource::Install(&leaderboard);
        RegisterTableScene(engine);
        engine.LoadScene(kTableScene);
        runtime->ConfigureScene();
        if (options.storeUrl) {
            if (KobalSystem* table = KobalSystem::Instance()) table->storeUrl = *options.storeUrl;
        }
        status = frontEnd ? frontEnd->Run() : RunHeadless(engine, clock, *runtime, options);
        engine.Shutdown();
        runtime.reset();
        frontEnd.reset();
    }
    settings.Save();
    // Whatever the table could not show any more goes where a player at a terminal sees it.
    for (std::string problem : settings.TakeProblems()) {
        std::replace(problem.begin(), problem.end(), '\n', ' ');
        std::cerr << "sicbo: " << problem << '\n';
    }
    return status;
}
