// The game's entry point: reads the flags, sets up the engine, its services and the table
// scene, and runs it in a window or headless.
#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/GameRuntime.h"
#include "app/HeadlessPlayer.h"
#include "app/Options.h"
#include "app/WindowIcon.h"
#include "app/front/FrontEnd.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "engine/TextFile.h"
#include "engine/Version.h"
#include "platform/Crypto.h"
#include "platform/IdentityToken.h"
#include "protocol/FairDice.h"
#include "protocol/LiveChain.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"

namespace {

void IgnoreAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library writes every card it looked for and did not find to stderr; where there is
// no sound device the game says so once in its log and goes on silent. SDL opens the same
// library, which keeps the handler.
void QuietAlsa() {
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto set = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(&IgnoreAlsa);
}

// Flags and script steps are parsed first and the informational flags answer and leave; only then
// are the log, settings and engine set up. One engine serves either a window's front end or a
// headless player, and the GameRuntime built on it loads the table for both. Teardown runs in the
// opposite order. The exit code is 2 for bad flags or an unreadable script, 1 when the window or
// runtime cannot be made.
std::filesystem::path LogPath() { return engine::UserDirectory("XDG_STATE_HOME", ".local/state") / "sicbo.log"; }

// The steps of --script or --screenshot; throws std::invalid_argument.
std::vector<front::ScriptStep> Steps(const Options& options) {
    // A screenshot takes precedence: with both options set, the script file is never opened. The
    // request becomes a script of wait, shot and quit, so it goes through the same parser and
    // front end.
    if (options.screenshot) {
        return front::ParseScript("wait " + std::to_string(options.after) + "\nshot " + *options.screenshot +
                                  "\nquit\n");
    }
    if (!options.script) return {};
    std::ifstream in(*options.script);
    // Thrown as invalid_argument so that main's one handler covers it along with bad flags and
    // exits with 2.
    if (!in) throw std::invalid_argument("cannot read the script " + *options.script);
    std::stringstream text;
    text << in.rdbuf();
    return front::ParseScript(text.str());
}

// The code of --recover or --recover-file: typed at a prompt that shows none of it, piped in,
// or read from a file; never on the command line, where every user of the machine reads it.
std::string RecoveryCodeFrom(const std::string& from) {
    std::string code;
    if (from != "-") {
        std::ifstream in(from);
        if (!in || !std::getline(in, code)) throw std::invalid_argument("--recover-file: cannot read " + from);
    } else if (::isatty(STDIN_FILENO) != 0) {
        termios shown{};
        const bool quiet = ::tcgetattr(STDIN_FILENO, &shown) == 0;
        std::cerr << "Recovery code: " << std::flush;
        termios hidden = shown;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        if (quiet) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
        std::getline(std::cin, code);
        if (quiet) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &shown);
        std::cerr << '\n';
    } else {
        std::getline(std::cin, code);
    }
    if (!identity::ReadRecoveryCode(code)) {
        throw std::invalid_argument("that is not a recovery code; OPTIONS shows the code of a player");
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<front::ScriptStep> steps;
    std::string recoveryCode;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
        steps = Steps(options);
        if (options.recoveryFrom) recoveryCode = RecoveryCodeFrom(*options.recoveryFrom);
    } catch (const std::invalid_argument& error) {
        std::cerr << "sicbo: " << error.what() << "\nTry --help.\n";
        return 2;
    }
    if (options.help) {
        std::cout << kUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "sicbo " << engine::Application::version() << '\n' << SICBO_COPYRIGHT_NOTICE;
        return 0;
    }
    if (options.verify) {
        const VerifyRound& round = *options.verify;
        std::cout << protocol::fair::RollText(protocol::fair::Dice(platform::AsBytes(round.serverSeed),
                                                                   round.clientSeed, round.nonce))
                  << '\n';
        if (!round.chainHead) return 0;
        if (protocol::live::FollowsFromHead(round.serverSeed, round.nonce, *round.chainHead)) {
            std::cout << "the seed follows from the chain's head in " << round.nonce << " hashes\n";
            return 0;
        }
        std::cerr << "sicbo: the seed does not follow from that chain's head in " << round.nonce << " hashes\n";
        return 1;
    }

    engine::Log::SetThreshold(options.quiet ? engine::LogLevel::Warning
                              : options.verbose ? engine::LogLevel::Debug
                                                : engine::LogLevel::Info);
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
            window.window.renderer = options.renderer;
            window.script = std::move(steps);
            // The class a desktop matches the window to its entry by (StartupWMClass), whatever
            // the program file is called; a value in the environment stands.
            ::setenv("SDL_VIDEO_X11_WMCLASS", "sicbo", 0);
            ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", "sicbo", 0);
            QuietAlsa();
            try {
                frontEnd = std::make_unique<front::FrontEnd>(engine, window);
                frontEnd->window().SetIcon(WindowIcon());
            } catch (const std::runtime_error& error) {
                engine::Log::Flush();
                std::cerr << "sicbo: " << error.what() << "\n(--headless plays without a window)\n";
                return 1;
            }
        }
        RuntimeOptions runtimeOptions;
        runtimeOptions.serverUrl = options.serverUrl;
        runtimeOptions.serverArgs = options.serverArgs;
        runtimeOptions.answerTimeoutSeconds = options.answerTimeoutSeconds;
        runtimeOptions.caFile = options.caFile;
        runtimeOptions.recoveryCode = recoveryCode;
        runtimeOptions.language = options.language;
        runtimeOptions.liveTable = options.liveTable;
        // A headless run of --rounds plays the normal round, whatever the window's player chose.
        if (options.quick) runtimeOptions.quickRounds = true;
        if (options.rounds) runtimeOptions.quickRounds = false;
        // Window and headless runs play the same player's seeds: they keep its rounds in one place.
        runtimeOptions.dataFolder = engine::UserDirectory("XDG_DATA_HOME", ".local/share");
        runtimeOptions.videos.presentInScene = frontEnd != nullptr;
        if (!frontEnd) runtimeOptions.httpThreading = platform::HttpClient::Threading::Caller;
        std::unique_ptr<GameRuntime> runtime;
        try {
            runtime = std::make_unique<GameRuntime>(engine, runtimeOptions);
        } catch (const std::exception& error) {
            engine::Log::Flush();
            std::cerr << "sicbo: " << error.what() << '\n';
            return 1;
        }
        runtime->LoadTableScene();
        if (options.storeUrl) {
            if (KobalSystem* table = runtime->table()) table->storeUrl = *options.storeUrl;
        }
        if (frontEnd) {
            runtime->KeepPlayersRounds(engine::UserDirectory("XDG_DATA_HOME", ".local/share"));
            status = frontEnd->Run();
        } else {
            RealPace pace(engine, clock, &runtime->http());
            const bool bar = options.rounds && !options.json && ::isatty(STDERR_FILENO) != 0;
            status = RunHeadless(engine, runtime->table(), options, pace, std::cout, std::cerr, bar);
        }
        engine.Shutdown();
        runtime.reset();
        frontEnd.reset();
    }
    settings.Save();
    engine::Log::Flush();
    // Whatever the table could not show any more goes where a player at a terminal sees it.
    for (std::string problem : settings.TakeProblems()) {
        std::replace(problem.begin(), problem.end(), '\n', ' ');
        std::cerr << "sicbo: " << problem << '\n';
    }
    return status;
}
