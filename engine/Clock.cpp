/*
 * Reads the standard clocks for frame time and time of day. Frame time uses the steady clock,
 * which setting the system time does not move.
 */
#include "engine/Clock.h"

#include <cmath>
#include <ctime>

namespace engine {

Ticks SecondsToTicks(double seconds) {
    // Rounded, not cut: 1/60 s is 16666.67 ticks and becomes 16667.
    return static_cast<Ticks>(std::llround(seconds * static_cast<double>(kTicksPerSecond)));
}

RealClock::RealClock() : start_(std::chrono::steady_clock::now()) {}

Ticks RealClock::Now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - start_)
        .count();
}

UtcDateTime SystemWallClock::UtcNow() const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now());
}

DateTime SystemWallClock::LocalNow() const {
    UtcDateTime utc = UtcNow();
    std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(utc));
    std::tm local{};
    long offset = 0;
    // The offset holds for this instant, daylight saving included. If the conversion fails it
    // stays 0 and the result equals UTC.
    if (localtime_r(&seconds, &local) != nullptr) offset = local.tm_gmtoff;
    return DateTime{utc.time_since_epoch() + std::chrono::seconds{offset}};
}

SystemWallClock& SystemWallClock::Shared() {
    static SystemWallClock clock;
    return clock;
}

}  // namespace engine
