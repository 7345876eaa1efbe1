// Real-time timers owned by one object: whatever is still pending when the group goes is
// cancelled, so no timer runs on behalf of an object that is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

class Engine;

class TimerGroup {
public:
    explicit TimerGroup(Engine& engine) : engine_(engine) {}
    ~TimerGroup() { CancelAll(); }
    TimerGroup(const TimerGroup&) = delete;
    TimerGroup& operator=(const TimerGroup&) = delete;

    void After(double realSeconds, std::function<void()> work);
    void CancelAll();
    [[nodiscard]] std::size_t pending() const { return pending_.size(); }

private:
    Engine& engine_;
    std::vector<std::uint64_t> pending_;
};

}  // namespace engine
