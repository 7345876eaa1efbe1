// The table's hot paths against their goals: one tap on a spot end to end (chip label
// rewrite, money labels, chip selector refresh) under 5 us, and a 100-roll record taken
// into the history board and the win rates under 50 us. Beside them, the engine's step of a
// frame of the real table scene, still and while the dice roll (the drawing of those frames
// is timed by frame_timing).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "app/TableScene.h"
#include "board/ChipSelecter.h"
#include "board/Dice.h"
#include "board/DiceSlotItem.h"
#include "board/DiceSlotItemList.h"
#include "board/ScoreBoard.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"
#include "ui/Canvas.h"
#include "ui/TapArea.h"

namespace {

struct OpenTable {
    engine::ManualClock clock;
    engine::MemorySettingsStore settings;
    engine::Engine engine{clock, settings};
    KobalSystem* system = nullptr;

    explicit OpenTable(std::int64_t balance) {
        engine::Log::SetStderr(false);
        KobalLocalDB::Instance()->Clear();
        RegisterTableScene(engine);
        engine.LoadScene(kTableScene);
        engine.Advance(1.0 / 60);
        system = KobalSystem::Instance();
        KobalLocalDB::Instance()->Init(balance, 0);
        system->_chipSelecter->Init();
        system->UpdateAssets();
    }
    ~OpenTable() { engine::Log::SetStderr(true); }
};

void BM_TapOnSpot(benchmark::State& state) {
    OpenTable table(1'000'000'000'000);
    KobalLocalDB::Instance()->BetType = 1;
    std::vector<ui::Point> spots;
    for (const auto& spot : table.system->_ListDiceSlotItem->_listDiceSlotItem) {
        spots.push_back(ui::Canvas::CenterOf(*spot->GetComponent<ui::TapArea>()));
    }
    std::size_t tap = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::Canvas::Tap(table.engine, spots[tap % spots.size()]));
        if (++tap % 5200 == 0) {
            state.PauseTiming();
            table.system->ClearBet();  // keeps the chip labels short, as a round would
            state.ResumeTiming();
        }
    }
    state.counters["goal_us"] = 5;
}
BENCHMARK(BM_TapOnSpot);

void BM_RecordUpdate(benchmark::State& state) {
    OpenTable table(1'000'000);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> face(1, 6);
    std::vector<std::vector<std::int64_t>> record(100);
    for (auto& roll : record) roll = {face(random), face(random), face(random)};
    for (auto _ : state) {
        table.system->_scoreBoard->UpdateData(record);
        table.system->_ListDiceSlotItem->UpdateGameRecored(record);
        benchmark::ClobberMemory();
    }
    state.counters["goal_us"] = 50;
}
BENCHMARK(BM_RecordUpdate);

void BM_TableFrameStill(benchmark::State& state) {
    OpenTable table(1'000'000);
    for (auto _ : state) table.engine.Advance(1.0 / 60);
}
BENCHMARK(BM_TableFrameStill);

void BM_TableFrameRolling(benchmark::State& state) {
    OpenTable table(1'000'000);
    Dice& dice = *table.system->_resultDice;
    bool settled = true;
    for (auto _ : state) {
        if (settled) {
            settled = false;
            dice.Roll(2, 4, 6, [&] { settled = true; });
        }
        table.engine.Advance(1.0 / 60);
    }
}
BENCHMARK(BM_TableFrameRolling);

}  // namespace

BENCHMARK_MAIN();
