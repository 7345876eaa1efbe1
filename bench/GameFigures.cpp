// Start-up and round figures of the whole client, headless, against the embedded server:
// the time from process start to an open table and the share of each step, and the main
// thread's own CPU time per round beside the server's time for the same game request.
//   build/release/bench/game_figures [rounds]
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/GameRuntime.h"
#include "app/HeadlessPlayer.h"
#include "app/TableScene.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "server/DiceSource.h"
#include "server/RequestHandler.h"
#include "server/ServerClock.h"
#include "server/Storage.h"
#include "services/Loading.h"
#include "table/KobalSystem.h"

namespace {

using Clock = std::chrono::steady_clock;
// Set during static initialisation, before main's body runs, so the first step printed also covers
// what main does ahead of building the runtime.
const Clock::time_point g_processStart = Clock::now();

double Ms(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// Counts the calling thread only: time spent blocked, or used by other threads, is not in it. The
// value is a running total, so callers subtract two readings; 2 s and 500,000 ns read as 2000.5.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The server's own time for a game request, its handler called directly.
double ServerMsPerGame(const std::filesystem::path& dir, int rounds) {
    // A database of its own, apart from the server.db that the embedded server wrote in the same
    // folder.
    server::Storage storage((dir / "direct.db").string());
    server::SecureDiceSource dice;
    server::SystemServerClock clock;
    server::RequestHandler handler(storage, dice, clock, server::GameRules{});
    (void)handler.Handle(R"({"data":{"user_id":"direct","user_name":"d"},"cmd":"login"})");
    std::string bets = "[1000";
    // Gives 52 entries, 1000 at index 0 and 10000 at index 48: the stakes the headless player
    // places in main, adding up to the 11,000 sent as total_bet.
    for (int i = 1; i < 52; ++i) bets += i == 48 ? ",10000" : ",0";
    bets += "]";
    std::int64_t balance = 1'000'000;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        // The request carries the balance with the stake already taken off: 1,000,000 goes out as
        // 989,000 in the first round.
        std::string body = R"({"data":{"user_id":"direct","user_money":)" + std::to_string(balance - 11'000) +
                           R"(,"total_bet":11000,"bet_list":)" + bets + R"(},"cmd":"game"})";
        server::Reply reply = handler.Handle(body);
        std::size_t at = reply.body.find("\"user_money\":");
        // The 13 skips the characters of "user_money": with its quotes and colon, and strtoll
        // stops at the first character after the number. The result feeds the next request, so the
        // rounds form a chain.
        balance = std::strtoll(reply.body.c_str() + at + 13, nullptr, 10);
    }
    // Wall time, with the building of each body and the reading of its balance included; the login
    // lies before the start.
    return Ms(Clock::now() - start) / rounds;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    std::string pattern = (std::filesystem::temp_directory_path() / "sicbo-figures-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X in place, which is why pattern is a mutable
    // string.
    const std::filesystem::path dir = mkdtemp(pattern.data());
    engine::Log::SetStderr(false);

    // The first mark is only the baseline: it gets no row of its own, and later marks must be
    // appended in time order.
    std::vector<std::pair<std::string, Clock::time_point>> marks{{"process start", g_processStart}};
    engine::SkippingClock clock;
    engine::MemorySettingsStore settings;
    double roundCpuMs = 0;
    double framesPerRound = 0;
    {
        // The inner block destroys the runtime and the engine before the direct measurement starts
        // and before the folder is removed. The clock and settings sit outside it because the
        // engine is built on them and they must outlive it.
        engine::Engine engine(clock, settings);
        RuntimeOptions options;
        options.serverArgs = {"--db", (dir / "server.db").string(), "--create-db"};
        options.games.leaderboardFile = dir / "leaderboard";
        GameRuntime runtime(engine, options);
        marks.emplace_back("embedded server up", Clock::now());
        RegisterTableScene(engine);
        engine.LoadScene(kTableScene);
        runtime.ConfigureScene();
        marks.emplace_back("scene built", Clock::now());
        KobalSystem* table = KobalSystem::Instance();
        table->_loading->onProgress = [&](float value) {
            // A value of 0 leaves no mark. The label keeps five characters, so 0.25 becomes "bar
            // at 0.250".
            if (value > 0) marks.emplace_back("bar at " + std::to_string(value).substr(0, 5), Clock::now());
        };
        auto& player = engine.CreateObject("Player").AddComponent<HeadlessPlayer>(
            *table, std::vector<Stake>{{0, 1000}, {48, 10000}}, rounds);
        bool open = false;
        double cpuAtOpen = 0;
        std::int64_t framesAtOpen = 0;
        while (!player.done()) {
            engine.Step();
            // Taken once, at the first frame that finds the table open, so the start-up work stays
            // out of the per-round figures.
            if (!open && table->tableOpen()) {
                open = true;
                marks.emplace_back("table open", Clock::now());
                cpuAtOpen = ThreadCpuMs();
                framesAtOpen = engine.time().frameCount();
            }
            if (runtime.busy()) {
                // While the runtime is busy the loop waits in real time, at most five seconds a
                // pass, instead of skipping the clock.
                runtime.WaitForNetwork(std::chrono::seconds(5));
            } else {
                std::optional<engine::Ticks> idle = engine.IdleTime();
                // A missing or zero idle time still moves the clock by 16,667 ticks, so game time
                // advances on each such pass.
                clock.Skip(idle && *idle > 0 ? *idle : 16'667);
            }
        }
        roundCpuMs = (ThreadCpuMs() - cpuAtOpen) / player.played();
        framesPerRound = static_cast<double>(engine.time().frameCount() - framesAtOpen) / player.played();
        engine.Shutdown();
    }

    std::printf("start-up, headless, embedded server; fixed waits (the stand-in's 200 ms sign-in, the\n"
                "0.1 s polls, the 100 ms before the loading panel closes) are skipped by the clock:\n");
    const double total = Ms(marks.back().second - marks.front().second);
    for (std::size_t i = 1; i < marks.size(); ++i) {
        // Each row is the gap since the mark before it: a 50 ms gap in a total of 200 ms prints
        // 25.0%.
        const double step = Ms(marks[i].second - marks[i - 1].second);
        std::printf("  %-22s %8.2f ms  %5.1f%%\n", marks[i].first.c_str(), step, 100 * step / total);
        if (marks[i].first == "table open") break;
    }
    std::printf("  %-22s %8.2f ms\n", "to an open table", total);
    const double serverMs = ServerMsPerGame(dir, rounds);
    std::printf("per round: client main thread %.3f ms CPU over %.0f frames, server %.3f ms for the same "
                "request: %.2fx\n",
                roundCpuMs, framesPerRound, serverMs, roundCpuMs / serverMs);
    // With an error code passed in, a failed removal does not throw and the figures still stand.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
