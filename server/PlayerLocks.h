// One lock per player, made while someone holds it and dropped after: requests of one player
// are applied one at a time while different players go ahead side by side. Players are spread
// over buckets so that locking one player seldom waits on another's bookkeeping.
#pragma once

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class PlayerLocks {
    struct Bucket;

public:
    class Guard {
    public:
        Guard(PlayerLocks& locks, std::string userId);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        Bucket& bucket_;
        std::string userId_;
    };

    [[nodiscard]] Guard Lock(const std::string& userId) { return Guard(*this, userId); }

private:
    struct Entry {
        bool held = false;
        int waiting = 0;
    };
    struct Bucket {
        std::mutex mutex;
        std::condition_variable released;
        std::unordered_map<std::string, Entry> entries;
    };
    std::array<Bucket, 64> buckets_;
};

}  // namespace server
