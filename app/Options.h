// The game's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/CommandLineFlag.h"

struct Stake {
    std::int32_t betType = 0;
    std::int64_t amount = 0;
};

// --verify: a round's dice from a revealed server seed, a client seed and a nonce.
struct VerifyRound {
    std::string serverSeed;  // the bytes
    std::string clientSeed;
    std::int64_t nonce = 0;
    // A live table's roll: the head of its seed chain (the bytes), which the seed must follow from.
    std::optional<std::string> chainHead;
};

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool quiet = false;    // warnings and errors alone in the log
    bool verbose = false;  // every request and answer in the log too
    std::optional<double> seconds;  // headless: run this long, then quit
    std::optional<int> rounds;      // headless: play this many rounds, then quit
    std::optional<int> lostRounds;  // headless: give up after this many lost answers in a row
    std::optional<double> giveUpSeconds;  // headless: for the table to open, or a round to end
    std::vector<Stake> bets;        // headless: the chips of every round
    bool json = false;              // headless: one JSON line a round
    std::optional<std::string> report;  // headless: an HTML report of the rounds, written at the end
    std::optional<std::string> screenshot;  // window: write this PNG after `after` seconds, then quit
    double after = 1;
    std::optional<std::string> script;  // window: a file of scripted steps
    int width = 1280;                   // the window's size at start
    int height = 720;
    std::string renderer;               // window: an SDL render driver; empty: chosen for the machine
    std::optional<std::string> serverUrl;
    std::optional<std::string> liveTable;  // play at the game server's shared table of this name
    std::string caFile;        // authorities to check an https:// server against
    // Where the code of the player to play on this device comes from: "-" standard input,
    // else a file.
    std::optional<std::string> recoveryFrom;
    std::vector<std::string> serverArgs;  // for the embedded server
    double answerTimeoutSeconds = 15;
    std::optional<std::string> storeUrl;
    std::optional<VerifyRound> verify;
    std::optional<std::string> language;  // --lang: over the settings and the locale
    bool quick = false;  // window: quick rounds this run, whatever the settings say
};

// Throws std::invalid_argument with a message for the player.
[[nodiscard]] Options ParseOptions(const std::vector<std::string>& args);
// "big=1000,single_3=10000": bet names and amounts; throws std::invalid_argument.
[[nodiscard]] std::vector<Stake> ParseBets(const std::string& text);

struct OptionsReading;
using OptionFlag = server::CommandLineFlag<OptionsReading>;

// The game's own flags, in the order of the help; those of its embedded server are the
// server's table's.
[[nodiscard]] std::span<const OptionFlag> OptionFlagTable();

extern const char* const kUsage;
