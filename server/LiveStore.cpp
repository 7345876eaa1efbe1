/*
 * Turns a round's stakes into a compact byte string and back, so that decoding an encoded list
 * gives the same list, zeros included.
 */
#include "server/LiveStore.h"

namespace server {

std::string EncodeStakes(const BetList& stakes) {
    std::string bytes;
    for (std::size_t type = 0; type < stakes.size(); ++type) {
        if (stakes[type] == 0) continue;
        // 300 on type 2 becomes 02, six bytes of 00, then 01 2c.
        bytes += static_cast<char>(type);
        const auto amount = static_cast<std::uint64_t>(stakes[type]);
        for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((amount >> shift) & 0xff);
    }
    return bytes;
}

BetList DecodeStakes(std::string_view bytes) {
    BetList stakes{};
    // A tail shorter than nine bytes is left unread, and a type out of range is passed over.
    for (std::size_t at = 0; at + 9 <= bytes.size(); at += 9) {
        const auto type = static_cast<unsigned char>(bytes[at]);
        std::uint64_t amount = 0;
        for (std::size_t i = 1; i <= 8; ++i) amount = (amount << 8) | static_cast<unsigned char>(bytes[at + i]);
        if (type < stakes.size()) stakes[type] = static_cast<std::int64_t>(amount);
    }
    return stakes;
}

}  // namespace server
