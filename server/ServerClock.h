// The server's one clock. Every date it writes comes from here, so tests can move time by
// handing in a clock of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace server {

class ServerClock {
public:
    virtual ~ServerClock() = default;
    // Seconds since 1970-01-01 00:00:00 UTC.
    [[nodiscard]] virtual std::int64_t Now() const = 0;
};

class SystemServerClock final : public ServerClock {
public:
    [[nodiscard]] std::int64_t Now() const override;
};

class ManualServerClock final : public ServerClock {
public:
    explicit ManualServerClock(std::int64_t start) : now_(start) {}
    [[nodiscard]] std::int64_t Now() const override { return now_.load(); }
    void Set(std::int64_t seconds) { now_.store(seconds); }
    void Advance(std::int64_t seconds) { now_.fetch_add(seconds); }

private:
    std::atomic<std::int64_t> now_;
};

// "yyyy-MM-dd HH:mm:ss" in UTC, the one form the server writes dates in.
std::string FormatUtc(std::int64_t seconds);

}  // namespace server
