#include "server/ServerFlags.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "server/PostgresStorage.h"

namespace server {

// What the flags read so far say; what rests on several of them is settled once all are read.
struct ServerFlagsReading {
    ServerOptions options;
    bool help = false;
    bool version = false;
    bool seeded = false;
    bool scripted = false;
    bool create = false;
    bool noOwnerCheck = false;
};

namespace {

std::int64_t Number(const std::string& flag, const std::string& text, std::int64_t low, std::int64_t high) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw std::invalid_argument(flag + " takes a whole number from " + std::to_string(low) + " to " +
                                    std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

// ADDRESS:PORT, the address in brackets when it is IPv6.
void Listen(const std::string& value, ServerOptions& o) {
    const std::string usage = "--listen takes ADDRESS:PORT, such as 127.0.0.1:8080 or [::1]:8080, not \"" + value + "\"";
    const std::size_t colon = value.rfind(':');
    if (colon == std::string::npos) throw std::invalid_argument(usage);
    std::string host = value.substr(0, colon);
    const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (bracketed) host = host.substr(1, host.size() - 2);
    unsigned char address[16];
    if (inet_pton(bracketed ? AF_INET6 : AF_INET, host.c_str(), address) != 1) throw std::invalid_argument(usage);
    o.host = host;
    o.port = static_cast<int>(Number("--listen", value.substr(colon + 1), 0, 65535));
}

using Reading = ServerFlagsReading;
using Text = const std::string&;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

constexpr ServerFlag kFlags[] = {
    {.name = "--listen",
     .value = "ADDRESS:PORT",
     .takesValue = true,
     .help = "address and port to listen on, e.g. 0.0.0.0:8080 or\n"
             "[::]:8080 for every interface (default 127.0.0.1:0)",
     .apply = [](Reading& r, Text, Text value) { Listen(value, r.options); }},
    {.name = "--port",
     .value = "N",
     .takesValue = true,
     .help = "port to listen on, on 127.0.0.1 unless --listen says\n"
             "otherwise; 0 picks a free one (default 0)",
     .apply =
         [](Reading& r, Text flag, Text value) { r.options.port = static_cast<int>(Number(flag, value, 0, 65535)); }},
    {.name = "--db",
     .value = "PATH",
     .takesValue = true,
     .help = "database: the SQLite files PATH and PATH.1 to PATH.7,\n"
             "and PATH.lock, held by the server using them (default\n"
             "$XDG_DATA_HOME/sicbo-server/server.db, else\n"
             "~/.local/share/sicbo-server/server.db; the game's\n"
             "embedded server's is sicbo/server.db there). A set with\n"
             "a file missing or emptied is refused, never started afresh",
     .apply =
         [](Reading& r, Text, Text value) {
             if (value.empty()) throw std::invalid_argument("--db needs a path");
             r.options.dbPath = value;
         },
     .embedded = true},
    {.name = "--db", .value = "postgresql://USER:PASSWORD@HOST:PORT/DBNAME"},
    {.name = "--db",
     .value = "\"host=HOST dbname=DBNAME ...\"",
     .help = "database: PostgreSQL, by URL or libpq connection string\n"
             "(PG* variables fill what it leaves out). The database\n"
             "must exist; the server makes its tables. Several servers\n"
             "may share it. While it cannot be reached, requests get\n"
             "503 with errCode 101 and /healthz 503"},
    {.name = "--db-connections",
     .value = "N",
     .takesValue = true,
     .help = "connections to a PostgreSQL database (default 16)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.databaseConnections = static_cast<std::size_t>(Number(flag, value, 1, 1'000));
         }},
    {.name = "--create-db",
     .help = "make a new database at --db when none is there; the\n"
             "default path's is made on its first start without it",
     .apply = [](Reading& r, Text, Text) { r.create = true; },
     .embedded = true},
    {.name = "--min-client-version",
     .value = "V",
     .takesValue = true,
     .help = "lowest client version accepted (default 1.0.0)",
     .apply = [](Reading& r, Text, Text value) { r.options.rules.minClientVersion = value; },
     .embedded = true},
    {.name = "--start-balance",
     .value = "N",
     .takesValue = true,
     .help = "chips of a new player (default 1000000)",
     .apply = [](Reading& r, Text flag, Text value) { r.options.rules.startBalance = Number(flag, value, 0, kMax); },
     .embedded = true},
    {.name = "--min-stake",
     .value = "N",
     .takesValue = true,
     .help = "the least a spot takes, when staked at all (default 0: a chip)",
     .apply = [](Reading& r, Text flag, Text value) { r.options.rules.minStake = Number(flag, value, 0, kMax); },
     .embedded = true},
    {.name = "--max-stake",
     .value = "N",
     .takesValue = true,
     .help = "the most a spot takes (default 0: no limit)",
     .apply = [](Reading& r, Text flag, Text value) { r.options.rules.maxStake = Number(flag, value, 0, kMax); },
     .embedded = true},
    {.name = "--max-round-stake",
     .value = "N",
     .takesValue = true,
     .help = "the most the table takes in one round (default 0: no limit)",
     .apply = [](Reading& r, Text flag, Text value) { r.options.rules.maxRoundStake = Number(flag, value, 0, kMax); },
     .embedded = true},
    {.name = "--max-payout",
     .value = "N",
     .takesValue = true,
     .help = "the most a round's stakes may pay back (default 0: no limit)",
     .apply = [](Reading& r, Text flag, Text value) { r.options.rules.maxPayout = Number(flag, value, 0, kMax); },
     .embedded = true},
    {.name = "--record-views",
     .value = "N",
     .takesValue = true,
     .help = "record views a new player gets (default 10)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.rules.recordViewsPerPlayer = Number(flag, value, 0, kMax);
         },
     .embedded = true},
    {.name = "--ad-views",
     .value = "N",
     .takesValue = true,
     .help = "rewarded-video views per period (default 5)",
     .apply =
         [](Reading& r, Text flag, Text value) { r.options.rules.adViewsPerPeriod = Number(flag, value, 0, kMax); },
     .embedded = true},
    {.name = "--renewal-seconds",
     .value = "N",
     .takesValue = true,
     .help = "length of the rewarded-video period (default 86400)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.rules.renewalPeriodSeconds = Number(flag, value, 1, 100LL * 365 * 24 * 3600);
         },
     .embedded = true},
    {.name = "--ad-reward",
     .value = "N",
     .takesValue = true,
     .help = "chips credited for a watched video (default 100000)",
     .apply = [](Reading& r, Text flag, Text value) { r.options.rules.adViewReward = Number(flag, value, 0, kMax); },
     .embedded = true},
    {.name = "--threads",
     .value = "N",
     .takesValue = true,
     .help = "threads that run requests (default 0 with SQLite: the I/O\n"
             "threads run them; 16 with PostgreSQL); connections, idle\n"
             "or slow, hold none",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.threads = static_cast<std::size_t>(Number(flag, value, 0, 4096));
         },
     .embedded = true},
    {.name = "--io-threads",
     .value = "N",
     .takesValue = true,
     .help = "threads that read and write the connections (default one\n"
             "a core it may run on, at most 32)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.ioThreads = static_cast<std::size_t>(Number(flag, value, 1, 256));
         }},
    {.name = "--max-connections",
     .value = "N",
     .takesValue = true,
     .help = "connections open at once; more are closed as they come,\n"
             "and the last tenth goes only to addresses that hold none\n"
             "(default 10000)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.maxConnections = static_cast<std::size_t>(Number(flag, value, 1, 1'000'000));
         }},
    {.name = "--max-connections-per-address",
     .value = "N",
     .takesValue = true,
     .help = "connections one client address may hold; more from it\n"
             "are closed as they come, leaving room for the others\n"
             "(default 64)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.maxConnectionsPerAddress = static_cast<std::size_t>(Number(flag, value, 1, 1'000'000));
         }},
    {.name = "--ipv6-prefix",
     .value = "N",
     .takesValue = true,
     .help = "an IPv6 client is its address's first N bits, which it\n"
             "holds whole, for the limits per address: 56 where\n"
             "providers hand out /56 (default 64)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.rules.ipv6Prefix = static_cast<int>(Number(flag, value, 32, 128));
         }},
    {.name = "--trusted-proxy",
     .value = "ADDRESS",
     .takesValue = true,
     .help = "a proxy in front, such as nginx on 127.0.0.1: exempt from\n"
             "--max-connections-per-address, and the X-Real-IP header\n"
             "it sends names the client; may be given again",
     .apply =
         [](Reading& r, Text, Text value) {
             unsigned char address[16];
             if (inet_pton(AF_INET, value.c_str(), address) != 1 && inet_pton(AF_INET6, value.c_str(), address) != 1) {
                 throw std::invalid_argument("--trusted-proxy takes an IP address, such as 127.0.0.1, not \"" + value + "\"");
             }
             r.options.trustedProxies.push_back(value);
         }},
    {.name = "--max-buffered-mb",
     .value = "N",
     .takesValue = true,
     .help = "what the requests being read may hold in all, in MiB;\n"
             "a request that would pass it gets 503 (default 256)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.maxBufferedBytes = static_cast<std::size_t>(Number(flag, value, 1, 1'000'000)) << 20;
         }},
    {.name = "--new-players-per-minute",
     .value = "N",
     .takesValue = true,
     .help = "new players one client address may make a minute, in a\n"
             "burst or spread; more get 429 with Retry-After. 0 makes\n"
             "no limit (default 600)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.rules.newPlayersPerMinute = Number(flag, value, 0, 1'000'000);
         }},
    {.name = "--failed-proofs-per-minute",
     .value = "N",
     .takesValue = true,
     .help = "wrong device secrets and sessions not this server's one\n"
             "client address may send a minute; past them its proofs\n"
             "get 429 with Retry-After, said once a minute on stderr. 0\n"
             "makes no limit (default 60)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.rules.failedProofsPerMinute = Number(flag, value, 0, 1'000'000);
         }},
    {.name = "--request-timeout-ms",
     .value = "N",
     .takesValue = true,
     .help = "a request must arrive whole, headers and body, within N\n"
             "ms of its first byte, or its connection is closed\n"
             "(default 10000)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.requestTimeout = std::chrono::milliseconds(Number(flag, value, 1, 3'600'000));
         }},
    {.name = "--idle-timeout-ms",
     .value = "N",
     .takesValue = true,
     .help = "a kept-alive connection without a request for N ms is\n"
             "closed (default 5000)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.idleTimeout = std::chrono::milliseconds(Number(flag, value, 1, 3'600'000));
         }},
    {.name = "--web-root",
     .value = "DIR",
     .takesValue = true,
     .help = "also answer GET and HEAD with the files of DIR, the game's\n"
             "page: / is DIR/index.html, NAME.gz goes to browsers taking\n"
             "gzip; nothing outside DIR, no folder listing",
     .apply =
         [](Reading& r, Text, Text value) {
             if (value.empty()) throw std::invalid_argument("--web-root needs a folder");
             r.options.webRoot = value;
         }},
    {.name = "--live-tables",
     .value = "ID[,ID...]",
     .takesValue = true,
     .help = "the live tables to run, each a WebSocket table at\n"
             "/live?table=ID (ids of a-z, 0-9, - and _); \"\" runs none\n"
             "(default main). Servers on one PostgreSQL database share them",
     .apply =
         [](Reading& r, Text, Text value) {
             r.options.liveTables.clear();
             std::size_t start = 0;
             while (start < value.size()) {
                 const std::size_t comma = std::min(value.find(',', start), value.size());
                 const std::string name = value.substr(start, comma - start);
                 if (!IsLiveTableName(name)) {
                     throw std::invalid_argument("--live-tables takes ids of 1 to 32 of a-z, 0-9, - and _, not \"" + name +
                                                 "\"");
                 }
                 r.options.liveTables.push_back(name);
                 start = comma + 1;
             }
         },
     .embedded = true},
    {.name = "--live-window-seconds",
     .value = "N",
     .takesValue = true,
     .help = "how long a live table takes bets each round, before no\n"
             "more bets (2 s), the roll and the result (5 s) (default 15)",
     .apply =
         [](Reading& r, Text flag, Text value) { r.options.liveTable.windowMs = Number(flag, value, 1, 3'600) * 1'000; },
     .embedded = true},
    {.name = "--identity-key-file",
     .value = "FILE",
     .takesValue = true,
     .help = "the key that signs players' sessions, kept in FILE and\n"
             "made there (mode 0600) when missing; servers sharing a\n"
             "database share it (default: PATH.key beside a SQLite\n"
             "--db; for PostgreSQL, session.key in $STATE_DIRECTORY,\n"
             "else in ~/.local/share/sicbo-server)",
     .apply = [](Reading& r, Text, Text value) {
         if (value.empty()) throw std::invalid_argument("--identity-key-file needs a path");
         r.options.sessionKeyFile = value;
     }},
    {.name = "--session-max-hours",
     .value = "N",
     .takesValue = true,
     .help = "a player's session, renewed while it is used, lasts N\n"
             "hours at most from the device's proof with its secret,\n"
             "which it is then asked for again (default 12)",
     .apply =
         [](Reading& r, Text flag, Text value) {
             r.options.rules.longestSessionSeconds = Number(flag, value, 1, 24 * 365) * 3600;
         }},
    {.name = "--no-owner-check",
     .help = "for tests only: anyone may play any player's chips; no\n"
             "credential or session is asked for",
     .apply = [](Reading& r, Text, Text) { r.noOwnerCheck = true; },
     .embedded = true},
    {.name = "--dice-seed",
     .value = "N",
     .takesValue = true,
     .help = "for tests only: dice from a seeded sequence, not from the\n"
             "players' seeds; answers carry no \"fair\" member",
     .apply =
         [](Reading& r, Text flag, Text value) {
             const auto seed = static_cast<std::uint64_t>(Number(flag, value, 0, kMax));
             r.options.dice = std::make_shared<SeededDiceSource>(seed);
             r.seeded = true;
         },
     .embedded = true},
    {.name = "--dice-script",
     .value = "FILE",
     .takesValue = true,
     .help = "for tests only: dice from FILE, one roll a line (\"1 4 6\"),\n"
             "used in order and then again from the top, as --dice-seed",
     .apply =
         [](Reading& r, Text, Text value) {
             r.options.dice = LoadDiceScript(value);
             r.scripted = true;
         },
     .embedded = true},
    {.name = "--version",
     .help = "print the version and the licence",
     .apply = [](Reading& r, Text, Text) { r.version = true; }},
    {.name = "--help",
     .shortName = "-h",
     .help = "show this text",
     .apply = [](Reading& r, Text, Text) { r.help = true; }},
};

}  // namespace

std::string DefaultDatabasePath(const std::string& dataFolder) {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data != nullptr && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') throw std::invalid_argument("no HOME to keep the database in; give --db");
        base = std::string(home) + "/.local/share";
    }
    return base + "/" + dataFolder + "/server.db";
}

std::string DefaultSessionKeyPath(const std::string& db, const std::string& dataFolder) {
    if (!IsPostgresConnection(db)) return db + ".key";
    const char* state = std::getenv("STATE_DIRECTORY");
    // systemd may name several, separated by colons: the first is the unit's own.
    if (state != nullptr && state[0] == '/') return std::string(state).substr(0, std::string(state).find(':')) + "/session.key";
    return std::filesystem::path(DefaultDatabasePath(dataFolder)).replace_filename("session.key").string();
}

const char* const kServerUsage = [] {
    static const std::string text = R"(Usage: sicbo-server [options]

The Sic Bo game server. Answers on http://127.0.0.1:PORT/ and keeps players, balances and
rolls in SQLite, or in PostgreSQL for several servers on one database. Prints "listening on
http://127.0.0.1:PORT/" once it answers.

Options:
)" + FlagHelp(ServerFlagTable());
    return text.c_str();
}();

std::span<const ServerFlag> ServerFlagTable() { return kFlags; }

ServerFlags ParseServerFlags(const std::vector<std::string>& args, const std::string& dataFolder) {
    Reading reading;
    ReadFlags(ServerFlagTable(), args, reading, [&](std::size_t, const FlagArgument& argument) -> std::size_t {
        throw std::invalid_argument(UnknownArgument(argument.name, FlagNames(ServerFlagTable())));
    });
    if (reading.seeded && reading.scripted) {
        throw std::invalid_argument("--dice-seed and --dice-script exclude each other");
    }
    ServerOptions& o = reading.options;
    // A mistyped --db must not start an empty database in its place.
    o.createDatabase = reading.create || o.dbPath.empty();
    if (!reading.help && !reading.version && o.dbPath.empty()) o.dbPath = DefaultDatabasePath(dataFolder);
    o.rules.ownerCheck = !reading.noOwnerCheck;
    if (o.rules.ownerCheck && o.sessionKeyFile.empty() && !reading.help && !reading.version) {
        o.sessionKeyFile = DefaultSessionKeyPath(o.dbPath, dataFolder);
    }
    return {std::move(o), reading.help, reading.version};
}

}  // namespace server
