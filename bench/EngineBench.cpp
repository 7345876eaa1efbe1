// The engine's own cost of one frame of a busy scene, and of a singleton's Instance.
#include <benchmark/benchmark.h>

#include "engine/Engine.h"
#include "engine/SettingsStore.h"
#include "engine/MonoSingleton.h"
#include "table/Constants.h"

namespace {

class Blinker : public engine::Component {
public:
    Blinker() { RegisterOperation("Tick", [] {}); }

protected:
    void Start() override {
        StartCoroutine(Blink());
        Invoke("Tick", 1e6);
    }

private:
    engine::Routine Blink() {
        for (;;) co_await engine::WaitForSeconds{1.0};
    }
};

class Controller : public MonoSingleton<Controller> {};

void FrameOf200Objects(benchmark::State& state) {
    engine::ManualClock clock;
    engine::MemorySettingsStore settings;
    engine::Engine engine(clock, settings);
    for (int i = 0; i < 200; ++i) engine.CreateObject("spot").AddComponent<Blinker>();
    clock.Advance(16'667);
    engine.Step();  // every Start runs, every routine and delayed call is pending
    for (auto _ : state) {
        clock.Advance(16'667);
        engine.Step();
    }
    state.counters["frames"] = static_cast<double>(engine.time().frameCount());
}
BENCHMARK(FrameOf200Objects);

void InstanceOnceRegistered(benchmark::State& state) {
    engine::ManualClock clock;
    engine::MemorySettingsStore settings;
    engine::Engine engine(clock, settings);
    for (int i = 0; i < 200; ++i) engine.CreateObject("spot").AddComponent<Blinker>();
    engine.CreateObject("controller").AddComponent<Controller>();
    for (auto _ : state) benchmark::DoNotOptimize(Controller::Instance());
}
BENCHMARK(InstanceOnceRegistered);

// The floor: one static pointer read and a compare, as cheap as an accessor can be.
int g_target = 0;
int* g_plain = &g_target;
void PlainStaticPointer(benchmark::State& state) {
    for (auto _ : state) {
        int* p = g_plain;
        benchmark::DoNotOptimize(p != nullptr ? p : nullptr);
    }
}
BENCHMARK(PlainStaticPointer);

}  // namespace

BENCHMARK_MAIN();
