#include "app/Options.h"

#include <charconv>
#include <stdexcept>

#include "board/GameTypeName.h"
#include "table/Constants.h"

const char* const kUsage = R"(Usage: sicbo [options]

Sic Bo at a table for one player. Starts its own game server unless --server is given.

Options:
  --server URL              play against the game server at URL
  --identity-key-file FILE  the key that server shares for signing the player's identity
  --answer-timeout S        seconds to wait for the server's answer (default 15)
  --store-url URL           the store page opened when the server wants a newer game
  --headless                no window
  --seconds S               headless: quit after S seconds
  --rounds N                headless: play N rounds with the --bet chips, then print a summary
  --bet LIST                headless: the chips of a round, e.g. big=1000,single_3=10000
  --json                    headless: one JSON line a round
  --version                 print the version
  --help                    show this text
The embedded server takes: --db PATH, --start-balance N, --min-client-version V,
  --record-views N, --ad-views N, --renewal-seconds N, --ad-reward N,
  --dice-seed N, --dice-script FILE (see sicbo-server --help).
)";

namespace {

double Seconds(const std::string& flag, const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        throw std::invalid_argument(flag + " wants a number of seconds, not \"" + text + "\"");
    }
    return value;
}

std::int64_t Count(const std::string& flag, const std::string& text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) {
        throw std::invalid_argument(flag + " wants a whole number above 0, not \"" + text + "\"");
    }
    return value;
}

bool IsServerFlag(const std::string& flag) {
    for (const char* known : {"--db", "--start-balance", "--min-client-version", "--record-views", "--ad-views",
                              "--renewal-seconds", "--ad-reward", "--dice-seed", "--dice-script", "--threads"}) {
        if (flag == known) return true;
    }
    return false;
}

}  // namespace

std::vector<Stake> ParseBets(const std::string& text) {
    std::vector<Stake> stakes;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::size_t equals = item.find('=');
        if (equals == std::string::npos) throw std::invalid_argument("--bet: \"" + item + "\" is not NAME=AMOUNT");
        std::string name = item.substr(0, equals);
        std::int32_t type = -1;
        for (std::int32_t candidate = 0; candidate < Constants::Max; ++candidate) {
            if (GameTypeName(candidate) == name) type = candidate;
        }
        if (type < 0) throw std::invalid_argument("--bet: no bet named \"" + name + "\"");
        std::int64_t amount = Count("--bet " + name, item.substr(equals + 1));
        if (amount % 1000 != 0) throw std::invalid_argument("--bet " + name + ": chips come in thousands");
        stakes.push_back({type, amount});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return stakes;
}

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(flag + " needs a value");
            return args[++i];
        };
        if (flag == "--help" || flag == "-h") {
            options.help = true;
        } else if (flag == "--version") {
            options.version = true;
        } else if (flag == "--headless") {
            options.headless = true;
        } else if (flag == "--json") {
            options.json = true;
        } else if (flag == "--seconds") {
            options.seconds = Seconds(flag, value());
        } else if (flag == "--rounds") {
            options.rounds = static_cast<int>(Count(flag, value()));
        } else if (flag == "--bet") {
            options.bets = ParseBets(value());
        } else if (flag == "--server") {
            options.serverUrl = value();
        } else if (flag == "--identity-key-file") {
            options.identityKeyFile = value();
        } else if (flag == "--answer-timeout") {
            options.answerTimeoutSeconds = Seconds(flag, value());
        } else if (flag == "--store-url") {
            options.storeUrl = value();
        } else if (IsServerFlag(flag)) {
            options.serverArgs.push_back(flag);
            options.serverArgs.push_back(value());
        } else {
            throw std::invalid_argument("unknown argument \"" + flag + "\"");
        }
    }
    if (options.rounds && options.bets.empty()) throw std::invalid_argument("--rounds needs --bet");
    if (options.serverUrl && !options.serverArgs.empty()) {
        throw std::invalid_argument("the embedded server's flags do not go with --server");
    }
    return options;
}
