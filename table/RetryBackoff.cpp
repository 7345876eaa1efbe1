#include "table/RetryBackoff.h"

#include <cstdint>

#include "platform/Culture.h"

namespace table {

std::string RetryBackoff::StatusText(double seconds) {
    return "Cannot reach the game server. Trying again in " +
           platform::Culture::FormatPlain(static_cast<std::int64_t>(seconds)) + " s.";
}

}  // namespace table
