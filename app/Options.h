// The game's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::optional<double> seconds;  // headless: run this long, then quit
    std::optional<std::string>
        screenshot;  // window: write this PNG after `after` seconds, then quit
    double after = 1;
    std::optional<std::string> script;  // window: a file of scripted steps
    int width = 1280;                   // the window's size at start
    int height = 720;
    std::int64_t balance = 1'000'000;  // the chips the table opens with
};

// Throws std::invalid_argument with a message for the player.
[[nodiscard]] Options ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;
