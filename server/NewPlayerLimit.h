// How many new players one client address may make: each address has a bucket that holds a
// minute's worth and fills again at that rate, so a player's first login always passes while
// one client making accounts by the thousand is held to the rate. The request handler holds the
// proofs that fail (wrong secrets, forged sessions) to a rate with a bucket of its own. IPv6
// addresses count by the block one client holds whole (server/ConnectionLimits.h). Safe to
// call from many threads at once.
#pragma once

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

class NewPlayerLimit {
public:
    // `perMinute` 0: no limit.
    explicit NewPlayerLimit(std::int64_t perMinute, int ipv6Prefix = 64) : perMinute_(perMinute), ipv6Prefix_(ipv6Prefix) {}

    // Takes a new player from `address`'s bucket at `now` (seconds) and gives 0; or, when it
    // is empty, takes nothing and gives the seconds until it holds one again. An empty address
    // (no client to name) is not limited.
    [[nodiscard]] std::int64_t Take(std::string_view address, std::int64_t now);
    // The seconds until `address`'s bucket holds one again; 0 when it does. Takes nothing.
    [[nodiscard]] std::int64_t Wait(std::string_view address, std::int64_t now);
    // Whether a refusal of `address` at `now` is the first in a minute: true once a minute at most.
    [[nodiscard]] bool FirstRefusalThisMinute(std::string_view address, std::int64_t now);

private:
    // A player costs kCost; a bucket gains perMinute_ a second and holds perMinute_ players.
    static constexpr std::int64_t kCost = 60;
    // Past this many addresses, the buckets that are full again are dropped.
    static constexpr std::size_t kMostAddresses = 100'000;

    struct Bucket {
        std::int64_t level = 0;
        std::int64_t at = 0;  // when `level` was worked out
        std::int64_t refusedAt = kNever;  // when a refusal was last told of
    };
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min() / 2;

    // `address`'s bucket filled up to `now`; the lock held.
    Bucket& Filled(std::string_view address, std::int64_t now);
    // 0 when `bucket` holds one, else the seconds until it does.
    [[nodiscard]] std::int64_t Until(const Bucket& bucket) const;

    [[nodiscard]] std::string KeyOf(std::string_view address) const;

    const std::int64_t perMinute_;
    const int ipv6Prefix_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace server
