// The game server's request handler without HTTP: one round on a real SQLite file, against
// the JSON library's bare parse of the same request text.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "server/RequestHandler.h"

namespace {

// The list has 52 entries, with 1000 at index 0 and at index 47, which is why total_bet is 2000.
// The money sent is what is left after the stakes: a balance of 1000000 goes out as 998000.
std::string RoundBody(long long balance) {
    std::string bets = "[1000";
    for (int type = 1; type < 52; ++type) bets += type == 47 ? ",1000" : ",0";
    return R"({"data":{"user_id":"bench","user_money":)" + std::to_string(balance - 2000) +
           R"(,"total_bet":2000,"bet_list":)" + bets + R"(]},"cmd":"game"})";
}

// Rounds of one player on a fresh file; keyed: each under a key of its own, as the table sends
// them, so its answer is kept.
void PlayRounds(benchmark::State& state, bool keyed) {
    char pattern[] = "/tmp/sicbo-bench-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    {
        server::Storage storage((dir / "server.db").string());
        server::SeededDiceSource dice(1);
        server::SystemServerClock clock;
        server::GameRules rules;
        rules.startBalance = 1'000'000'000'000;
        server::RequestHandler handler(storage, dice, clock, rules);
        (void)handler.Handle(R"({"data":{"user_id":"bench","user_name":"Bench"},"cmd":"login"})");
        long long balance = rules.startBalance;
        long long round = 0;
        for (auto _ : state) {
            const std::string key = keyed ? "bench-" + std::to_string(++round) : std::string();
            const server::Reply reply = handler.Handle(RoundBody(balance), {}, key);
            rapidjson::Document json;
            json.Parse(reply.body.c_str());
            balance = json["data"]["user_money"].GetInt64();
        }
    }
    std::filesystem::remove_all(dir);
}

void BM_HandlerGameRound(benchmark::State& state) { PlayRounds(state, false); }
BENCHMARK(BM_HandlerGameRound);

void BM_HandlerKeyedGameRound(benchmark::State& state) { PlayRounds(state, true); }
BENCHMARK(BM_HandlerKeyedGameRound);

void BM_BareParseOfTheRequest(benchmark::State& state) {
    const std::string body = RoundBody(1'000'000);
    for (auto _ : state) {
        rapidjson::Document json;
        json.Parse(body.c_str());
        // Uses the parse result so that the compiler can't drop the parse.
        benchmark::DoNotOptimize(json.IsObject());
    }
}
BENCHMARK(BM_BareParseOfTheRequest);

}  // namespace
BENCHMARK_MAIN();
