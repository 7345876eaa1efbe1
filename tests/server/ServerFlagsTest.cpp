#include "server/ServerFlags.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string Refusal(const std::vector<std::string>& args) {
    try {
        (void)server::ParseServerFlags(args);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "no error";
}


TEST(ServerFlags, ReadsEveryOption) {
    const auto flags = server::ParseServerFlags({"--port", "8080", "--db", "/tmp/x.db", "--min-client-version", "1.2.3",
                                                 "--start-balance", "500", "--record-views", "4", "--ad-views", "3",
                                                 "--renewal-seconds", "60", "--ad-reward", "70", "--threads", "9",
                                                 "--io-threads", "3", "--max-connections", "50", "--request-timeout-ms", "700",
                                                 "--idle-timeout-ms", "300", "--dice-seed", "5", "--db-connections", "7",
                                                 "--max-connections-per-address", "6", "--trusted-proxy", "127.0.0.1",
                                                 "--trusted-proxy", "::1", "--max-buffered-mb", "3",
                                                 "--new-players-per-minute", "12", "--ipv6-prefix", "56",
                                                 "--failed-proofs-per-minute", "9", "--session-max-hours", "3"});
    const auto& o = flags.options;
    EXPECT_EQ(o.port, 8080);
    EXPECT_EQ(o.dbPath, "/tmp/x.db");
    EXPECT_EQ(o.rules.minClientVersion, "1.2.3");
    EXPECT_EQ(o.rules.startBalance, 500);
    EXPECT_EQ(o.rules.recordViewsPerPlayer, 4);
    EXPECT_EQ(o.rules.adViewsPerPeriod, 3);
    EXPECT_EQ(o.rules.renewalPeriodSeconds, 60);
    EXPECT_EQ(o.rules.adViewReward, 70);
    EXPECT_EQ(o.threads, 9u);
    EXPECT_EQ(o.ioThreads, 3u);
    EXPECT_EQ(o.maxConnections, 50u);
    EXPECT_EQ(o.requestTimeout, std::chrono::milliseconds(700));
    EXPECT_EQ(o.idleTimeout, std::chrono::milliseconds(300));
    EXPECT_EQ(o.databaseConnections, 7u);
    EXPECT_EQ(o.maxConnectionsPerAddress, 6u);
    EXPECT_EQ(o.trustedProxies, (std::vector<std::string>{"127.0.0.1", "::1"}));
    EXPECT_EQ(o.maxBufferedBytes, std::size_t{3} << 20);
    EXPECT_EQ(o.rules.newPlayersPerMinute, 12);
    EXPECT_EQ(o.rules.ipv6Prefix, 56);
    EXPECT_EQ(o.rules.failedProofsPerMinute, 9);
    EXPECT_EQ(o.rules.longestSessionSeconds, 3 * 3600);
    ASSERT_TRUE(o.dice);
    EXPECT_EQ(o.dice->Next(), server::SeededDiceSource(5).Next());
}

// "--name=value" reads as "--name value", and "--" may end the line.
TEST(ServerFlags, TakesTheValueAfterAnEqualsSign) {
    struct Case {
        std::vector<std::string> joined;
        std::vector<std::string> apart;
    } cases[] = {
        {{"--port=8000"}, {"--port", "8000"}},
        {{"--db=/tmp/a=b.db", "--create-db"}, {"--db", "/tmp/a=b.db", "--create-db"}},
        {{"--listen=0.0.0.0:8080", "--threads=3", "--"}, {"--listen", "0.0.0.0:8080", "--threads", "3"}},
        {{"--web-root=build/web"}, {"--web-root", "build/web"}},
    };
    for (const Case& c : cases) {
        const auto joined = server::ParseServerFlags(c.joined).options;
        const auto apart = server::ParseServerFlags(c.apart).options;
        EXPECT_EQ(joined.host, apart.host) << c.joined[0];
        EXPECT_EQ(joined.port, apart.port) << c.joined[0];
        EXPECT_EQ(joined.dbPath, apart.dbPath) << c.joined[0];
        EXPECT_EQ(joined.createDatabase, apart.createDatabase) << c.joined[0];
        EXPECT_EQ(joined.threads, apart.threads) << c.joined[0];
        EXPECT_EQ(joined.webRoot, apart.webRoot) << c.joined[0];
    }
}

TEST(ServerFlags, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "70000"},       {"--port", "-1"},           {"--port"},
        {"--start-balance", "1e3"}, {"--start-balance", "-5"},  {"--renewal-seconds", "0"},
        {"--io-threads", "0"},     {"--db", ""},               {"--max-connections", "0"},
        {"--idle-timeout-ms", "0"},               {"--colour", "red"},       {"--db-connections", "0"},
        {"stray"},                 {"--dice-script", "/nonexistent/dice.txt"},
        {"--dice-seed", "1", "--dice-script", "/nonexistent/dice.txt"},
        {"--trusted-proxy", "nginx"},  {"--max-connections-per-address", "0"}, {"--max-buffered-mb", "0"},
    };
    for (const auto& args : cases) {
        EXPECT_THROW((void)server::ParseServerFlags(args), std::invalid_argument) << args[0];
    }
}

TEST(ServerFlags, NamesWhatItDoesNotKnow) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--colour"}, "unknown option \"--colour\""},
        {{"--colour=red"}, "unknown option \"--colour\""},
        {{"--help=yes"}, "--help takes no value"},
        {{"--port=70000"}, "--port takes a whole number from 0 to 65535, not \"70000\""},
        {{"--", "stray"}, "unexpected argument \"stray\""},
        {{"--colour", "red"}, "unknown option \"--colour\""},
        {{"stray"}, "unexpected argument \"stray\""},
        {{"stray", "x"}, "unexpected argument \"stray\""},
        {{"--help", "extra"}, "unexpected argument \"extra\""},
        {{"--versio"}, "unknown option \"--versio\"; did you mean --version?"},
        {{"--db-conections", "4"}, "unknown option \"--db-conections\"; did you mean --db-connections?"},
        {{"--max-connection", "4"}, "unknown option \"--max-connection\"; did you mean --max-connections?"},
        {{"--dice-sed", "4"}, "unknown option \"--dice-sed\"; did you mean --dice-seed?"},
        {{"--port"}, "--port needs a value"},
        {{"--db", ""}, "--db needs a path"},
        {{"--web-root="}, "--web-root needs a folder"},
    };
    for (const Case& c : cases) EXPECT_EQ(Refusal(c.args), c.message) << c.args[0];
}

// Some rows refuse "0" as a value; none may go unknown or unread.
TEST(ServerFlags, ReadsEveryFlagOfItsTable) {
    for (const server::ServerFlag& flag : server::ServerFlagTable()) {
        if (flag.apply == nullptr) continue;
        for (std::string_view name : {flag.name, flag.shortName}) {
            if (name.empty()) continue;
            std::vector<std::string> args = {std::string(name)};
            if (flag.takesValue) args.emplace_back("0");
            const std::string refusal = Refusal(args);
            EXPECT_EQ(refusal.find("unknown"), std::string::npos) << name << ": " << refusal;
            EXPECT_EQ(refusal.find("needs a value"), std::string::npos) << name << ": " << refusal;
        }
    }
}

TEST(ServerFlags, HelpShowsEveryFlagOfItsTable) {
    const std::string help = server::kServerUsage;
    for (const server::ServerFlag& flag : server::ServerFlagTable()) {
        std::string head = "\n  " + std::string(flag.name);
        if (!flag.value.empty()) head += " " + std::string(flag.value);
        const std::size_t at = help.find(head);
        ASSERT_NE(at, std::string::npos) << head;
        EXPECT_NE(std::string(" \n").find(help[at + head.size()]), std::string::npos) << head;
        std::string_view lines = flag.help;
        for (std::size_t end = 0; !lines.empty(); lines = end == lines.npos ? "" : lines.substr(end + 1)) {
            end = lines.find('\n');
            EXPECT_NE(help.find(lines.substr(0, end), at), std::string::npos) << flag.name;
        }
    }
}

struct Switches {
    bool on = false;
};

TEST(CommandLineFlag, SetsTheHelpFromColumn28OrUnderAHeadTooLongForIt) {
    using Flag = server::CommandLineFlag<Switches>;
    constexpr Flag table[] = {
        {.name = "--on",
         .help = "turns it on\nfor good",
         .apply = [](Switches& s, const std::string&, const std::string&) { s.on = true; }},
        {.name = "--on", .value = "ANOTHER_WAY_OF_WRITING_IT"},
        {.name = "--on", .value = "A_THIRD", .help = "just the same"},
    };
    EXPECT_EQ(server::FlagHelp(std::span<const Flag>(table)),
              "  --on                      turns it on\n"
              "                            for good\n"
              "  --on ANOTHER_WAY_OF_WRITING_IT\n"
              "  --on A_THIRD              just the same\n");
    Switches switches;
    server::ReadFlags(std::span<const Flag>(table), {"--on"}, switches, [](std::size_t) -> std::size_t { return 0; });
    EXPECT_TRUE(switches.on);
}

TEST(ServerFlags, ListensOnLoopbackUnlessToldAnAddress) {
    EXPECT_EQ(server::ParseServerFlags({"--port", "5"}).options.host, "127.0.0.1");
    struct Case {
        const char* listen;
        const char* host;
        int port;
    } cases[] = {{"0.0.0.0:8080", "0.0.0.0", 8080}, {"[::1]:0", "::1", 0}, {"10.1.2.3:65535", "10.1.2.3", 65535}};
    for (const Case& c : cases) {
        const auto o = server::ParseServerFlags({"--listen", c.listen}).options;
        EXPECT_EQ(o.host, c.host) << c.listen;
        EXPECT_EQ(o.port, c.port) << c.listen;
    }
    for (const char* bad : {"8080", "localhost:80", "1.2.3.4:65536", "[::1]", "::1:80", "1.2.3:80", ":80"}) {
        EXPECT_THROW((void)server::ParseServerFlags({"--listen", bad}), std::invalid_argument) << bad;
    }
}

TEST(ServerFlags, KeepsTheDatabaseUnderTheUsersDataDirectory) {
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(server::DefaultDatabasePath(), "/data/home/sicbo-server/server.db");
    EXPECT_EQ(server::DefaultDatabasePath(server::kGameDataFolder), "/data/home/sicbo/server.db");
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(server::DefaultDatabasePath(), "/home/ann/.local/share/sicbo-server/server.db");
}

TEST(ServerFlags, ChecksWhoseChipsTheseAreWithAKeyOfItsOwnUnlessToldNotTo) {
    struct Case {
        std::vector<std::string> args;
        const char* stateDirectory;  // as systemd sets it, or null
        bool ownerCheck;
        std::string keyFile;
    };
    const Case cases[] = {
        {{"--db", "/d/s.db"}, nullptr, true, "/d/s.db.key"},
        {{"--db", "/d/s.db", "--identity-key-file", "/k/session"}, nullptr, true, "/k/session"},
        {{"--db", "/d/s.db", "--no-owner-check"}, nullptr, false, ""},
        {{"--db", "postgresql://"}, "/var/lib/sicbo-server:/var/lib/other", true, "/var/lib/sicbo-server/session.key"},
        {{"--db", "postgresql://"}, nullptr, true, "/data/home/sicbo-server/session.key"},
    };
    setenv("XDG_DATA_HOME", "/data/home", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        if (c.stateDirectory != nullptr) {
            setenv("STATE_DIRECTORY", c.stateDirectory, 1);
        } else {
            unsetenv("STATE_DIRECTORY");
        }
        const auto flags = server::ParseServerFlags(c.args);
        EXPECT_EQ(flags.options.rules.ownerCheck, c.ownerCheck);
        EXPECT_EQ(flags.options.sessionKeyFile, c.keyFile);
    }
    unsetenv("STATE_DIRECTORY");
}

}  // namespace
