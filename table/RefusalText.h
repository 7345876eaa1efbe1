// What the player reads when the game server refuses a request: the client's own words, in
// the player's language, for the errCodes it knows; the server's text for any other (or for
// the generic 100, which says nothing by itself).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lang/Text.h"

namespace table {

[[nodiscard]] lang::Text RefusalText(std::int64_t errCode, const std::optional<std::string>& serverText);

}  // namespace table
