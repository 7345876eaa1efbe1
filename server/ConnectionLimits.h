// How many connections one client address may hold, so that one address opening slow
// connections as fast as they are closed fills its own share of the server and leaves the
// rest to everyone else. Addresses of trusted proxies (the nginx in front) are exempt: they
// hold slow clients themselves and speak for many players, each named in the X-Real-IP header
// they send. Taking or refusing a place is a hash lookup under one lock.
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

class ConnectionLimits {
public:
    // `perAddress` 0: no cap of its own. Throws std::invalid_argument for a proxy that is no
    // IP address.
    ConnectionLimits(std::size_t perAddress, const std::vector<std::string>& trustedProxies);

    // Takes a place for a connection from `peer`; false when it holds its share.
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
    static Key KeyOf(const boost::asio::ip::address& address);

    const std::size_t perAddress_;
    std::vector<Key> trusted_;
    std::mutex mutex_;
    std::unordered_map<Key, std::size_t, KeyHash> open_;
};

}  // namespace server
