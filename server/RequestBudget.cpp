#include "server/RequestBudget.h"

#include <malloc.h>

namespace server {

bool RequestBudget::Take(std::size_t bytes) {
    std::size_t held = held_.load(std::memory_order_relaxed);
    std::size_t next = 0;
    do {
        next = held + bytes;
        if (bytes_ != 0 && next > bytes_) {
            refusals_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    } while (!held_.compare_exchange_weak(held, next, std::memory_order_relaxed));
    std::size_t peak = peak_.load(std::memory_order_relaxed);
    while (next > peak && !peak_.compare_exchange_weak(peak, next, std::memory_order_relaxed)) {
    }
    return true;
}

void RequestBudget::Give(std::size_t bytes) {
    const std::size_t left = held_.fetch_sub(bytes, std::memory_order_relaxed) - bytes;
    // The buffers of a burst go back to malloc's arenas, which keep them; once the burst is
    // mostly over, the free pages go back to the system. One caller does it per burst.
    const std::size_t peak = peak_.load(std::memory_order_relaxed);
    if (peak >= kTrimPeak && left <= peak / 8) {
        std::size_t expected = peak;
        if (peak_.compare_exchange_strong(expected, left, std::memory_order_relaxed)) malloc_trim(0);
    }
}

}  // namespace server
