// Which request bodies the server reads: one sent whole with Content-Length, or in chunks
// ("Transfer-Encoding: chunked" and nothing else). Any other coding would leave the body
// unread and have it taken for the next request on the connection, so it is refused.
#pragma once

#include <cstddef>
#include <string_view>

namespace server {

// `value`: the Transfer-Encoding header's, `fields`: how many such headers came.
[[nodiscard]] inline bool IsReadableTransferCoding(std::string_view value, std::size_t fields) {
    if (fields == 0) return true;
    if (fields > 1) return false;
    const std::size_t first = value.find_first_not_of(" \t");
    const std::size_t last = value.find_last_not_of(" \t");
    if (first == std::string_view::npos) return false;
    value = value.substr(first, last - first + 1);
    constexpr std::string_view kChunked = "chunked";
    if (value.size() != kChunked.size()) return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i] >= 'A' && value[i] <= 'Z' ? static_cast<char>(value[i] - 'A' + 'a') : value[i];
        if (c != kChunked[i]) return false;
    }
    return true;
}

}  // namespace server
