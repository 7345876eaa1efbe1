// The server's one clock. Every date it writes comes from here, so tests can move time by
// handing in a clock of their own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace server {

class ServerClock {
public:
    virtual ~ServerClock() = default;
    // Seconds since 1970-01-01 00:00:00 UTC, as the system's clock says: the dates it writes.
    [[nodiscard]] virtual std::int64_t Now() const = 0;
    // Seconds on a clock that reads as Now() did when the server started and from then on moves
    // only with real time: what time limits are checked against, so that a clock set forward or
    // back meanwhile neither ends them early nor stretches them.
    [[nodiscard]] virtual std::int64_t Steady() const = 0;
};

class SystemServerClock final : public ServerClock {
public:
    SystemServerClock();
    [[nodiscard]] std::int64_t Now() const override;
    [[nodiscard]] std::int64_t Steady() const override;

private:
    std::int64_t startedAt_;
    std::chrono::steady_clock::time_point started_;
};

class ManualServerClock final : public ServerClock {
public:
    explicit ManualServerClock(std::int64_t start) : now_(start), steady_(start) {}
    [[nodiscard]] std::int64_t Now() const override { return now_.load(); }
    [[nodiscard]] std::int64_t Steady() const override { return steady_.load(); }
    // The clock set to another time, as an operator or a time service may: real time stands.
    void Set(std::int64_t seconds) { now_.store(seconds); }
    // Real time passing.
    void Advance(std::int64_t seconds) {
        now_.fetch_add(seconds);
        steady_.fetch_add(seconds);
    }

private:
    std::atomic<std::int64_t> now_;
    std::atomic<std::int64_t> steady_;
};

// "yyyy-MM-dd HH:mm:ss" in UTC, the one form the server writes dates in.
std::string FormatUtc(std::int64_t seconds);

}  // namespace server
