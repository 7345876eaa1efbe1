#include "table/RetryBackoff.h"

#include <cstdint>

#include "platform/Culture.h"

namespace table {

namespace {

lang::Text TryingAgain(double seconds) {
    return lang::Tr("Trying again in {seconds} s.")
        .With("seconds", platform::Culture::FormatPlain(static_cast<std::int64_t>(seconds)));
}

}  // namespace

lang::Text RetryBackoff::Status(double seconds) {
    return lang::Tr("Cannot reach the game server.") + " " + TryingAgain(seconds);
}

lang::Text RetryBackoff::Untrusted(double seconds) {
    return lang::Tr("The game server's certificate is not trusted.") + " " + TryingAgain(seconds);
}

lang::Text RetryBackoff::Refused(lang::Text why, double seconds) {
    return lang::Tr("The game server refused: {why}.").With("why", std::move(why)) + " " + TryingAgain(seconds);
}

}  // namespace table
