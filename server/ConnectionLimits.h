// How many connections the server and one client address may hold, so that one address opening
// slow connections as fast as they are closed fills its own share of the server and leaves the
// rest to everyone else. IPv6 addresses count by the block one client holds whole (a /64 unless
// told otherwise), since such a client has all of its addresses. The last tenth of the server's
// connections is kept for addresses that hold none, so that a new player, the health check and
// the figures still get in while many addresses each hold their share. Addresses of trusted
// proxies (the nginx in front) hold no share: they hold slow clients themselves and speak for
// many players, each named in the X-Real-IP header they send. Taking or refusing a place is a
// hash lookup under one lock.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server {

// The bits of an IPv6 address that one client holds whole, by default.
inline constexpr int kIpv6ClientPrefix = 64;

// The block of addresses `address` counts in: an IPv4 address alone (in its IPv4-mapped form, so
// that both forms of one peer are one), an IPv6 one with all but its first `ipv6Prefix` bits cleared.
[[nodiscard]] std::array<unsigned char, 16> AddressBlock(const boost::asio::ip::address& address,
                                                         int ipv6Prefix = kIpv6ClientPrefix);

class ConnectionLimits {
public:
    struct Options {
        std::size_t maxConnections = 10'000;
        std::size_t perAddress = 0;  // 0: no share of its own, and no reserve
        std::vector<std::string> trustedProxies = {};
        int ipv6Prefix = kIpv6ClientPrefix;
    };
    // Throws std::invalid_argument for a proxy that is no IP address.
    explicit ConnectionLimits(Options options);

    // Takes a place for a connection from `peer`; false when the server or the peer's block
    // holds all it may.
    [[nodiscard]] bool TryOpen(const boost::asio::ip::address& peer);
    // Gives back the place TryOpen took.
    void Closed(const boost::asio::ip::address& peer);
    [[nodiscard]] bool IsTrusted(const boost::asio::ip::address& peer) const;
    // Whom a request on a connection from `peer` comes from: the address a trusted proxy names
    // in `realIp`, else the peer itself.
    [[nodiscard]] std::string ClientAddress(const boost::asio::ip::address& peer, std::string_view realIp) const;

private:
    using Key = std::array<unsigned char, 16>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    const std::size_t max_;
    const std::size_t perAddress_;
    const std::size_t reserve_;  // of max_, for addresses that hold none
    const int ipv6Prefix_;
    std::vector<Key> trusted_;  // whole addresses
    std::mutex mutex_;
    std::size_t open_ = 0;
    std::unordered_map<Key, std::size_t, KeyHash> byBlock_;
};

}  // namespace server
