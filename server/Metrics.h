// The server's counters, written as Prometheus text for /metrics. Counting is a relaxed
// atomic add, cheap enough for every request.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/WireNames.h"

namespace server {

// What the HTTP server counts of its connections, read when the figures are asked for.
struct ConnectionFigures {
    std::size_t open = 0;
    std::uint64_t refused = 0;  // closed as they came
    std::size_t bufferedBytes = 0;
    std::uint64_t bufferRefusals = 0;
};

class ServerMetrics {
public:
    void CountRound() { rounds_.fetch_add(1, std::memory_order_relaxed); }
    // One of wire::payment::kinds.
    void CountPayment(std::string_view type);
    void CountRefusal(int errCode);
    void CountDatabaseError() { databaseErrors_.fetch_add(1, std::memory_order_relaxed); }
    void CountSessionOfAnotherKey() { sessionsOfAnotherKey_.fetch_add(1, std::memory_order_relaxed); }
    // From a request's first byte to its answer sent.
    void ObserveRequest(std::chrono::nanoseconds took);

    // `storageErrors`: failures the storage met on its own, besides those of requests.
    [[nodiscard]] std::string Text(const ConnectionFigures& connections, std::uint64_t storageErrors) const;

private:
    using Counter = std::atomic<std::uint64_t>;
    static constexpr auto kPayments = wire::payment::kinds;
    static constexpr std::array<int, 6> kErrCodes{100, 101, 102, 103, 104, 202};
    // Upper bounds of the latency buckets, in microseconds.
    static constexpr std::array<std::int64_t, 12> kBuckets{100,    250,    500,     1'000,   2'500,     5'000,
                                                           10'000, 25'000, 100'000, 500'000, 2'000'000, 10'000'000};

    Counter rounds_{0};
    std::array<Counter, kPayments.size()> payments_{};
    std::array<Counter, kErrCodes.size()> refusals_{};
    Counter databaseErrors_{0};
    Counter sessionsOfAnotherKey_{0};
    std::array<Counter, kBuckets.size() + 1> requests_{};  // the last past every bound
    Counter requestNanos_{0};
};

}  // namespace server
