/*
 * Counts open connections per address and refuses those over the cap. Each TryOpen that returned
 * true needs one Closed with the same peer; calling it after a refusal would free a place another
 * connection holds. The trusted list is filled in the constructor and only read afterwards, so it
 * needs no lock, while the counts are touched only under the mutex.
 */
#include "server/ConnectionLimits.h"

#include <algorithm>
#include <stdexcept>

namespace server {

namespace asio = boost::asio;

ConnectionLimits::ConnectionLimits(std::size_t perAddress, const std::vector<std::string>& trustedProxies)
    : perAddress_(perAddress) {
    for (const std::string& proxy : trustedProxies) {
        boost::system::error_code error;
        // The overload with an error code does not throw, so the exception below can name the
        // faulty entry.
        const asio::ip::address address = asio::ip::make_address(proxy, error);
        if (error) throw std::invalid_argument("a trusted proxy must be an IP address, not \"" + proxy + "\"");
        trusted_.push_back(KeyOf(address));
    }
}

// IPv4 peers of a dual-stack socket come as mapped IPv6 addresses: one key for both forms.
ConnectionLimits::Key ConnectionLimits::KeyOf(const asio::ip::address& address) {
    if (address.is_v4()) return asio::ip::make_address_v6(asio::ip::v4_mapped, address.to_v4()).to_bytes();
    return address.to_v6().to_bytes();
}

std::size_t ConnectionLimits::KeyHash::operator()(const Key& key) const noexcept {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
    return static_cast<std::size_t>(hash);
}

bool ConnectionLimits::IsTrusted(const asio::ip::address& peer) const {
    return !trusted_.empty() && std::find(trusted_.begin(), trusted_.end(), KeyOf(peer)) != trusted_.end();
}

bool ConnectionLimits::TryOpen(const asio::ip::address& peer) {
    if (perAddress_ == 0 || IsTrusted(peer)) return true;
    std::lock_guard lock(mutex_);
    // A new address starts at 0, and as the cap is at least 1 here, a refusal leaves no zero entry
    // behind.
    std::size_t& open = open_[KeyOf(peer)];
    if (open >= perAddress_) return false;
    ++open;
    return true;
}

void ConnectionLimits::Closed(const asio::ip::address& peer) {
    if (perAddress_ == 0 || IsTrusted(peer)) return;
    std::lock_guard lock(mutex_);
    const auto it = open_.find(KeyOf(peer));
    if (it == open_.end()) return;
    // Dropping an address at zero keeps the map no larger than the set of addresses with open
    // connections.
    if (--it->second == 0) open_.erase(it);
}

std::string ConnectionLimits::ClientAddress(const asio::ip::address& peer, std::string_view realIp) const {
    if (!realIp.empty() && IsTrusted(peer)) {
        boost::system::error_code error;
        const asio::ip::address named = asio::ip::make_address(std::string(realIp), error);
        // A header that does not parse as an address is ignored, and the peer's own address is
        // used.
        if (!error) return named.to_string();
    }
    // A mapped peer is written in its plain IPv4 form, so a client reads the same over either kind
    // of socket.
    if (peer.is_v6() && peer.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, peer.to_v6()).to_string();
    }
    return peer.to_string();
}

}  // namespace server
