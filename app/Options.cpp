#include "app/Options.h"

#include <charconv>
#include <stdexcept>

#include "platform/Crypto.h"
#include "protocol/FairDice.h"
#include "rules/BetTable.h"
#include "rules/Chips.h"

const char* const kUsage = R"(Usage: sicbo [options]

Sic Bo at a table for one player, in a window. Starts its own game server unless --server
is given.

Options:
  --server URL              play against the game server at URL
  --identity-key-file FILE  the key that server shares for signing the player's identity
  --answer-timeout S        seconds to wait for the server's answer (default 15)
  --store-url URL           the store page opened when the server wants a newer game
  --size WxH                the window's size at start (default 1280x720); F11 toggles full screen
  --renderer NAME           draw with this SDL renderer (software, opengl, opengles2); by default
                            the GPU's, or software where OpenGL would run on the processor
  --screenshot FILE         write the window as a PNG after --after seconds, then quit
  --after S                 seconds before the screenshot (default 1)
  --script FILE             run scripted steps: tap X Y, key NAME, wait S, show PATH, shot FILE, quit
  --headless                no window
  --seconds S               headless: quit after S seconds
  --rounds N                headless: play N rounds with the --bet chips, then print a summary;
                            exits with status 1 and the reason when fewer were played
  --lost-rounds N           headless: give up after N lost rounds in a row (default 3)
  --give-up S               headless: give up when the table has not opened, or a round has
                            not ended, after S seconds (default 60)
  --bet LIST                headless: the chips of a round, e.g. big=1000,single_3=10000
  --json                    headless: one JSON line a round
  --report FILE             headless: write an HTML report of the --rounds (balance chart, each
                            bet's return beside its exact return), viewable offline; a headless
                            run reveals the server's seed at its end and prints how many of
                            its rounds the seed gives again
  --verify SERVER_SEED_HEX CLIENT_SEED NONCE
                            print the dice d1 d2 d3 that a revealed server seed gives the round
                            with this nonce (round n + 1 has nonce n), then exit
  --version                 print the version
  --help                    show this text
The embedded server takes: --db PATH, --start-balance N, --min-client-version V,
  --record-views N, --ad-views N, --renewal-seconds N, --ad-reward N, --threads N,
  --dice-seed N, --dice-script FILE (see sicbo-server --help).
Keys: 1 to 5 pick a chip, Space or Enter rolls, R rebets, C clears, U or Backspace undoes the
  last chip, D doubles the bets, S shows the session's figures, F the checkable rolls, Escape
  is the back key.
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

std::int64_t Whole(const std::string& flag, const std::string& text, std::int64_t lowest) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest) {
        throw std::invalid_argument(flag + " wants a whole number of at least " + std::to_string(lowest) +
                                    ", not \"" + text + "\"");
    }
    return value;
}

void WindowSize(const std::string& text, Options& options) {
    std::size_t x = text.find('x');
    if (x == std::string::npos) throw std::invalid_argument("--size wants WIDTHxHEIGHT, not \"" + text + "\"");
    constexpr std::int64_t kLargest = 16384;
    std::int64_t width = Whole("--size", text.substr(0, x), 320);
    std::int64_t height = Whole("--size", text.substr(x + 1), 180);
    if (width > kLargest || height > kLargest) throw std::invalid_argument("--size: " + text + " is too large");
    options.width = static_cast<int>(width);
    options.height = static_cast<int>(height);
}

bool IsServerFlag(const std::string& flag) {
    for (const char* known : {"--db", "--start-balance", "--min-client-version", "--record-views", "--ad-views",
                              "--renewal-seconds", "--ad-reward", "--dice-seed", "--dice-script", "--threads"}) {
        if (flag == known) return true;
    }
    return false;
}

// SERVER_SEED_HEX CLIENT_SEED NONCE after --verify, which goes alone.
VerifyRound ParseVerify(const std::vector<std::string>& args) {
    if (args.size() != 4) {
        throw std::invalid_argument("--verify wants SERVER_SEED_HEX CLIENT_SEED NONCE and nothing else");
    }
    VerifyRound round;
    std::optional<platform::Bytes> seed = platform::BytesFromHex(args[1]);
    if (!seed || seed->empty()) {
        throw std::invalid_argument("--verify: the server seed is hex, two digits a byte, as revealed, not \"" +
                                    args[1] + "\"");
    }
    round.serverSeed = platform::AsText(*seed);
    if (!protocol::fair::IsClientSeed(args[2])) {
        throw std::invalid_argument("--verify: the client seed is 1 to 64 printable ASCII characters, not \"" +
                                    args[2] + "\"");
    }
    round.clientSeed = args[2];
    round.nonce = Whole("--verify's nonce", args[3], 0);
    return round;
}

}  // namespace

std::vector<Stake> ParseBets(const std::string& text) {
    std::vector<Stake> stakes;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::size_t equals = item.find('=');
        if (equals == std::string::npos) throw std::invalid_argument("--bet: \"" + item + "\" is not NAME=AMOUNT");
        std::string name = item.substr(0, equals);
        const rules::Spot* spot = rules::SpotNamed(name);
        if (spot == nullptr) throw std::invalid_argument("--bet: no bet named \"" + name + "\"");
        const std::int32_t type = spot->type;
        std::int64_t amount = Whole("--bet " + name, item.substr(equals + 1), 1);
        if (amount % rules::ChipValue(1) != 0) throw std::invalid_argument("--bet " + name + ": chips come in thousands");
        stakes.push_back({type, amount});
        if (comma == std::string::npos) return stakes;
        start = comma + 1;
    }
}

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    if (!args.empty() && args[0] == "--verify") {
        options.verify = ParseVerify(args);
        return options;
    }
    bool after = false;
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
            options.rounds = static_cast<int>(Whole(flag, value(), 1));
        } else if (flag == "--lost-rounds") {
            options.lostRounds = static_cast<int>(Whole(flag, value(), 1));
        } else if (flag == "--give-up") {
            options.giveUpSeconds = Seconds(flag, value());
        } else if (flag == "--report") {
            options.report = value();
        } else if (flag == "--bet") {
            options.bets = ParseBets(value());
        } else if (flag == "--screenshot") {
            options.screenshot = value();
        } else if (flag == "--after") {
            options.after = Seconds(flag, value());
            after = true;
        } else if (flag == "--script") {
            options.script = value();
        } else if (flag == "--size") {
            WindowSize(value(), options);
        } else if (flag == "--renderer") {
            options.renderer = value();
            if (options.renderer.empty()) throw std::invalid_argument("--renderer needs a name");
        } else if (flag == "--server") {
            options.serverUrl = value();
        } else if (flag == "--identity-key-file") {
            options.identityKeyFile = value();
        } else if (flag == "--answer-timeout") {
            options.answerTimeoutSeconds = Seconds(flag, value());
        } else if (flag == "--store-url") {
            options.storeUrl = value();
        } else if (flag == "--verify") {
            throw std::invalid_argument("--verify goes alone: sicbo --verify SERVER_SEED_HEX CLIENT_SEED NONCE");
        } else if (IsServerFlag(flag)) {
            options.serverArgs.push_back(flag);
            options.serverArgs.push_back(value());
        } else {
            throw std::invalid_argument("unknown argument \"" + flag + "\"");
        }
    }
    if (after && !options.screenshot) throw std::invalid_argument("--after goes with --screenshot");
    if (options.screenshot && options.script) {
        throw std::invalid_argument("--screenshot does not go with --script; use a shot step in the script");
    }
    if (options.headless && (options.screenshot || options.script)) {
        throw std::invalid_argument("screenshots and scripts need the window, not --headless");
    }
    if (options.headless && !options.renderer.empty()) throw std::invalid_argument("--renderer goes with the window");
    if (options.seconds && !options.headless) throw std::invalid_argument("--seconds goes with --headless");
    if ((options.rounds || options.json) && !options.headless) {
        throw std::invalid_argument("--rounds and --json go with --headless");
    }
    if (options.rounds && options.bets.empty()) throw std::invalid_argument("--rounds needs --bet");
    if (options.report && !options.rounds) throw std::invalid_argument("--report goes with --rounds");
    if ((options.lostRounds || options.giveUpSeconds) && !options.rounds) {
        throw std::invalid_argument("--lost-rounds and --give-up go with --rounds");
    }
    if (options.serverUrl && !options.serverArgs.empty()) {
        throw std::invalid_argument("the embedded server's flags do not go with --server");
    }
    return options;
}
