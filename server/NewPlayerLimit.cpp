/*
 * Limits new players per address with a bucket that refills over time. Take, Wait and
 * FirstRefusalThisMinute lock mutex_ and get the address's bucket from Filled, which brings it up
 * to now; Until turns its level into a wait. Levels are whole numbers: a step of the clock adds
 * perMinute_ and a new player costs kCost.
 */
#include "server/NewPlayerLimit.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <iterator>

#include "server/ConnectionLimits.h"

namespace server {

std::string NewPlayerLimit::KeyOf(std::string_view address) const {
    boost::system::error_code error;
    const auto parsed = boost::asio::ip::make_address(std::string(address), error);
    // Text that is no IP address is its own key, so it is still limited.
    if (error) return std::string(address);
    const auto block = AddressBlock(parsed, ipv6Prefix_);
    return std::string(block.begin(), block.end());
}

// Call with mutex_ held, and use the reference only while it is.
NewPlayerLimit::Bucket& NewPlayerLimit::Filled(std::string_view address, std::int64_t now) {
    const std::int64_t full = perMinute_ * kCost;
    const auto fill = [&](Bucket& bucket) {
        // A clock that went back adds nothing, and fills on from where it is now, so it holds
        // no one back until it has caught up again.
        if (now > bucket.at) bucket.level = std::min(full, bucket.level + (now - bucket.at) * perMinute_);
        bucket.at = now;
    };
    if (buckets_.size() >= kMostAddresses) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            fill(it->second);
            // A full bucket allows what a new one would, so it can go. The sweep runs before the
            // lookup, so it cannot erase the bucket returned.
            it = it->second.level == full ? buckets_.erase(it) : std::next(it);
        }
    }
    const auto [it, made] = buckets_.try_emplace(KeyOf(address), Bucket{full, now});
    if (!made) fill(it->second);
    return it->second;
}

std::int64_t NewPlayerLimit::Until(const Bucket& bucket) const {
    // Rounds up, so the wait is never too short: 50 missing at 20 a step gives 3, not 2.
    // perMinute_ must not be 0 here, which Take and Wait see to.
    return bucket.level >= kCost ? 0 : (kCost - bucket.level + perMinute_ - 1) / perMinute_;
}

std::int64_t NewPlayerLimit::Take(std::string_view address, std::int64_t now) {
    if (perMinute_ == 0 || address.empty()) return 0;
    std::lock_guard lock(mutex_);
    Bucket& bucket = Filled(address, now);
    const std::int64_t wait = Until(bucket);
    // Only a granted request pays, so repeated refusals do not lengthen the wait.
    if (wait == 0) bucket.level -= kCost;
    return wait;
}

std::int64_t NewPlayerLimit::Wait(std::string_view address, std::int64_t now) {
    if (perMinute_ == 0 || address.empty()) return 0;
    std::lock_guard lock(mutex_);
    return Until(Filled(address, now));
}

bool NewPlayerLimit::FirstRefusalThisMinute(std::string_view address, std::int64_t now) {
    std::lock_guard lock(mutex_);
    Bucket& bucket = Filled(address, now);
    // After a refusal at 100, calls up to 159 give false and 160 gives true. A clock set back
    // before 100 also gives true.
    if (now - bucket.refusedAt < 60 && now >= bucket.refusedAt) return false;
    bucket.refusedAt = now;
    return true;
}

}  // namespace server
