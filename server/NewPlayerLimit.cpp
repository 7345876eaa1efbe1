#include "server/NewPlayerLimit.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <iterator>

#include "server/ConnectionLimits.h"

namespace server {

std::string NewPlayerLimit::KeyOf(std::string_view address) const {
    boost::system::error_code error;
    const auto parsed = boost::asio::ip::make_address(std::string(address), error);
    if (error) return std::string(address);
    const auto block = AddressBlock(parsed, ipv6Prefix_);
    return std::string(block.begin(), block.end());
}

std::int64_t NewPlayerLimit::Take(std::string_view address, std::int64_t now) {
    if (perMinute_ == 0 || address.empty()) return 0;
    const std::int64_t full = perMinute_ * kCost;
    const auto fill = [&](Bucket& bucket) {
        // A clock that went back adds nothing, and fills on from where it is now, so it holds
        // no one back until it has caught up again.
        if (now > bucket.at) bucket.level = std::min(full, bucket.level + (now - bucket.at) * perMinute_);
        bucket.at = now;
    };
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= kMostAddresses) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            fill(it->second);
            it = it->second.level == full ? buckets_.erase(it) : std::next(it);
        }
    }
    const auto [it, made] = buckets_.try_emplace(KeyOf(address), Bucket{full, now});
    Bucket& bucket = it->second;
    if (!made) fill(bucket);
    if (bucket.level >= kCost) {
        bucket.level -= kCost;
        return 0;
    }
    return (kCost - bucket.level + perMinute_ - 1) / perMinute_;
}

}  // namespace server
