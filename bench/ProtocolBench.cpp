// The game request written and the game answer read (52 bets, a 100-roll record), each beside
// RapidJSON doing the bare work on the same text: writing it, and parsing it into a document.
// The full dispatch is what the game does once the exchange of a game request completes: the
// network manager's handler logs the state, the status and the answer (to a log file, as the
// app does; not to stderr), reads the answer and calls back. Goal: within 1.5 times the bare
// parse.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "protocol/BaseRequest.h"
#include "protocol/NetworkManager.h"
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

// The answer read as the class its cmd names, as the network manager reads it.
void DecodeGameAnswerByCmd(benchmark::State& state) {
    const std::string text = GameAnswer();
    for (auto _ : state) {
        auto answer = protocol::DecodeAnswer(text);
        benchmark::DoNotOptimize(answer.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(DecodeGameAnswerByCmd);

// Keeps the requests the manager sends, to complete them here.
class KeptSender final : public HttpSender {
public:
    void Send(std::shared_ptr<platform::HttpRequest> request) override { last = std::move(request); }
    std::shared_ptr<platform::HttpRequest> last;
};

// Only the completion is timed: writing and posting the request is the request's cost.
void FullDispatchGameAnswer(benchmark::State& state) {
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("sicbo-dispatch-" + std::to_string(::getpid()) + ".log");
    engine::Log::SetStderr(false);
    engine::Log::OpenFile(log);
    {
        engine::ManualClock clock;
        engine::MemorySettingsStore settings;
        engine::Engine engine(clock, settings);
        auto& manager = engine.CreateObject("NetworkManager").AddComponent<NetworkManager>();
        manager.local_url = "http://127.0.0.1:9/sicbo";
        KeptSender sender;
        manager.SetHttpSender(&sender);
        const Request_Genealogy request;
        const std::string text = GameAnswer();
        long delivered = 0;
        const NetworkManager::ResponseCallback callback = [&](std::unique_ptr<BaseResponse> answer) {
            delivered += answer != nullptr ? 1 : 0;
        };
        for (auto _ : state) {
            manager.Send(request, callback);
            auto response = std::make_unique<platform::HttpResponse>();
            response->statusCode = 200;
            response->body = text;
            const auto start = std::chrono::steady_clock::now();
            sender.last->Complete(platform::HttpRequestState::Finished, std::move(response));
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        if (delivered != static_cast<long>(state.iterations())) state.SkipWithError("an answer was not delivered");
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
        engine.Shutdown();
    }
    engine::Log::CloseFile();
    std::error_code ignored;
    std::filesystem::remove(log, ignored);
}
BENCHMARK(FullDispatchGameAnswer)->UseManualTime();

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
