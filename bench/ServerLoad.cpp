// Load on the game server over 127.0.0.1: N players each log in and then play rounds back to
// back for a bounded time, beside the same HTTP stack answering a fixed body, in one run.
//   server_load [--seconds S] [--players 1,16,64] [--repeat R]
// Prints rounds per second and the 50th and 99th percentile latency for each player count.
// Each count is measured R times, game and baseline in turn, and the medians are printed, so
// that other load on the machine weighs on both sides alike.
#include <httplib.h>
#include <rapidjson/document.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/GameServer.h"
#include "server/HttpSettings.h"

namespace {

using Clock = std::chrono::steady_clock;

// The rate and the percentiles cover successful rounds only; if none succeeded, everything but
// failures stays 0.
struct Figures {
    double perSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double cpuMicros = 0;  // processor time of the whole process, client and server, per request
    long failures = 0;
};

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Four entries are written out and the loop adds 4 to 51, which makes 52. The stakes at 0 and 47
// sum to the 2000 in total_bet, and that sum is already taken off user_money.
std::string RoundBody(const std::string& id, long long balance) {
    std::string bets = "[1000,0,0,0";
    for (int type = 4; type < 52; ++type) bets += type == 47 ? ",1000" : ",0";
    bets += "]";
    return R"({"data":{"user_id":")" + id + R"(","user_money":)" + std::to_string(balance - 2000) +
           R"(,"total_bet":2000,"bet_list":)" + bets + R"(},"cmd":"game"})";
}

// Every player thread posts for `seconds`; a round's latency is one POST and its answer.
template <class Player>
Figures Drive(int players, double seconds, Player&& play) {
    // One list per player, sized before the threads start, so each thread appends to its own
    // without a lock.
    std::vector<std::vector<float>> latencies(static_cast<std::size_t>(players));
    std::atomic<long> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    const auto deadline = [&] { return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)); };
    // A plain variable shared with the threads: it must be written before go is set, and they read
    // it only after seeing go true. That order is what keeps the reads free of a race.
    Clock::time_point end;
    for (int p = 0; p < players; ++p) {
        threads.emplace_back([&, p] {
            auto round = play(p);  // log in before the clock starts
            while (!go.load()) std::this_thread::yield();
            auto& mine = latencies[static_cast<std::size_t>(p)];
            mine.reserve(1 << 16);
            while (Clock::now() < end) {
                const auto start = Clock::now();
                if (!round()) {
                    ++failures;
                    continue;
                }
                mine.push_back(std::chrono::duration<float, std::milli>(Clock::now() - start).count());
            }
        });
    }
    end = deadline();
    const double cpuStart = ProcessCpuSeconds();
    go = true;
    for (auto& thread : threads) thread.join();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    std::vector<float> all;
    for (auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    Figures figures;
    figures.failures = failures.load();
    // With no samples the percentiles would index an empty vector and the processor time would be
    // divided by zero.
    if (all.empty()) return figures;
    std::sort(all.begin(), all.end());
    // Divides by the requested time; a round begun just before the end still counts, though it
    // finishes after it.
    figures.perSecond = static_cast<double>(all.size()) / seconds;
    figures.p50Ms = all[all.size() / 2];
    // With 200 samples this is index 198, and the median above is index 100.
    figures.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    figures.cpuMicros = cpu * 1e6 / static_cast<double>(all.size());
    return figures;
}

// Keep-alive lets a player's rounds share one connection, and TCP_NODELAY sends small requests
// without waiting to merge them. The timeouts are in seconds, so a stalled read can hold a player
// well past the end time.
httplib::Client MakeClient(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    return client;
}

Figures FixedBody(int players, double seconds, const std::string& answer) {
    httplib::Server server;
    server::ApplyHttpSettings(server, static_cast<std::size_t>(players) + 8);
    server.Post(".*", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(answer, "application/json");
    });
    // Binding first makes the port known to the clients; listen_after_bind then blocks, so it
    // needs a thread of its own.
    const int port = server::BindLoopback(server, 0);
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    const Figures figures = Drive(players, seconds, [&](int) {
        // The same client work as a round: build the request, read the balance from the answer.
        return [client = std::make_shared<httplib::Client>(MakeClient(port)), balance = 1'000'000LL]() mutable {
            auto result = client->Post("/", RoundBody("fixed", balance), "text/json");
            if (!result || result->status != 200) return false;
            rapidjson::Document json;
            json.Parse(result->body.c_str());
            // Adding back the 2000 that RoundBody takes off makes the next request carry the
            // answer's own user_money, so the balance does not drift: 998000 in the answer gives
            // 1000000 here and 998000 sent.
            balance = json["data"]["user_money"].GetInt64() + 2000;
            return true;
        };
    });
    // Stopping makes listen_after_bind return; the join has to follow before the server goes out
    // of scope.
    server.stop();
    listener.join();
    return figures;
}

// Starts a real game server on db, logs each player in and plays rounds. If sampleAnswer is given,
// it ends up with player 0's last successful reply; only that one thread writes it, so it needs no
// lock.
Figures GameRounds(int players, double seconds, const std::string& db, std::string* sampleAnswer) {
    server::ServerOptions options;
    options.dbPath = db;
    options.threads = static_cast<std::size_t>(players) + 8;
    // At 2000 staked a round, it would take 500 million lost rounds to use this up.
    options.rules.startBalance = 1'000'000'000'000;
    server::GameServer game(options);
    const int port = game.Start();
    const Figures figures = Drive(players, seconds, [&](int p) {
        auto client = std::make_shared<httplib::Client>(MakeClient(port));
        // With 16 players, p = 3 gives load-16-3, so no two players of a run share an account and
        // its balance.
        const std::string id = "load-" + std::to_string(players) + "-" + std::to_string(p);
        long long balance = 0;
        // A balance of 0 means not logged in yet; up to three tries are made, and one without a
        // reply counts as a try.
        for (int attempt = 0; attempt < 3 && balance == 0; ++attempt) {
            auto login = client->Post("/", R"({"data":{"user_id":")" + id + R"(","user_name":"Load"},"cmd":"login"})",
                                      "text/json");
            if (!login) continue;
            rapidjson::Document json;
            json.Parse(login->body.c_str());
            if (json.IsObject() && json.HasMember("data")) balance = json["data"]["user_money"].GetInt64();
        }
        return [client, id, balance, sampleAnswer, p]() mutable {
            auto result = client->Post("/", RoundBody(id, balance), "text/json");
            if (!result || result->status != 200) return false;
            rapidjson::Document json;
            json.Parse(result->body.c_str());
            balance = json["data"]["user_money"].GetInt64();
            if (p == 0 && sampleAnswer != nullptr) *sampleAnswer = result->body;
            return true;
        };
    });
    game.Stop();
    return figures;
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value; for an even
// count it picks the upper middle, 3 out of 1, 2, 3, 4.
double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each figure gets its own median, so the result may mix runs. The failures are 0 here because
// main adds them up itself.
Figures Median(const std::vector<Figures>& runs) {
    std::vector<double> rate, p50, p99, cpu;
    for (const Figures& f : runs) {
        rate.push_back(f.perSecond);
        p50.push_back(f.p50Ms);
        p99.push_back(f.p99Ms);
        cpu.push_back(f.cpuMicros);
    }
    return {MedianOf(rate), MedianOf(p50), MedianOf(p99), MedianOf(cpu), 0};
}

// Text that is no number becomes 0 through atoi, so "1,,64" gives 1, 0, 64; main skips counts
// outside 1 to 1024.
std::vector<int> PlayerCounts(const std::string& text) {
    std::vector<int> counts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        counts.push_back(std::atoi(text.substr(start, comma - start).c_str()));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 2;
    int repeat = 3;
    std::vector<int> counts{1, 16, 64};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (flag == "--players") counts = PlayerCounts(argv[i + 1]);
        else if (flag == "--repeat") repeat = std::atoi(argv[i + 1]);
    }
    // Text that is no number reads as 0 through atof, so it falls back to the default like a value
    // out of range.
    if (seconds <= 0 || seconds > 600) seconds = 2;
    if (repeat < 1 || repeat > 20) repeat = 3;

    char pattern[] = "/tmp/sicbo-load-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    // The baseline answers with a real game answer, one with a full record, so both sides move
    // the same bytes.
    std::string answer;
    (void)GameRounds(1, 0.2, (dir / "warm.db").string(), &answer);
    std::printf("baseline answer: %zu bytes\n", answer.size());

    std::printf("%-8s %10s %8s %8s %8s %12s %8s %8s %8s %6s\n", "players", "rounds/s", "p50 ms", "p99 ms", "cpu us",
                "fixed req/s", "p50 ms", "p99 ms", "cpu us", "ratio");
    for (int players : counts) {
        if (players < 1 || players > 1024) continue;
        std::vector<Figures> fixed, game;
        std::vector<double> ratios;
        long failures = 0;
        for (int run = 0; run < repeat; ++run) {
            fixed.push_back(FixedBody(players, seconds, answer));
            const std::string db = (dir / ("load-" + std::to_string(players) + "-" + std::to_string(run) + ".db")).string();
            game.push_back(GameRounds(players, seconds, db, nullptr));
            // Pairs the two runs made back to back; the median of these ratios may differ from the
            // quotient of the printed rates.
            ratios.push_back(fixed.back().perSecond > 0 ? game.back().perSecond / fixed.back().perSecond : 0.0);
            failures += fixed.back().failures + game.back().failures;
        }
        const Figures g = Median(game), f = Median(fixed);
        std::printf("%-8d %10.0f %8.3f %8.3f %8.1f %12.0f %8.3f %8.3f %8.1f %6.2f\n", players, g.perSecond, g.p50Ms,
                    g.p99Ms, g.cpuMicros, f.perSecond, f.p50Ms, f.p99Ms, f.cpuMicros, MedianOf(ratios));
        if (failures > 0) std::printf("         failed requests: %ld\n", failures);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
