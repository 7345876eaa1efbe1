#include "server/PlayerLocks.h"

namespace server {

PlayerLocks::Guard::Guard(PlayerLocks& locks, std::string userId) : locks_(locks), userId_(std::move(userId)) {
    std::unique_lock lock(locks_.mutex_);
    Entry& entry = locks_.entries_[userId_];
    ++entry.waiting;
    locks_.released_.wait(lock, [&] { return !entry.held; });
    --entry.waiting;
    entry.held = true;
}

PlayerLocks::Guard::~Guard() {
    {
        std::lock_guard lock(locks_.mutex_);
        auto it = locks_.entries_.find(userId_);
        it->second.held = false;
        if (it->second.waiting == 0) {
            locks_.entries_.erase(it);
            return;
        }
    }
    locks_.released_.notify_all();
}

}  // namespace server
