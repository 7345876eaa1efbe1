/*
 * Counts open connections in total and per address block, and grants or refuses places from those
 * two counts. Each TryOpen that returns true needs exactly one Closed with the same peer, or the
 * counts drift. One mutex guards both counts; the limits and the proxy list are fixed after
 * construction and are read without it.
 */
#include "server/ConnectionLimits.h"

#include <algorithm>
#include <stdexcept>

namespace server {

namespace asio = boost::asio;

namespace {

std::array<unsigned char, 16> WholeAddress(const asio::ip::address& address) {
    if (address.is_v4()) return asio::ip::make_address_v6(asio::ip::v4_mapped, address.to_v4()).to_bytes();
    return address.to_v6().to_bytes();
}

}  // namespace

std::array<unsigned char, 16> AddressBlock(const asio::ip::address& address, int ipv6Prefix) {
    std::array<unsigned char, 16> bytes = WholeAddress(address);
    // Returns before the masking, since a 64-bit prefix would clear the IPv4 part and put all IPv4
    // clients in one block.
    if (address.is_v4() || address.to_v6().is_v4_mapped()) return bytes;
    for (int bit = std::clamp(ipv6Prefix, 0, 128); bit < 128; ++bit) {
        // Bits count from the top of each byte: with prefix 60, byte 7 loses its low four bits,
        // 0xAB becoming 0xA0.
        bytes[static_cast<std::size_t>(bit / 8)] &= static_cast<unsigned char>(~(0x80u >> (bit % 8)));
    }
    return bytes;
}

ConnectionLimits::ConnectionLimits(Options options)
    : max_(options.maxConnections),
      perAddress_(options.perAddress),
      reserve_(options.perAddress == 0 ? 0 : options.maxConnections / 10),
      ipv6Prefix_(options.ipv6Prefix) {
    for (const std::string& proxy : options.trustedProxies) {
        boost::system::error_code error;
        const asio::ip::address address = asio::ip::make_address(proxy, error);
        if (error) throw std::invalid_argument("a trusted proxy must be an IP address, not \"" + proxy + "\"");
        trusted_.push_back(WholeAddress(address));
    }
}

std::size_t ConnectionLimits::KeyHash::operator()(const Key& key) const noexcept {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
    return static_cast<std::size_t>(hash);
}

// Compares whole addresses, so a proxy's neighbours in its block still count.
bool ConnectionLimits::IsTrusted(const asio::ip::address& peer) const {
    return !trusted_.empty() && std::find(trusted_.begin(), trusted_.end(), WholeAddress(peer)) != trusted_.end();
}

bool ConnectionLimits::TryOpen(const asio::ip::address& peer) {
    const bool counted = perAddress_ != 0 && !IsTrusted(peer);
    std::lock_guard lock(mutex_);
    if (open_ >= max_) return false;
    if (counted) {
        const Key block = AddressBlock(peer, ipv6Prefix_);
        const auto it = byBlock_.find(block);
        const std::size_t held = it == byBlock_.end() ? 0 : it->second;
        if (held >= perAddress_) return false;
        // The reserve: past the rest, only a block holding none gets in.
        if (open_ >= max_ - reserve_ && held > 0) return false;
        // Comes after every refusal, so a refused peer leaves no entry behind.
        ++byBlock_[block];
    }
    ++open_;
    return true;
}

void ConnectionLimits::Closed(const asio::ip::address& peer) {
    const bool counted = perAddress_ != 0 && !IsTrusted(peer);
    std::lock_guard lock(mutex_);
    --open_;
    if (!counted) return;
    const auto it = byBlock_.find(AddressBlock(peer, ipv6Prefix_));
    // Dropping empty blocks keeps the map no larger than the number of open connections.
    if (it != byBlock_.end() && --it->second == 0) byBlock_.erase(it);
}

std::string ConnectionLimits::ClientAddress(const asio::ip::address& peer, std::string_view realIp) const {
    // A name from any other peer is ignored, and one that does not parse falls back to the peer.
    if (!realIp.empty() && IsTrusted(peer)) {
        boost::system::error_code error;
        const asio::ip::address named = asio::ip::make_address(std::string(realIp), error);
        if (!error) return named.to_string();
    }
    if (peer.is_v6() && peer.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, peer.to_v6()).to_string();
    }
    return peer.to_string();
}

}  // namespace server
