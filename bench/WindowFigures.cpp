// What the game in a window costs a player's machine, each process measured from its exec,
// beside a bare SDL window in the same run on the same display:
//   - start-up: the first frame shown (the loading panel) and the table open, wall-clock
//     from the spawn; process CPU from start to the open table beside the bare window's
//     over the same time;
//   - process CPU per round (bets, roll, marks, chips cleared, played by the real controller
//     through taps) beside the bare window's over the same time, and of the idle table;
//   - peak memory (the largest resident set) of the whole process.
// The bare window is 1280x720 and clears and presents at 60 Hz; it runs twice, with SDL's
// default renderer and with the renderer the game chose. The game runs as the sicbo binary
// does (the window first, the embedded server, the table scene, the same frame loop) on a
// server database of its own and in-memory settings, without the binary's flags or log file.
// Goals: first frame within 1.2x the bare window's; CPU to the open table at most 2x; a
// round at most 0.2x; peak memory at most 1.0x the bare window's on the default renderer;
// the idle table under 1% of a core.
//   build/release/bench/window_figures [--rounds N] [--idle-seconds S] [--renderer NAME]
// Run it under Xvfb: scripts/bench-window.sh.
#include <SDL.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameRuntime.h"
#include "app/HeadlessPlayer.h"
#include "app/LeaderboardPanel.h"
#include "app/TableScene.h"
#include "app/front/FrontEnd.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "table/KobalSystem.h"

extern char** environ;

namespace {

double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
double Now() { return Seconds(CLOCK_MONOTONIC); }
double Cpu() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }

struct Settings {
    int rounds = 3;
    double idleSeconds = 5;
    double bareSeconds = 0;  // 0: as long as the table's run
    std::string renderer;    // the game's; empty: its own choice
};

// A child's report: one line a figure, "name wall cpu".
struct Mark {
    std::string name;
    double wall = 0;
    double cpu = 0;
};

void Report(const char* name, double wall, double cpu) {
    std::printf("%s %.6f %.6f\n", name, wall, cpu);
    std::fflush(stdout);
}

// The bare window, cleared and presented at 60 Hz for the seconds given.
int RunBare(const std::string& renderer, double seconds) {
    if (renderer == "software") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, 0);
    int index = -1;
    for (int i = 0; i < SDL_GetNumRenderDrivers() && renderer != "default"; ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && renderer == info.name) index = i;
    }
    SDL_Renderer* draw = window != nullptr ? SDL_CreateRenderer(window, index, 0) : nullptr;
    if (draw == nullptr) return 1;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(draw, &info);
    std::printf("renderer %s\n", info.name);
    const double start = Now();
    double next = start;
    bool first = true;
    while (Now() - start < seconds) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
        SDL_SetRenderDrawColor(draw, 10, 80, 45, 255);
        SDL_RenderClear(draw);
        SDL_RenderPresent(draw);
        Report(first ? "first" : "frame", Now(), Cpu());
        first = false;
        next += 1.0 / 60;
        const double wait = next - Now();
        if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000));
    }
    SDL_DestroyRenderer(draw);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// The game as the sicbo binary runs it; the player sits down once the idle stretch is over.
int RunTable(const Settings& settings) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sicbo-window-figures-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(pattern.data());
    engine::Log::SetStderr(false);
    int status = 0;
    {
        engine::SkippingClock clock;
        engine::MemorySettingsStore store;
        engine::Engine engine(clock, store);
        bool first = true, open = false;
        HeadlessPlayer* player = nullptr;
        Mark roundStart;
        int reported = 0;
        front::FrontEnd::Options window;
        window.window.renderer = settings.renderer;
        window.presented = [&] {
            if (first) Report("first", Now(), Cpu());
            first = false;
            const KobalSystem* table = KobalSystem::Instance();
            if (!open && table != nullptr && table->tableOpen()) {
                open = true;
                Report("open", Now(), Cpu());
                const double idleFrom = Now(), idleCpu = Cpu();
                engine.AfterRealTime(settings.idleSeconds, [&, idleFrom, idleCpu] {
                    Report("idle", Now() - idleFrom, Cpu() - idleCpu);
                    if (settings.rounds == 0) {
                        engine.Quit();
                        return;
                    }
                    player = &engine.CreateObject("Player").AddComponent<HeadlessPlayer>(
                        *KobalSystem::Instance(), std::vector<Stake>{{0, 1000}, {48, 10000}}, settings.rounds);
                    roundStart = {"", Now(), Cpu()};
                    player->onRound = [&](const HeadlessPlayer::Round&) {
                        // A round ends when the table takes bets again: the next one starts.
                        const double wall = Now(), cpu = Cpu();
                        Report("round", wall - roundStart.wall, cpu - roundStart.cpu);
                        roundStart = {"", wall, cpu};
                        if (++reported == settings.rounds) engine.Quit();
                    };
                });
            }
        };
        front::FrontEnd frontEnd(engine, window);
        std::printf("renderer %s\n", frontEnd.window().rendererName().c_str());
        RuntimeOptions options;
        options.serverArgs = {"--db", (dir / "server.db").string(), "--create-db"};
        options.games.leaderboardFile = dir / "leaderboard";
        options.videos.presentInScene = true;
        GameRuntime runtime(engine, options);
        GamesServicesLeaderboard leaderboard(runtime.games());
        LeaderboardSource::Install(&leaderboard);
        RegisterTableScene(engine);
        engine.LoadScene(kTableScene);
        runtime.ConfigureScene();
        status = frontEnd.Run();
        engine.Shutdown();
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}

struct Child {
    double spawned = 0;
    std::vector<Mark> marks;
    std::string renderer;
    long peakKb = 0;
    bool ok = false;

    [[nodiscard]] const Mark* Find(const std::string& name) const {
        for (const Mark& mark : marks) {
            if (mark.name == name) return &mark;
        }
        return nullptr;
    }
    // The process's CPU at the given seconds from its spawn: its last frame by then.
    [[nodiscard]] double CpuAt(double seconds) const {
        double cpu = 0;
        for (const Mark& mark : marks) {
            if (mark.wall - spawned <= seconds) cpu = mark.cpu;
        }
        return cpu;
    }
};

Child Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    Child child;
    if (pipe(out) != 0) return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    child.spawned = Now();
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return child;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    child.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    child.peakKb = usage.ru_maxrss;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Mark mark;
        fields >> mark.name;
        if (mark.name == "renderer") {
            fields >> child.renderer;
            continue;
        }
        fields >> mark.wall >> mark.cpu;
        if (fields) child.marks.push_back(mark);
    }
    return child;
}

bool Parse(int argc, char** argv, Settings& settings) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        const char* end = value.data() + value.size();
        if (flag == "--rounds") {
            if (std::from_chars(value.data(), end, settings.rounds).ptr != end || settings.rounds < 0) return false;
        } else if (flag == "--idle-seconds") {
            if (std::from_chars(value.data(), end, settings.idleSeconds).ptr != end || settings.idleSeconds <= 0)
                return false;
        } else if (flag == "--bare-seconds") {
            if (std::from_chars(value.data(), end, settings.bareSeconds).ptr != end || settings.bareSeconds <= 0)
                return false;
        } else if (flag == "--renderer") {
            settings.renderer = value;
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

double Ms(double seconds) { return seconds * 1000; }

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--bare") return RunBare(argv[2], argc >= 4 ? std::atof(argv[3]) : 1);
    Settings settings;
    if (argc >= 2 && std::string(argv[1]) == "--table") {
        if (!Parse(argc - 1, argv + 1, settings)) return 2;
        return RunTable(settings);
    }
    if (!Parse(argc, argv, settings)) {
        std::fprintf(stderr,
                     "usage: window_figures [--rounds N] [--idle-seconds S] [--bare-seconds S] [--renderer NAME]\n");
        return 2;
    }
    std::vector<std::string> tableArgs{"--table", "--rounds", std::to_string(settings.rounds), "--idle-seconds",
                                       std::to_string(settings.idleSeconds)};
    if (!settings.renderer.empty()) tableArgs.insert(tableArgs.end(), {"--renderer", settings.renderer});
    const Child table = Spawn(tableArgs);
    const Mark* first = table.Find("first");
    const Mark* open = table.Find("open");
    const Mark* idle = table.Find("idle");
    if (!table.ok || first == nullptr || open == nullptr || idle == nullptr) {
        std::fprintf(stderr, "window_figures: the table did not run to its end\n");
        return 1;
    }
    std::vector<Mark> rounds;
    for (const Mark& mark : table.marks) {
        if (mark.name == "round") rounds.push_back(mark);
    }
    double roundWall = 0, roundCpu = 0;
    for (const Mark& round : rounds) {
        roundWall += round.wall / static_cast<double>(rounds.size());
        roundCpu += round.cpu / static_cast<double>(rounds.size());
    }
    const double toOpen = open->wall - table.spawned;
    // The bare window runs as long as the table ran, and 8 s past its start-up at least.
    const double bareSeconds = settings.bareSeconds > 0 ? settings.bareSeconds : std::max(toOpen + 1, 10.0);
    const Child bareDefault = Spawn({"--bare", "default", std::to_string(bareSeconds)});
    const Child bareSame =
        table.renderer == bareDefault.renderer ? bareDefault : Spawn({"--bare", table.renderer, std::to_string(bareSeconds)});

    std::printf("game's renderer: %s; SDL's default: %s; 1280x720\n", table.renderer.c_str(),
                bareDefault.renderer.c_str());
    for (const Child* bare : {&bareSame, &bareDefault}) {
        if (bare == &bareDefault && bareDefault.renderer == bareSame.renderer) break;
        const Mark* bareFirst = bare->Find("first");
        if (!bare->ok || bareFirst == nullptr || bare->marks.size() < 2) {
            std::fprintf(stderr, "window_figures: the bare window on %s did not run\n", bare->renderer.c_str());
            return 1;
        }
        const double bareFirstWall = bareFirst->wall - bare->spawned;
        const double bareToOpen = bare->CpuAt(toOpen);
        // Its steady cost: from a second after its first frame to its end.
        const double from = bareFirstWall + 1;
        const Mark& last = bare->marks.back();
        const double rate = (last.cpu - bare->CpuAt(from)) / std::max(last.wall - bare->spawned - from, 1e-9);
        std::printf("\nbeside the bare window on %s:\n", bare->renderer.c_str());
        std::printf("  first frame:              %7.1f ms, bare %7.1f ms: %.2fx (goal 1.2x)\n",
                    Ms(first->wall - table.spawned), Ms(bareFirstWall), (first->wall - table.spawned) / bareFirstWall);
        std::printf("  CPU to the open table:    %7.1f ms in %.2f s, bare %7.1f ms: %.2fx (goal 2x)\n", Ms(open->cpu),
                    toOpen, Ms(bareToOpen), open->cpu / bareToOpen);
        if (!rounds.empty()) {
            std::printf("  CPU a round (%zu, %.2f s): %7.1f ms, bare %7.1f ms: %.2fx (goal 0.2x)\n", rounds.size(),
                        roundWall, Ms(roundCpu), Ms(rate * roundWall), roundCpu / (rate * roundWall));
        }
        std::printf("  CPU idle, %.0f s:           %6.2f%% of a core, bare %.2f%%\n", idle->wall,
                    100 * idle->cpu / idle->wall, 100 * rate);
        std::printf("  peak memory:              %7.1f MB, bare %7.1f MB: %.2fx (goal 1.0x on the default)\n",
                    static_cast<double>(table.peakKb) / 1024, static_cast<double>(bare->peakKb) / 1024,
                    static_cast<double>(table.peakKb) / static_cast<double>(bare->peakKb));
    }
    std::printf("\nthe table opened %.2f s after the spawn\n", toOpen);
    return 0;
}
