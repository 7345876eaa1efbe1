// The text form of the requests the game sends: compact JSON in pure ASCII. Strings escape
// '"' and '\\', write \b \f \n \r \t for those controls, and every other character below 32
// or above 126 as \u with four upper-case hex digits of its UTF-16 code unit; '/' stays as
// it is. Bytes that are not UTF-8 are written as U+FFFD, one for each bad byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

void AppendJsonString(std::string& out, std::string_view text);
// An absent string is written as null.
void AppendJsonStringOrNull(std::string& out, const std::optional<std::string>& text);
void AppendJsonInteger(std::string& out, std::int64_t value);
// An absent list is written as null.
void AppendJsonIntegerList(std::string& out, const std::vector<std::int64_t>* list);

}  // namespace protocol
