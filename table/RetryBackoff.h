// How long the table waits before it tries the game server again: 1 second, doubling up
// to 30 while the server cannot be reached, and 1 again once it answers.
#pragma once

#include <algorithm>
#include <string>

#include "lang/Text.h"

namespace table {

class RetryBackoff {
public:
    // The wait before the next attempt; the one after it is longer.
    [[nodiscard]] double Next() {
        const double seconds = delay_;
        delay_ = std::min(delay_ * 2, kLongest);
        return seconds;
    }
    void Reset() { delay_ = 1; }
    // What the player reads while the table waits.
    [[nodiscard]] static lang::Text Status(double seconds);
    // What the loading panel says while the server's certificate is not trusted.
    [[nodiscard]] static lang::Text Untrusted(double seconds);
    // The same when the server answered but refused, with why.
    [[nodiscard]] static lang::Text Refused(lang::Text why, double seconds);
    // Each in the current language.
    [[nodiscard]] static std::string StatusText(double seconds) { return Status(seconds).str(); }
    [[nodiscard]] static std::string UntrustedText(double seconds) { return Untrusted(seconds).str(); }
    [[nodiscard]] static std::string RefusedText(const std::string& why, double seconds) {
        return Refused(why, seconds).str();
    }

    static constexpr double kLongest = 30;

private:
    double delay_ = 1;
};

}  // namespace table
