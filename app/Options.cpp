/*
 * Turns the command line into an Options value, or throws std::invalid_argument with a message for
 * the player. ParseOptions handles --verify by itself, then lets server::ReadFlags match the
 * arguments against kFlags, whose rows each write their own option. Arguments that belong to the
 * embedded server are collected in serverArgs for it to read. Rules between flags are checked
 * last, when all of them are known. The same tables supply the help text in kUsage, so a flag and
 * its help stay in one row.
 */
#include "app/Options.h"

#include <charconv>
#include <stdexcept>

#include "lang/Language.h"
#include "platform/Crypto.h"
#include "platform/IdentityToken.h"
#include "platform/Uri.h"
#include "protocol/FairDice.h"
#include "protocol/WireNames.h"
#include "rules/BetTable.h"
#include "rules/Chips.h"
#include "server/ServerFlags.h"

// What the rows of kFlags write to: the options themselves and a fact needed only while reading.
// Options::after holds a number whether or not the flag was given, so the flag's presence is kept
// apart.
struct OptionsReading {
    Options options;
    bool after = false;  // --after given
};

namespace {

double Seconds(const std::string& flag, const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: 2.5 passes, while 2.5s stops before the s and throws.
    // from_chars ignores the locale, so the decimal sign is a point everywhere.
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        throw std::invalid_argument(flag + " takes a number of seconds, not \"" + text + "\"");
    }
    return value;
}

std::int64_t Whole(const std::string& flag, const std::string& text, std::int64_t lowest) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses text with anything after the digits, such as 12x, a number too large for 64 bits,
    // which from_chars reports as an error, and a value under lowest. The flag's name goes into
    // the message, so callers can pass a longer one to say which part was wrong.
    if (error != std::errc() || end != text.data() + text.size() || value < lowest) {
        throw std::invalid_argument(flag + " takes a whole number of at least " + std::to_string(lowest) +
                                    ", not \"" + text + "\"");
    }
    return value;
}

void WindowSize(const std::string& text, Options& options) {
    // Splits at the first x: 1280x720 gives 1280 and 720, while 1280x720x2 leaves 720x2 for the
    // height, which Whole refuses. A capital X is not found.
    std::size_t x = text.find('x');
    if (x == std::string::npos) throw std::invalid_argument("--size takes WIDTHxHEIGHT, not \"" + text + "\"");
    constexpr std::int64_t kLargest = 16384;
    std::int64_t width = Whole("--size", text.substr(0, x), 320);
    std::int64_t height = Whole("--size", text.substr(x + 1), 180);
    // Must come before the casts below, which would cut a larger 64-bit number down to an int.
    // 16384 itself is allowed.
    if (width > kLargest || height > kLargest) throw std::invalid_argument("--size: " + text + " is too large");
    options.width = static_cast<int>(width);
    options.height = static_cast<int>(height);
}

// SERVER_SEED_HEX CLIENT_SEED NONCE [CHAIN_HEAD_HEX] after --verify, which goes alone.
VerifyRound ParseVerify(const std::vector<std::string>& args) {
    // The count includes --verify itself, so it stands for three values, or four with the chain's
    // head.
    if (args.size() != 4 && args.size() != 5) {
        throw std::invalid_argument("--verify takes SERVER_SEED_HEX CLIENT_SEED NONCE [CHAIN_HEAD_HEX] and nothing else");
    }
    VerifyRound round;
    std::optional<platform::Bytes> seed = platform::BytesFromHex(args[1]);
    if (!seed || seed->empty()) {
        throw std::invalid_argument("--verify: the server seed is hex, two digits a byte, as revealed, not \"" +
                                    args[1] + "\"");
    }
    // The round keeps the decoded bytes, not the hex digits that were typed.
    round.serverSeed = platform::AsText(*seed);
    if (!protocol::fair::IsClientSeed(args[2])) {
        throw std::invalid_argument("--verify: the client seed is 1 to 64 printable ASCII characters, not \"" +
                                    args[2] + "\"");
    }
    round.clientSeed = args[2];
    round.nonce = Whole("--verify's nonce", args[3], 0);
    // Without the fifth argument chainHead stays unset.
    if (args.size() == 5) {
        std::optional<platform::Bytes> head = platform::BytesFromHex(args[4]);
        if (!head || head->empty()) {
            throw std::invalid_argument("--verify: the chain's head is hex, two digits a byte, as the table names it, not \"" +
                                        args[4] + "\"");
        }
        round.chainHead = platform::AsText(*head);
    }
    return round;
}

using Reading = OptionsReading;
using Text = const std::string&;

// One row a flag. apply receives the reading, the flag as a name for error messages, and the
// value, which rows without takesValue ignore. The lambdas capture nothing, which lets them be
// plain functions in a constexpr table. The named fields of a new row must follow the order in
// which OptionFlag declares them.
constexpr OptionFlag kFlags[] = {
    {.name = "--server",
     .value = "URL",
     .takesValue = true,
     .help = "play against the game server at URL (http:// or https://)",
     .apply =
         [](Reading& r, Text, Text value) {
             // The parse serves only to check the scheme; the URL is stored as it was typed.
             const std::optional<platform::Uri> uri = platform::Uri::Parse(value);
             if (!uri || (uri->scheme() != "http" && uri->scheme() != "https")) {
                 throw std::invalid_argument("--server takes an http:// or https:// URL, not \"" + value + "\"");
             }
             r.options.serverUrl = value;
         }},
    {.name = "--live",
     .help = "play at the game server's live table, with the other players",
     .apply = [](Reading& r, Text, Text) { r.options.liveTable = wire::live::default_table; }},
    {.name = "--ca-file",
     .value = "FILE",
     .takesValue = true,
     .help = "trust an https:// server whose certificate an authority in FILE\n"
             "(PEM) signed, in place of the system's authorities",
     .apply =
         [](Reading& r, Text, Text value) {
             if (value.empty()) throw std::invalid_argument("--ca-file needs a path");
             r.options.caFile = value;
         }},
    {.name = "--recover",
     .help = "play the player whose recovery code (OPTIONS shows it) is typed\n"
             "at a prompt or piped in on standard input, on this device in\n"
             "place of its own player; the server gives this device a new\n"
             "secret, and the code plays no more",
     .apply = [](Reading& r, Text, Text) { r.options.recoveryFrom = "-"; }},
    {.name = "--recover-file",
     .value = "FILE",
     .takesValue = true,
     .help = "as --recover, the code read from FILE's first line",
     .apply =
         [](Reading& r, Text, Text value) {
             // A dash is what --recover stores to mean standard input, so it cannot name a file
             // here.
             if (value.empty() || value == "-") throw std::invalid_argument("--recover-file needs a file");
             r.options.recoveryFrom = value;
         }},
    {.name = "--answer-timeout",
     .value = "S",
     .takesValue = true,
     .help = "seconds to wait for the server's answer (default 15)",
     .apply = [](Reading& r, Text flag, Text value) { r.options.answerTimeoutSeconds = Seconds(flag, value); }},
    {.name = "--store-url",
     .value = "URL",
     .takesValue = true,
     .help = "the store page opened when the server wants a newer game",
     .apply = [](Reading& r, Text, Text value) { r.options.storeUrl = value; }},
    {.name = "--size",
     .value = "WxH",
     .takesValue = true,
     .help = "the window's size at start (default 1280x720); F11 toggles full screen",
     .apply = [](Reading& r, Text, Text value) { WindowSize(value, r.options); }},
    {.name = "--renderer",
     .value = "NAME",
     .takesValue = true,
     .help = "draw with this SDL renderer (software, opengl, opengles2); by default\n"
             "the GPU's, or software where OpenGL would run on the processor",
     .apply =
         [](Reading& r, Text, Text value) {
             // ParseOptions takes an empty renderer to mean that none was chosen, so an empty name
             // must not get through.
             if (value.empty()) throw std::invalid_argument("--renderer needs a name");
             r.options.renderer = value;
         }},
    {.name = "--lang",
     .value = "CODE",
     .takesValue = true,
     .help = "play in this language (en, zh_Hant, zh_Hans, vi, th, ko, ja, id, es,\n"
             "pt_BR, or a locale such as zh_TW); by default the one chosen in\n"
             "OPTIONS, else the system's (LANGUAGE, LC_ALL, LC_MESSAGES, LANG)",
     .apply =
         [](Reading& r, Text, Text value) {
             // Match only decides whether the code is known; what is stored is the text as given,
             // so zh_TW stays zh_TW.
             if (!lang::Match(value)) throw std::invalid_argument("--lang: no language \"" + value + "\"; see --help");
             r.options.language = value;
         }},
    {.name = "--screenshot",
     .value = "FILE",
     .takesValue = true,
     .help = "write the window as a PNG after --after seconds, then quit",
     .apply = [](Reading& r, Text, Text value) { r.options.screenshot = value; }},
    {.name = "--after",
     .value = "S",
     .takesValue = true,
     .help = "seconds before the screenshot (default 1)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.after = Seconds(flag, value);
             // Lets ParseOptions refuse --after without --screenshot even when the number given
             // equals the default.
             r.after = true;
         }},
    {.name = "--script",
     .value = "FILE",
     .takesValue = true,
     .help = "run scripted steps: tap X Y, key NAME, wait S, show PATH, shot FILE, quit",
     .apply = [](Reading& r, Text, Text value) { r.options.script = value; }},
    {.name = "--quick",
     .help = "window: quick rounds (the dice land at once), as QUICK ROUND in\n"
             "OPTIONS, for this run",
     .apply = [](Reading& r, Text, Text) { r.options.quick = true; }},
    {.name = "--headless", .help = "no window", .apply = [](Reading& r, Text, Text) { r.options.headless = true; }},
    {.name = "--seconds",
     .value = "S",
     .takesValue = true,
     .help = "headless: quit after S seconds on the game's clock, which skips\n"
             "ahead over waits: a minute of it may pass in a blink",
     .apply = [](Reading& r, Text flag, Text value) { r.options.seconds = Seconds(flag, value); }},
    {.name = "--rounds",
     .value = "N",
     .takesValue = true,
     .help = "headless: play N rounds with the --bet chips, then print a summary;\n"
             "exits with status 1 and the reason when fewer were played",
     .apply = [](Reading& r, Text flag, Text value) { r.options.rounds = static_cast<int>(Whole(flag, value, 1)); }},
    {.name = "--lost-rounds",
     .value = "N",
     .takesValue = true,
     .help = "headless: give up after N lost answers in a row (default 3)",
     .apply =
         [](Reading& r, Text flag, Text value) { r.options.lostRounds = static_cast<int>(Whole(flag, value, 1)); }},
    {.name = "--give-up",
     .value = "S",
     .takesValue = true,
     .help = "headless: give up when the table has not opened, or a round has\n"
             "not ended, after S seconds (default 60)",
     .apply = [](Reading& r, Text flag, Text value) { r.options.giveUpSeconds = Seconds(flag, value); }},
    {.name = "--bet",
     .value = "LIST",
     .takesValue = true,
     .help = "headless: the chips of a round, e.g. big=1000,single_3=10000",
     .apply = [](Reading& r, Text, Text value) { r.options.bets = ParseBets(value); }},
    {.name = "--json",
     .help = "headless: one JSON line a round",
     .apply = [](Reading& r, Text, Text) { r.options.json = true; }},
    {.name = "--report",
     .value = "FILE",
     .takesValue = true,
     .help = "headless: write an HTML report of the --rounds (balance chart, each\n"
             "bet's return beside its exact return), viewable offline; a headless\n"
             "run reveals the server's seed at its end and prints how many of\n"
             "its rounds the seed gives again",
     .apply = [](Reading& r, Text, Text value) { r.options.report = value; }},
    // Read by ParseVerify when it comes first; anywhere else it is a mistake.
    {.name = "--verify",
     .value = "SERVER_SEED_HEX CLIENT_SEED NONCE [CHAIN_HEAD_HEX]",
     .help = "print the dice d1 d2 d3 that a revealed server seed gives the round\n"
             "with this nonce (round n + 1 has nonce n), then exit; a live\n"
             "table's roll: its seed, the table, the nonce and the head of its\n"
             "seed chain, which the seed must follow from (FAIR shows all four)",
     .apply =
         [](Reading&, Text, Text) {
             throw std::invalid_argument("--verify goes alone: sicbo --verify SERVER_SEED_HEX CLIENT_SEED NONCE");
         }},
    {.name = "--quiet",
     .help = "log warnings and errors alone, on stderr and in the log file",
     .apply = [](Reading& r, Text, Text) { r.options.quiet = true; }},
    {.name = "--verbose",
     .help = "log every request to the server and its answer too",
     .apply = [](Reading& r, Text, Text) { r.options.verbose = true; }},
    {.name = "--version",
     .help = "print the version and the licence",
     .apply = [](Reading& r, Text, Text) { r.options.version = true; }},
    {.name = "--help",
     .shortName = "-h",
     .help = "show this text",
     .apply = [](Reading& r, Text, Text) { r.options.help = true; }},
};

// "The embedded server takes: --db PATH, ..." over as many lines as it needs.
std::string EmbeddedServerFlags() {
    constexpr std::size_t kWidth = 90;
    // Each entry is kept whole when lines are broken, so a flag and its value go in as one entry
    // and do not end up on different lines.
    std::vector<std::string> words = {"The embedded server takes:"};
    for (const server::ServerFlag& flag : server::ServerFlagTable()) {
        if (flag.embedded) {
            words.push_back(std::string(flag.name) + (flag.value.empty() ? "" : " ") + std::string(flag.value) + ",");
        }
    }
    // Takes the comma off the last flag, before the closing words are added.
    words.back().pop_back();
    words.push_back("(see sicbo-server --help).");
    std::string text;
    std::string line;
    for (const std::string& word : words) {
        if (line.empty()) {
            line = word;
        } else if (line.size() + 1 + word.size() > kWidth) {
            // The 1 is the space between entries: a line of 80 takes an entry of 9, making 90, but
            // one of 10 would make 91 and starts a new line. The two spaces of a continued line
            // count towards its width. An entry longer than the width still goes in whole.
            text += line + "\n";
            line = "  " + word;
        } else {
            line += " " + word;
        }
    }
    // The loop adds a line to text only when the next one begins, so the last is still waiting
    // here.
    return text + line + "\n";
}

// The names --bet takes, from the bet table: a kind of several spots as its first and last.
std::string BetNames() {
    std::string names;
    const auto& spots = rules::Spots();
    // Each pass handles one run of neighbouring spots of the same kind and then jumps past it. The
    // spots of a kind must therefore stand together in the bet table; a kind split in two would be
    // listed twice.
    for (std::size_t i = 0; i < spots.size();) {
        std::size_t end = i + 1;
        while (end < spots.size() && spots[end].kind == spots[i].kind) ++end;
        if (!names.empty()) names += ", ";
        names += spots[i].name;
        // end - i is the length of the run: one spot gives its name alone, two give both with a
        // comma, and three or more give the first and last with dots between.
        if (end - i > 1) names += (end - i > 2 ? " ... " : ", ") + std::string(spots[end - 1].name);
        i = end;
    }
    return names;
}

}  // namespace

// Reads NAME=AMOUNT items into stakes in the order given: big=1000,single_3=10000 makes two. An
// empty text or a comma at the end leaves an empty item, which throws for want of an equals sign.
// A bet named twice makes two stakes; they are not added up here.
std::vector<Stake> ParseBets(const std::string& text) {
    std::vector<Stake> stakes;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Splits at the first equals sign, so any second one lands in the amount, and Whole
        // refuses it.
        std::size_t equals = item.find('=');
        if (equals == std::string::npos) throw std::invalid_argument("--bet: \"" + item + "\" is not NAME=AMOUNT");
        std::string name = item.substr(0, equals);
        const rules::Spot* spot = rules::SpotNamed(name);
        if (spot == nullptr) {
            throw std::invalid_argument("--bet: no bet named \"" + name + "\"; the bets are " + BetNames());
        }
        const std::int32_t type = spot->type;
        // The lowest of 1 matters: 0 would pass the test for whole chips below.
        std::int64_t amount = Whole("--bet " + name, item.substr(equals + 1), 1);
        // An amount must be a multiple of the chip value asked for here, so 3000 is taken and 2500
        // is not.
        if (amount % rules::ChipValue(1) != 0) throw std::invalid_argument("--bet " + name + ": chips come in thousands");
        stakes.push_back({type, amount});
        if (comma == std::string::npos) return stakes;
        start = comma + 1;
    }
}

Options ParseOptions(const std::vector<std::string>& args) {
    // Comes before the flags are read because the values of --verify go by position: a client seed
    // that looks like a flag, such as --quiet, is still taken as a seed. The other options keep
    // their defaults.
    if (!args.empty() && args[0] == "--verify") {
        Options options;
        options.verify = ParseVerify(args);
        return options;
    }
    OptionsReading reading;
    // Deals with the arguments that are not in kFlags. It returns the index of the last argument
    // it used: at for a flag alone, at + 1 when the value was the argument after it.
    server::ReadFlags(OptionFlagTable(), args, reading, [&](std::size_t at, const server::FlagArgument& argument) -> std::size_t {
        // Tested before the lookup, because the message for an unknown argument is made from its
        // text; the message here leaves the code out.
        if (identity::ReadRecoveryCode(argument.name)) {
            throw std::invalid_argument("a recovery code on the command line is read by every user of this machine; give "
                                        "--recover and type or pipe it in, or --recover-file FILE");
        }
        const server::ServerFlag* flag = server::FindFlag(server::ServerFlagTable(), argument.name);
        // A server flag that is not marked as embedded counts as unknown here.
        if (flag == nullptr || !flag->embedded) {
            std::vector<std::string_view> names = server::FlagNames(OptionFlagTable());
            for (const server::ServerFlag& row : server::ServerFlagTable()) {
                // The names offered are the game's own flags and the embedded server's, less the
                // rows that have no apply.
                if (row.embedded && row.apply != nullptr) names.push_back(row.name);
            }
            throw std::invalid_argument(server::UnknownArgument(argument.name, names));
        }
        std::vector<std::string>& serverArgs = reading.options.serverArgs;
        // The flag is passed on, not applied. Its name and value become two entries whether the
        // value was joined to the flag or stood after it, so the server sees one form.
        serverArgs.push_back(argument.name);
        if (argument.value && !flag->takesValue) throw std::invalid_argument(argument.name + " takes no value");
        if (argument.value) {
            serverArgs.push_back(*argument.value);
            return at;
        }
        if (!flag->takesValue) return at;
        // The value is the argument after the flag, so the return below must step over it or it
        // would be read as a flag itself.
        serverArgs.push_back(server::FlagValue(args, at));
        return at + 1;
    });
    Options& options = reading.options;
    // These checks wait until all arguments are read, so the order on the command line does not
    // matter. The first rule broken decides the message.
    if (options.quiet && options.verbose) throw std::invalid_argument("--quiet and --verbose exclude each other");
    if (reading.after && !options.screenshot) throw std::invalid_argument("--after goes with --screenshot");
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
    // With --rounds already tied to --headless above, this check and the next also keep their
    // flags to headless runs.
    if (options.report && !options.rounds) throw std::invalid_argument("--report goes with --rounds");
    if ((options.lostRounds || options.giveUpSeconds) && !options.rounds) {
        throw std::invalid_argument("--lost-rounds and --give-up go with --rounds");
    }
    if (options.serverUrl && !options.serverArgs.empty()) {
        throw std::invalid_argument("the embedded server's flags do not go with --server");
    }
    return options;
}

const char* const kUsage = [] {
    constexpr const char* kAbout = R"(Usage: sicbo [options]

Sic Bo at a table for one player, in a window. Starts its own game server unless --server
is given.

Options:
)";
    constexpr const char* kKeys =
        R"(Keys: 1 to 5 pick a chip, the arrows move over the spots and P places the chip, Space or
  Enter rolls, R rebets, C clears, U or Backspace undoes the last chip, D doubles the bets, S
  shows the session's figures, F the checkable rolls, V a record view, B the shop, L the
  ranking, O the options, H the rules and pay table, Escape is the back key, F11 full screen.
)";
    // Static, so the text outlives the lambda and the pointer from c_str() stays valid for the
    // rest of the run. The raw strings end in a line break, so the parts join without one being
    // added.
    static const std::string text = kAbout + server::FlagHelp(OptionFlagTable()) + EmbeddedServerFlags() + kKeys;
    return text.c_str();
}();

// The span only points at kFlags, which lasts as long as the program, so callers may keep it.
std::span<const OptionFlag> OptionFlagTable() { return kFlags; }
