// Dates and times of day in the server's answers, read the same whatever the device's culture.
// Accepted, and nothing else:
//   yyyy-M-d H:mm:ss                     the form the game server writes, as yyyy-MM-dd HH:mm:ss
//   yyyy-M-dTH:mm:ss[.fffffff][Z]        up to seven fraction digits, kept to the microsecond
//   M/d/yyyy H:mm:ss
// where month, day and hour have one or two digits, minutes and seconds two, with a 24-hour
// time of day and a date that exists. The value is taken as written, without a time zone: the
// game only compares these dates with each other.
#pragma once

#include <optional>
#include <string_view>

#include "engine/Clock.h"

namespace protocol {

[[nodiscard]] std::optional<engine::DateTime> ReadDateTime(std::string_view text);

}  // namespace protocol
