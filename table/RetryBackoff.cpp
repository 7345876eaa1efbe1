#include "table/RetryBackoff.h"

#include <cstdint>

#include "platform/Culture.h"

namespace table {

namespace {

std::string TryingAgain(double seconds) {
    return "Trying again in " + platform::Culture::FormatPlain(static_cast<std::int64_t>(seconds)) + " s.";
}

}  // namespace

std::string RetryBackoff::StatusText(double seconds) { return "Cannot reach the game server. " + TryingAgain(seconds); }

std::string RetryBackoff::UntrustedText(double seconds) {
    return "The game server's certificate is not trusted. " + TryingAgain(seconds);
}

std::string RetryBackoff::RefusedText(const std::string& why, double seconds) {
    return "The game server refused: " + why + ". " + TryingAgain(seconds);
}

}  // namespace table
