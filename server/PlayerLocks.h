// One lock per player, made while someone holds it and dropped after: requests of one player
// are applied one at a time while different players go ahead side by side.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class PlayerLocks {
public:
    class Guard {
    public:
        Guard(PlayerLocks& locks, std::string userId);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        PlayerLocks& locks_;
        std::string userId_;
    };

    [[nodiscard]] Guard Lock(const std::string& userId) { return Guard(*this, userId); }

private:
    struct Entry {
        bool held = false;
        int waiting = 0;
    };
    std::mutex mutex_;
    std::condition_variable released_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace server
