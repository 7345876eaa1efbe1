/*
 * Keeps each engine timer's id in pending_ from scheduling until its work starts or CancelAll
 * cancels it.
 */
#include "engine/TimerGroup.h"

#include <memory>

#include "engine/Engine.h"

namespace engine {

void TimerGroup::After(double realSeconds, std::function<void()> work) {
    // Shared because the callback is built before its id is known.
    auto id = std::make_shared<std::uint64_t>(0);
    *id = engine_.AfterRealTime(realSeconds, [this, id, work = std::move(work)] {
        std::erase(pending_, *id);
        work();
    });
    pending_.push_back(*id);
}

void TimerGroup::CancelAll() {
    for (std::uint64_t id : pending_) engine_.CancelTimer(id);
    pending_.clear();
}

}  // namespace engine
