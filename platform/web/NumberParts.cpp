/*
 * Turns the listed group sizes into a grouping string that holds each size as a byte value, not as
 * a digit character. "3,3,3,3" becomes the single byte 3, and "3,2,2,2,2" becomes the bytes 3 and
 * 2.
 */
#include "platform/web/NumberParts.h"

namespace platform::web {

Culture CultureFromParts(const std::string& group, const std::string& sizes, const std::string& decimal) {
    if (decimal.empty()) return Culture::Invariant();
    std::string grouping;
    std::size_t at = 0;
    while (at < sizes.size()) {
        std::size_t comma = sizes.find(',', at);
        const std::string size = sizes.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // An empty entry, as in ",3", fails here as well.
        if (size.size() != 1 || size[0] < '1' || size[0] > '9') return Culture::Invariant();
        const int digits = size[0] - '0';
        // A size the last one repeats adds nothing: POSIX repeats the last.
        if (grouping.empty() || grouping.back() != static_cast<char>(digits)) grouping += static_cast<char>(digits);
        at = comma == std::string::npos ? sizes.size() : comma + 1;
    }
    // Without a separator the sizes mean nothing, so the grouping is cleared.
    return Culture(group, group.empty() ? "" : grouping, decimal);
}

}  // namespace platform::web
