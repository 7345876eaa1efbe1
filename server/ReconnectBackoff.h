// When a lost database may be tried again. While the last attempt to connect succeeded, any
// connection may open again at once; after a failure, one attempt at a time, the first after
// `first`, each further one after twice the wait of the one before, up to `last`. So an outage
// costs the requests in it a quick refusal each, not a connect timeout each, and the database
// coming back is noticed within `last`. Not thread-safe: its owner locks it.
#pragma once

#include <algorithm>
#include <chrono>

namespace server {

class ReconnectBackoff {
public:
    using Clock = std::chrono::steady_clock;

    ReconnectBackoff(std::chrono::milliseconds first, std::chrono::milliseconds last) : first_(first), last_(last) {}

    // Whether an attempt may start at `now`; one that does ends in Succeeded or Failed.
    [[nodiscard]] bool TryStart(Clock::time_point now) {
        if (!failing_) return true;
        if (probing_ || now < retryAt_) return false;
        probing_ = true;
        return true;
    }
    void Succeeded() {
        failing_ = probing_ = false;
        wait_ = std::chrono::milliseconds(0);
    }
    void Failed(Clock::time_point now) {
        // Only the one attempt made after a wait lengthens the next.
        if (!failing_) {
            wait_ = first_;
        } else if (probing_) {
            wait_ = std::min(wait_ * 2, last_);
        }
        failing_ = true;
        probing_ = false;
        retryAt_ = now + wait_;
    }

    // Whether the last attempt failed.
    [[nodiscard]] bool failing() const { return failing_; }

private:
    std::chrono::milliseconds first_, last_;
    std::chrono::milliseconds wait_{0};
    Clock::time_point retryAt_{};
    bool failing_ = false;
    bool probing_ = false;  // the one attempt allowed while failing is under way
};

}  // namespace server
