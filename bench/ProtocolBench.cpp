// The game request written and the game answer read (52 bets, a 100-roll record), each beside
// RapidJSON doing the bare work on the same text: writing it, and parsing it into a document.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/BaseRequest.h"
#include "protocol/ResponseDecoder.h"

namespace {

std::vector<std::int64_t> Bets() {
    std::vector<std::int64_t> bets(52, 0);
    for (std::size_t i = 0; i < bets.size(); i += 3) bets[i] = 1000 * static_cast<std::int64_t>(i + 1) * 37;
    return bets;
}

std::string GameAnswer() {
    std::string text = R"({"cmd":"game","data":{"user_id":"g1234567890123456789","user_money":987654321000,)"
                       R"("total_winnings":1250000,"dice":[2,3,3],"game_record":[)";
    for (int roll = 0; roll < 100; ++roll) {
        if (roll != 0) text += ',';
        text += '[' + std::to_string(roll % 6 + 1) + ',' + std::to_string((roll / 6) % 6 + 1) + ',' +
                std::to_string((roll * 5) % 6 + 1) + ']';
    }
    text += R"(],"game_result":[{"bet_type":1,"winnings":2000},{"bet_type":3,"winnings":40000},)"
            R"({"bet_type":13,"winnings":110000},{"bet_type":40,"winnings":800000},{"bet_type":48,"winnings":298000}]}})";
    return text;
}

void EncodeGameRequest(benchmark::State& state) {
    Request_Game request("g1234567890123456789", 987654321000, 1250000, Bets());
    for (auto _ : state) {
        std::string text = request.ToJson();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(EncodeGameRequest);

void BareWriteGameRequest(benchmark::State& state) {
    std::vector<std::int64_t> bets = Bets();
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("data");
        writer.StartObject();
        writer.Key("user_id");
        writer.String("g1234567890123456789");
        writer.Key("user_money");
        writer.Int64(987654321000);
        writer.Key("total_bet");
        writer.Int64(1250000);
        writer.Key("bet_list");
        writer.StartArray();
        for (std::int64_t bet : bets) writer.Int64(bet);
        writer.EndArray();
        writer.EndObject();
        writer.Key("cmd");
        writer.String("game");
        writer.EndObject();
        std::string text(buffer.GetString(), buffer.GetSize());
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BareWriteGameRequest);

void DecodeGameAnswer(benchmark::State& state) {
    const std::string text = GameAnswer();
    for (auto _ : state) {
        auto result = protocol::DecodeResponse<Response_Game>(text);
        benchmark::DoNotOptimize(result.value.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(DecodeGameAnswer);

// What the network manager does with an answer: read cmd, then the class it names.
void DispatchGameAnswer(benchmark::State& state) {
    const std::string text = GameAnswer();
    for (auto _ : state) {
        auto base = protocol::DecodeResponse<BaseResponse>(text);
        auto result = protocol::DecodeResponse<Response_Game>(text);
        benchmark::DoNotOptimize(base.value.get());
        benchmark::DoNotOptimize(result.value.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(DispatchGameAnswer);

void BareParseGameAnswer(benchmark::State& state) {
    const std::string text = GameAnswer();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(document.HasParseError());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BareParseGameAnswer);

}  // namespace

BENCHMARK_MAIN();
