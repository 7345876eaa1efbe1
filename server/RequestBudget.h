// What the requests being read may hold in all. Each connection takes the bytes it reads of a
// request, header and body, from one server-wide budget and gives them back once the answer
// is sent or the connection closes; a read that would pass the budget is refused (the
// connection gets 503), so many large requests at once cannot take the machine's memory.
// When a burst is over, the memory its buffers took is handed back to the system.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace server {

class RequestBudget {
public:
    // `bytes` 0: no bound.
    explicit RequestBudget(std::size_t bytes) : bytes_(bytes) {}

    // Takes `bytes` from the budget; false, taking nothing, when that would pass it.
    [[nodiscard]] bool Take(std::size_t bytes);
    void Give(std::size_t bytes);

    [[nodiscard]] std::size_t held() const { return held_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t refusals() const { return refusals_.load(std::memory_order_relaxed); }

private:
    // Below this much held at the peak, there is not enough to be worth handing back.
    static constexpr std::size_t kTrimPeak = 16 << 20;

    const std::size_t bytes_;
    std::atomic<std::size_t> held_{0};
    std::atomic<std::size_t> peak_{0};  // the most held since memory was last handed back
    std::atomic<std::uint64_t> refusals_{0};
};

}  // namespace server
