// The game's entry point: reads the flags, sets up the engine, its services and the table
// scene, and runs it.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/GameRuntime.h"
#include "app/HeadlessPlayer.h"
#include "app/Options.h"
#include "app/TableScene.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "engine/TextFile.h"
#include "platform/Culture.h"
#include "platform/IdentityToken.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"

namespace {

std::filesystem::path LogPath() { return engine::UserDirectory("XDG_STATE_HOME", ".local/state") / "sicbo.log"; }

std::string RoundJson(const HeadlessPlayer::Round& round) {
    std::string dice;
    for (std::int64_t face : round.dice) dice += (dice.empty() ? "" : ",") + std::to_string(face);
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

// Headless: frames as fast as the work allows. While an answer is awaited, time passes as it
// does; otherwise the clock jumps to the next due work.
int RunHeadless(engine::Engine& engine, engine::SkippingClock& clock, GameRuntime& runtime, const Options& options) {
    HeadlessPlayer* player = nullptr;
    if (options.rounds) {
        player = &engine.CreateObject("HeadlessPlayer").AddComponent<HeadlessPlayer>(options.bets, *options.rounds);
        const bool bar = !options.json && ::isatty(STDERR_FILENO) != 0;
        player->onRound = [&, bar](const HeadlessPlayer::Round& round) {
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
    while (!engine.quitRequested() && !(player != nullptr && player->done())) {
        if (options.seconds && engine.time().realtimeSinceStartup() >= *options.seconds) break;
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
    if (player == nullptr) return 0;
    for (const std::string& line : player->Summary(KobalLocalDB::Instance()->TotalBalance)) {
        std::cout << line << '\n';
    }
    return player->stopReason().empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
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
    std::int64_t frames = 0;
    {
        engine::Engine engine(clock, settings);
        RuntimeOptions runtimeOptions;
        runtimeOptions.serverUrl = options.serverUrl;
        runtimeOptions.serverArgs = options.serverArgs;
        runtimeOptions.answerTimeoutSeconds = options.answerTimeoutSeconds;
        std::unique_ptr<GameRuntime> runtime;
        try {
            if (!options.identityKeyFile.empty()) runtimeOptions.identityKey = identity::ReadKeyFile(options.identityKeyFile);
            runtime = std::make_unique<GameRuntime>(engine, runtimeOptions);
        } catch (const std::exception& error) {
            std::cerr << "sicbo: " << error.what() << '\n';
            return 1;
        }
        RegisterTableScene(engine);
        engine.LoadScene(kTableScene);
        runtime->ConfigureScene();
        if (options.storeUrl) {
            if (KobalSystem* table = KobalSystem::Instance()) table->storeUrl = *options.storeUrl;
        }
        status = RunHeadless(engine, clock, *runtime, options);
        frames = engine.time().frameCount();
        engine.Shutdown();
        settings.Save();
    }
    if (!options.rounds) {
        std::cout << "sicbo " << engine::Application::version() << ": the table ran " << frames
                  << " frames headless and closed cleanly" << std::endl;
    }
    return status;
}
