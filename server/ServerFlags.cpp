#include "server/ServerFlags.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "platform/IdentityToken.h"

namespace server {

const char* const kServerUsage = R"(Usage: sicbo-server [options]

The Sic Bo game server. Answers on http://127.0.0.1:PORT/ and keeps players, balances and
rolls in SQLite, or in PostgreSQL for several servers on one database. Prints "listening on
http://127.0.0.1:PORT/" once it answers.

Options:
  --listen ADDRESS:PORT     address and port to listen on, e.g. 0.0.0.0:8080 or
                            [::]:8080 for every interface (default 127.0.0.1:0)
  --port N                  port to listen on, on 127.0.0.1 unless --listen says
                            otherwise; 0 picks a free one (default 0)
  --db PATH                 database: the SQLite files PATH and PATH.1 to PATH.7,
                            and PATH.lock, held by the server using them (default
                            $XDG_DATA_HOME/sicbo/server.db, else
                            ~/.local/share/sicbo/server.db). A set with a file
                            missing or emptied is refused, never started afresh
  --db postgresql://USER:PASSWORD@HOST:PORT/DBNAME
  --db "host=HOST dbname=DBNAME ..."
                            database: PostgreSQL, by URL or libpq connection string
                            (PG* variables fill what it leaves out). The database
                            must exist; the server makes its tables. Several servers
                            may share it. While it cannot be reached, requests get
                            503 with errCode 101 and /healthz 503
  --db-connections N        connections to a PostgreSQL database (default 16)
  --create-db               make a new database at --db when none is there; the
                            default path's is made on its first start without it
  --min-client-version V    lowest client version accepted (default 1.0.0)
  --start-balance N         chips of a new player (default 1000000)
  --record-views N          record views a new player gets (default 10)
  --ad-views N              rewarded-video views per period (default 5)
  --renewal-seconds N       length of the rewarded-video period (default 86400)
  --ad-reward N             chips credited for a watched video (default 100000)
  --threads N               threads that run requests (default 16); connections,
                            idle or slow, hold none. 0 runs them on the I/O threads
  --io-threads N            threads that read and write the connections (default 4)
  --max-connections N       connections open at once; more are closed as they come
                            (default 10000)
  --request-timeout-ms N    a request must arrive whole, headers and body, within N
                            ms of its first byte, or its connection is closed
                            (default 10000)
  --idle-timeout-ms N       a kept-alive connection without a request for N ms is
                            closed (default 5000)
  --identity-key-file FILE  refuse requests about a player without a token signed with
                            the key in FILE, shared with the game (default: no check)
  --dice-seed N             for tests only: dice from a seeded sequence, not from the
                            players' seeds; answers carry no "fair" member
  --dice-script FILE        for tests only: dice from FILE, one roll a line ("1 4 6"),
                            used in order and then again from the top, as --dice-seed
  --version                 print the version
  --help                    show this text
)";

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

}  // namespace

std::string DefaultDatabasePath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data != nullptr && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') throw std::invalid_argument("no HOME to keep the database in; give --db");
        base = std::string(home) + "/.local/share";
    }
    return base + "/sicbo/server.db";
}

ServerFlags ParseServerFlags(const std::vector<std::string>& args) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    ServerFlags flags;
    ServerOptions& o = flags.options;
    bool seeded = false, scripted = false, create = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--help" || flag == "-h") {
            flags.help = true;
            continue;
        }
        if (flag == "--version") {
            flags.version = true;
            continue;
        }
        if (flag == "--create-db") {
            create = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            throw std::invalid_argument(flag.rfind("--", 0) == 0 ? flag + " needs a value"
                                                                  : "unknown argument \"" + flag + "\"");
        }
        const std::string& value = args[++i];
        if (flag == "--listen") {
            Listen(value, o);
        } else if (flag == "--port") {
            o.port = static_cast<int>(Number(flag, value, 0, 65535));
        } else if (flag == "--db") {
            if (value.empty()) throw std::invalid_argument("--db needs a path");
            o.dbPath = value;
        } else if (flag == "--db-connections") {
            o.databaseConnections = static_cast<std::size_t>(Number(flag, value, 1, 1'000));
        } else if (flag == "--min-client-version") {
            o.rules.minClientVersion = value;
        } else if (flag == "--start-balance") {
            o.rules.startBalance = Number(flag, value, 0, kMax);
        } else if (flag == "--record-views") {
            o.rules.recordViewsPerPlayer = Number(flag, value, 0, kMax);
        } else if (flag == "--ad-views") {
            o.rules.adViewsPerPeriod = Number(flag, value, 0, kMax);
        } else if (flag == "--renewal-seconds") {
            o.rules.renewalPeriodSeconds = Number(flag, value, 1, 100LL * 365 * 24 * 3600);
        } else if (flag == "--ad-reward") {
            o.rules.adViewReward = Number(flag, value, 0, kMax);
        } else if (flag == "--threads") {
            o.threads = static_cast<std::size_t>(Number(flag, value, 0, 4096));
        } else if (flag == "--io-threads") {
            o.ioThreads = static_cast<std::size_t>(Number(flag, value, 1, 256));
        } else if (flag == "--max-connections") {
            o.maxConnections = static_cast<std::size_t>(Number(flag, value, 1, 1'000'000));
        } else if (flag == "--request-timeout-ms") {
            o.requestTimeout = std::chrono::milliseconds(Number(flag, value, 1, 3'600'000));
        } else if (flag == "--idle-timeout-ms") {
            o.idleTimeout = std::chrono::milliseconds(Number(flag, value, 1, 3'600'000));
        } else if (flag == "--identity-key-file") {
            o.rules.identityKey = identity::ReadKeyFile(value);
        } else if (flag == "--dice-seed") {
            o.dice = std::make_shared<SeededDiceSource>(static_cast<std::uint64_t>(Number(flag, value, 0, kMax)));
            seeded = true;
        } else if (flag == "--dice-script") {
            o.dice = LoadDiceScript(value);
            scripted = true;
        } else {
            throw std::invalid_argument("unknown option \"" + flag + "\"");
        }
    }
    if (seeded && scripted) throw std::invalid_argument("--dice-seed and --dice-script exclude each other");
    // A mistyped --db must not start an empty database in its place.
    o.createDatabase = create || o.dbPath.empty();
    if (!flags.help && !flags.version && o.dbPath.empty()) o.dbPath = DefaultDatabasePath();
    return flags;
}

}  // namespace server
