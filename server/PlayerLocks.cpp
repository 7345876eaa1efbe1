/*
 * Makes a guard wait until no other guard holds its player, and drops the player's entry with the
 * last one.
 */
#include "server/PlayerLocks.h"

#include <functional>

namespace server {

PlayerLocks::Guard::Guard(PlayerLocks& locks, std::string userId)
    : bucket_(locks.buckets_[std::hash<std::string>{}(userId) % locks.buckets_.size()]), userId_(std::move(userId)) {
    std::unique_lock lock(bucket_.mutex);
    Entry& entry = bucket_.entries[userId_];
    // Counted before waiting, so that a releasing guard does not erase the entry referred to here.
    ++entry.waiting;
    bucket_.released.wait(lock, [&] { return !entry.held; });
    --entry.waiting;
    entry.held = true;
}

PlayerLocks::Guard::~Guard() {
    {
        std::lock_guard lock(bucket_.mutex);
        auto it = bucket_.entries.find(userId_);
        it->second.held = false;
        if (it->second.waiting == 0) {
            bucket_.entries.erase(it);
            return;
        }
    }
    // Waiters for different players share this condition variable, so waking just one could miss
    // the right one.
    bucket_.released.notify_all();
}

}  // namespace server
