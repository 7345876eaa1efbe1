// Where the engine's time comes from. Frame time is kept in integer microseconds so that
// sixty frames of 1/60 s add up to exactly one second; seconds appear only at the edges.
#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

using Ticks = std::int64_t;  // microseconds
inline constexpr Ticks kTicksPerSecond = 1'000'000;

[[nodiscard]] Ticks SecondsToTicks(double seconds);
[[nodiscard]] inline double TicksToSeconds(Ticks ticks) {
    return static_cast<double>(ticks) / kTicksPerSecond;
}

// A monotonic source of frame time.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual Ticks Now() const = 0;
};

class RealClock final : public Clock {
public:
    RealClock();
    [[nodiscard]] Ticks Now() const override;

private:
    std::chrono::steady_clock::time_point start_;
};

// Real time that can jump ahead over stretches with nothing to do: headless play runs as fast
// as its work allows, while a wait for the network still takes the time it takes.
class SkippingClock final : public Clock {
public:
    [[nodiscard]] Ticks Now() const override { return real_.Now() + skipped_; }
    void Skip(Ticks ticks) { skipped_ += ticks > 0 ? ticks : 0; }

private:
    RealClock real_;
    Ticks skipped_ = 0;
};

// Moves only when told to; tests step frames with Engine::Advance.
class ManualClock final : public Clock {
public:
    [[nodiscard]] Ticks Now() const override { return now_; }
    void Advance(Ticks ticks) { now_ += ticks; }

private:
    Ticks now_ = 0;
};

// Dates and times of day: the device's local time and UTC, at microsecond resolution.
using TimeSpan = std::chrono::microseconds;
using DateTime = std::chrono::local_time<std::chrono::microseconds>;
using UtcDateTime = std::chrono::sys_time<std::chrono::microseconds>;

inline constexpr DateTime kDateTimeMin{std::chrono::local_days{
    std::chrono::year{1} / std::chrono::January / 1}};

class WallClock {
public:
    virtual ~WallClock() = default;
    [[nodiscard]] virtual DateTime LocalNow() const = 0;
    [[nodiscard]] virtual UtcDateTime UtcNow() const = 0;
};

class SystemWallClock final : public WallClock {
public:
    [[nodiscard]] DateTime LocalNow() const override;
    [[nodiscard]] UtcDateTime UtcNow() const override;
    static SystemWallClock& Shared();
};

// A wall clock that reads what it was set to, for tests.
class FixedWallClock final : public WallClock {
public:
    explicit FixedWallClock(UtcDateTime utc, TimeSpan localOffset = TimeSpan::zero())
        : utc_(utc), offset_(localOffset) {}
    [[nodiscard]] DateTime LocalNow() const override {
        return DateTime{utc_.time_since_epoch() + offset_};
    }
    [[nodiscard]] UtcDateTime UtcNow() const override { return utc_; }
    void Set(UtcDateTime utc) { utc_ = utc; }
    void Advance(TimeSpan span) { utc_ += span; }

private:
    UtcDateTime utc_;
    TimeSpan offset_;
};

}  // namespace engine
