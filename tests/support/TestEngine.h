// An engine for tests: a manual clock, a settings store in memory, a fixed wall clock and
// a log capture, so a test steps time itself and reads what was logged.
#pragma once

#include <chrono>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"

namespace testing_support {

struct TestEngine {
    engine::ManualClock clock;
    engine::MemorySettingsStore settings;
    engine::FixedWallClock wallClock{engine::UtcDateTime{std::chrono::sys_days{
        std::chrono::year{2026} / std::chrono::December / 22}}};
    engine::LogCapture log;
    engine::Engine engine{clock, settings, wallClock};

    void Advance(double seconds, double frameSeconds = 1.0 / 60.0) {
        engine.Advance(seconds, frameSeconds);
    }
    // Exactly count frames.
    void Frames(int count, double frameSeconds = 1.0 / 60.0) {
        engine.Advance(count * frameSeconds, frameSeconds);
    }
};

}  // namespace testing_support
