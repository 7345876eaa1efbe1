// The `sicbo-server` binary as a child process: its command line, and a kill -9 in the
// middle of rounds followed by a restart on the same database.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "ServerTestSupport.h"
#include "tests/support/ChildServer.h"
#include "engine/Version.h"
#include "platform/IdentityToken.h"

namespace {

using namespace server_test;
using testing_support::ChildServer;

TEST(ServerProcess, PrintsWhereItListensFirstAndStopsOnTerm) {
    TempDir dir;
    ChildServer child({"--port", "0", "--db", dir.File("s.db"), "--create-db"});
    ASSERT_GT(child.port, 0) << child.firstLine;
    EXPECT_EQ(child.firstLine, "listening on http://127.0.0.1:" + std::to_string(child.port) + "/\n");
    auto client = MakeClient(child.port);
    EXPECT_EQ(Post(client, R"({"cmd":"genealogy"})").status, 200);
    client.stop();
    const int status = child.Stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ServerProcess, PlaysAPlayerOnlyFromItsDeviceUnlessToldOtherwiseForTests) {
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        int strangerStatus;
        bool announced;
    };
    const Case cases[] = {
        {"by default", {}, 401, false},
        {"with --no-owner-check", {"--no-owner-check"}, 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> args{"--port", "0", "--db", dir.File("s.db"), "--create-db"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        ChildServer child(args);
        ASSERT_GT(child.port, 0) << child.firstLine;
        EXPECT_EQ(!child.notices.empty(), c.announced) << child.notices;
        auto client = MakeClient(child.port);
        EXPECT_EQ(Post(client, LoginBody("ann")).status, c.strangerStatus);
    }
}

// The key that signs sessions stays the server's: kept across restarts, readable by it alone.
TEST(ServerProcess, KeepsItsSessionKeyBesideTheDatabaseForItselfAlone) {
    TempDir dir;
    const std::string key = dir.File("s.db") + ".key";
    std::string session;
    for (int start = 0; start < 2; ++start) {
        ChildServer child({"--port", "0", "--db", dir.File("s.db"), "--create-db"});
        ASSERT_GT(child.port, 0) << child.firstLine;
        auto client = MakeClient(child.port);
        if (start == 0) {
            auto answer = client.Post("/", {{"Authorization", "Device " + std::string(64, 'a')}}, LoginBody("ann"),
                                      "text/json");
            ASSERT_TRUE(answer);
            session = answer->get_header_value("Session-Token");
            ASSERT_FALSE(session.empty());
        }
        auto again = client.Post("/", {{"Authorization", "Bearer " + session}}, PaymentBody("ann", "ad_info"),
                                 "text/json");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 200) << again->body;
    }
    EXPECT_EQ(std::filesystem::status(key).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Whoever finds the key from one session, or reads its file, makes sessions for any player.
TEST(ServerProcess, RefusesAWeakSessionKeyOrOneOthersMayRead) {
    struct Case {
        const char* name;
        std::string key;
        int mode;
        const char* refusal;  // nullptr: starts
    } cases[] = {
        {"a key of one letter", "a", 0600, "holds no key of 32 random bytes"},
        {"a password", "correct horse battery staple, with a long tail", 0600, "holds no key of 32 random bytes"},
        {"the same digit 64 times", std::string(64, '7'), 0600, "distinct digits, no random one"},
        {"a key others may read", identity::NewKey(), 0644, "is open to other users (mode 0644)"},
        {"a key its group may read", identity::NewKey(), 0640, "is open to other users (mode 0640)"},
        {"a random key for the server alone", identity::NewKey(), 0600, nullptr},
        {"the same, from openssl rand -hex 32", identity::NewKey() + "\n", 0400, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string key = dir.File("session.key");
        std::ofstream(key) << c.key;
        ASSERT_EQ(chmod(key.c_str(), static_cast<mode_t>(c.mode)), 0);
        ChildServer child({"--port", "0", "--db", dir.File("s.db"), "--create-db", "--identity-key-file", key});
        if (c.refusal == nullptr) {
            EXPECT_GT(child.port, 0) << child.firstLine;
            continue;
        }
        EXPECT_EQ(child.port, 0);
        const std::string text = child.firstLine + child.Rest();
        EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
        const int status = child.Stop(0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }
}

TEST(ServerProcess, ListensWhereTold) {
    TempDir dir;
    ChildServer child({"--listen", "127.0.0.1:0", "--db", dir.File("s.db"), "--create-db"});
    ASSERT_GT(child.port, 0) << child.firstLine;
    auto client = MakeClient(child.port);
    EXPECT_EQ(client.Get("/healthz")->body, "ok\n");
}

// Slow clients that keep sending a byte now and then must not keep a stopping server alive.
TEST(ServerProcess, ExitsSoonAfterTermEvenWithSlowClients) {
    constexpr int kSlow = 64, kIdle = 200;
    TempDir dir;
    // All from 127.0.0.1, which may hold them all here.
    ChildServer child({"--port", "0", "--db", dir.File("s.db"), "--create-db", "--max-connections-per-address", "1000"});
    ASSERT_GT(child.port, 0) << child.firstLine;
    std::vector<std::unique_ptr<RawConnection>> slow, idle;
    for (int i = 0; i < kSlow; ++i) slow.push_back(std::make_unique<RawConnection>(child.port));
    for (int i = 0; i < kIdle; ++i) idle.push_back(std::make_unique<RawConnection>(child.port));
    for (auto& connection : slow) connection->Send("POST / HTTP/1.1\r\nX-Slow: ");
    std::atomic<bool> stopped{false};
    std::thread trickle([&] {
        // A header that never ends, a byte at a time, paced by waiting for the server to let
        // the first of them go.
        while (!stopped) {
            for (auto& connection : slow) connection->Send("a");
            if (slow.front()->ClosedWithin(std::chrono::milliseconds(100))) break;
        }
    });
    auto client = MakeClient(child.port);
    EXPECT_EQ(Post(client, R"({"cmd":"genealogy"})").status, 200);
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    const bool inTime = child.StopWithin(SIGTERM, std::chrono::seconds(10), &status);
    const auto took = std::chrono::steady_clock::now() - start;
    stopped = true;
    trickle.join();
    EXPECT_TRUE(inTime);
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Readers that ask for a large file of the page and never take it cost the server a socket each.
TEST(ServerProcess, ReadersThatNeverTakeAFileOfThePageHoldNoneOfItInMemory) {
    constexpr int kReaders = 40;
    constexpr std::int64_t kFileBytes = 8 << 20;
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "web");
    {
        std::ofstream wasm(dir.path() / "web" / "sicbo.wasm", std::ios::binary);
        const std::string block(1 << 20, 'w');
        for (std::int64_t written = 0; written < kFileBytes; written += block.size()) wasm << block;
    }
    ChildServer child({"--port", "0", "--db", dir.File("s.db"), "--create-db", "--web-root", (dir.path() / "web").string()});
    ASSERT_GT(child.port, 0) << child.firstLine;
    const std::int64_t before = child.ResidentBytes();
    std::vector<std::unique_ptr<RawConnection>> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.push_back(std::make_unique<RawConnection>(child.port));
        readers.back()->Send("GET /sicbo.wasm HTTP/1.1\r\nHost: x\r\n\r\n");
        // Its head and the first bytes: the server has made the answer, and waits for the reader.
        ASSERT_NE(readers.back()->ReadUpTo(100, std::chrono::seconds(5)).find("200 OK"), std::string::npos);
    }
    const std::int64_t held = child.ResidentBytes() - before;
    EXPECT_LT(held, 64 << 20) << "the server took " << held / (1 << 20) << " MiB for " << kReaders << " readers of "
                              << kFileBytes / (1 << 20) << " MiB";
}

TEST(ServerProcess, HelpDescribesEveryFlag) {
    ChildServer child({"--help"});
    const std::string text = child.firstLine + child.Rest();
    for (const char* flag : {"--listen", "--port", "--db", "--db-connections", "--create-db", "--min-client-version", "--start-balance", "--record-views",
                             "--ad-views", "--renewal-seconds", "--ad-reward", "--threads", "--io-threads", "--max-connections",
                             "--request-timeout-ms", "--idle-timeout-ms", "--identity-key-file", "--no-owner-check",
                             "--dice-seed", "--dice-script", "--min-stake", "--max-stake", "--max-round-stake", "--max-payout"}) {
        EXPECT_NE(text.find(flag), std::string::npos) << flag;
    }
}

TEST(ServerProcess, PrintsTheGamesVersionAndItsLicence) {
    ChildServer child({"--version"});
    EXPECT_EQ(child.firstLine + child.Rest(), std::string("sicbo-server ") + SICBO_VERSION + "\n" + SICBO_COPYRIGHT_NOTICE);
    EXPECT_NE(std::string(SICBO_COPYRIGHT_NOTICE).find("License: MIT"), std::string::npos);
}

// A mistyped --db must not quietly start a new, empty set of players.
TEST(ServerProcess, MakesANewDatabaseOnlyWhenAsked) {
    TempDir dir;
    const std::string db = dir.File("typo.db");
    {
        ChildServer refused({"--port", "0", "--db", db});
        EXPECT_EQ(refused.port, 0);
        EXPECT_NE(refused.firstLine.find(db), std::string::npos) << refused.firstLine;
        EXPECT_NE(refused.firstLine.find("--create-db"), std::string::npos) << refused.firstLine;
        const int status = refused.Stop(0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    {
        ChildServer made({"--port", "0", "--db", db, "--create-db"});
        EXPECT_GT(made.port, 0) << made.firstLine;
    }
    ChildServer reopened({"--port", "0", "--db", db});
    EXPECT_GT(reopened.port, 0) << reopened.firstLine;
}

// As after a restore by root: the files are there, and the server's user may read them but not
// write them. Root writes whatever the mode says, so as root the server runs as nobody.
TEST(ServerProcess, RefusesDatabaseFilesItCannotWriteAtStart) {
    TempDir dir;
    const std::string db = dir.File("s.db");
    { server::SqliteStorage made(db); }
    std::vector<std::string> runner;
    if (geteuid() == 0) {
        runner = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
        // nobody may make the lock and the logs in the folder; the files stay root's, readable
        // by others as a restore may leave them.
        ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown((db + ".lock").c_str(), 65534, 65534), 0);
        for (int number = 0; number < server::SqliteStorage::kFiles; ++number) {
            ASSERT_EQ(chmod(server::SqliteStorage::FilePath(db, number).c_str(), 0644), 0);
        }
    } else {
        for (int number = 0; number < server::SqliteStorage::kFiles; ++number) {
            std::filesystem::permissions(server::SqliteStorage::FilePath(db, number), std::filesystem::perms::owner_read |
                                                                                          std::filesystem::perms::group_read);
        }
    }
    ChildServer refused({"--port", "0", "--db", db}, runner);
    if (refused.port != 0) {
        refused.Stop(SIGTERM);
        FAIL() << "started on files it cannot write: " << refused.firstLine;
    }
    const std::string text = refused.firstLine + refused.Rest();
    EXPECT_NE(text.find("cannot write " + db + ": " + db + " is read-only to this server"), std::string::npos) << text;
    const int status = refused.Stop(0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// A port below 1024 refused to a user: the hint is about the port's privilege, not about
// another program holding it. As root the server runs as nobody.
TEST(ServerProcess, SaysAPrivilegedPortNeedsRoot) {
    std::vector<std::string> runner;
    if (geteuid() == 0) runner = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    int firstUnprivileged = 1024;
    if (FILE* sysctl = std::fopen("/proc/sys/net/ipv4/ip_unprivileged_port_start", "r")) {
        if (std::fscanf(sysctl, "%d", &firstUnprivileged) != 1) firstUnprivileged = 1024;
        std::fclose(sysctl);
    }
    if (firstUnprivileged <= 80) GTEST_SKIP() << "any user may take port 80 here";
    TempDir dir;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
    }
    ChildServer refused({"--port", "80", "--db", dir.File("s.db"), "--create-db"}, runner);
    EXPECT_EQ(refused.port, 0) << refused.firstLine;
    const std::string text = refused.firstLine + refused.Rest();
    EXPECT_NE(text.find("cannot listen on 127.0.0.1:80: Permission denied; ports below 1024 need root"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("stop what uses it"), std::string::npos) << text;
    const int status = refused.Stop(0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// A log left by a command run as another user: the fix is a chown, not a restore.
TEST(ServerProcess, SaysToChownALogOfTheSetItCannotWrite) {
    TempDir dir;
    const std::string db = dir.File("s.db");
    { server::SqliteStorage made(db); }
    const std::string log = db + "-wal";
    std::ofstream{log};
    std::vector<std::string> runner;
    if (geteuid() == 0) {
        runner = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
        // The set is nobody's but for the log, root's and its alone.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path() == log) continue;
            ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(log.c_str(), geteuid() == 0 ? 0600 : 0), 0);
    ChildServer refused({"--port", "0", "--db", db}, runner);
    if (refused.port != 0) {
        refused.Stop(SIGTERM);
        FAIL() << "started with a log it cannot write: " << refused.firstLine;
    }
    const std::string text = refused.firstLine + refused.Rest();
    EXPECT_NE(text.find(log + " is not for the server's user to read and write: chown"), std::string::npos) << text;
    EXPECT_EQ(text.find("restore"), std::string::npos) << text;
    const int status = refused.Stop(0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST(ServerProcess, RefusesAnUnreachableDatabaseInOneLineWithoutItsPassword) {
    ChildServer refused({"--port", "0", "--db", "postgresql://ann:s3cret@127.0.0.1:1/sicbo"});
    EXPECT_EQ(refused.port, 0);
    const std::string text = refused.firstLine + refused.Rest();
    EXPECT_EQ(text.rfind("sicbo-server: cannot connect to postgresql://ann:***@127.0.0.1:1/sicbo: ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    const int status = refused.Stop(0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

class ServerProcessOn : public OnEachEngine {};
INSTANTIATE_TEST_SUITE_P(, ServerProcessOn, testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

TEST_P(ServerProcessOn, KeepsEveryAnsweredRoundAcrossAKillAndRestart) {
    EngineDatabase database(GetParam());
    const std::string& db = database.location;
    struct Played {
        server::Roll dice;
        std::int64_t money;
    };
    std::vector<Played> answered;
    std::mutex mutex;
    std::condition_variable progress;
    bool finished = false;  // the player stopped before the kill
    {
        ChildServer child({"--port", "0", "--db", db, "--create-db", "--dice-seed", "11", "--start-balance", "1000000",
                           "--no-owner-check"});
        ASSERT_GT(child.port, 0) << child.firstLine;
        std::thread player([&] {
            auto client = MakeClient(child.port);
            std::int64_t balance = Post(client, LoginBody("p1")).Int("user_money");
            for (int round = 0; round < 5'000 && balance >= 2'000; ++round) {
                const Answer answer =
                    Post(client, RoundBody("p1", balance, {{rules::big, 1'000}, {rules::odd, 1'000}}));
                if (answer.status != 200) break;  // the server is gone
                balance = answer.Int("user_money");
                const auto& dice = answer.Data()["dice"];
                std::lock_guard lock(mutex);
                answered.push_back({{static_cast<int>(dice[0].GetInt64()), static_cast<int>(dice[1].GetInt64()),
                                     static_cast<int>(dice[2].GetInt64())},
                                    balance});
                progress.notify_all();
            }
            std::lock_guard lock(mutex);
            finished = true;
            progress.notify_all();
        });
        {
            std::unique_lock lock(mutex);
            progress.wait(lock, [&] { return answered.size() >= 40 || finished; });
        }
        const int status = child.Stop(SIGKILL);
        player.join();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ASSERT_GE(answered.size(), 40u);
    }

    std::vector<server::RoundRow> stored;
    {
        const auto storage = database.Open();
        const auto player = storage->FindPlayer("p1");
        ASSERT_TRUE(player);
        stored = storage->Rounds(*player);
    }
    // Every answered round is on file in order; at most the one in flight was booked unanswered.
    ASSERT_GE(stored.size(), answered.size());
    ASSERT_LE(stored.size(), answered.size() + 1);
    for (std::size_t i = 0; i < answered.size(); ++i) {
        EXPECT_EQ(stored[i].dice, answered[i].dice) << i;
        EXPECT_EQ(stored[i].moneyAfter, answered[i].money) << i;
    }

    ChildServer again({"--port", "0", "--db", db, "--no-owner-check"});
    ASSERT_GT(again.port, 0) << again.firstLine;
    auto client = MakeClient(again.port);
    const Answer login = Post(client, LoginBody("p1"));
    EXPECT_EQ(login.Int("user_money"), stored.back().moneyAfter);
    const auto& record = login.Data()["game_record"];
    const std::size_t shown = std::min<std::size_t>(stored.size(), static_cast<std::size_t>(server::kRecordLength));
    ASSERT_EQ(record.Size(), shown);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& roll = record[static_cast<rapidjson::SizeType>(i)];
        EXPECT_EQ(roll[0].GetInt64(), stored[stored.size() - shown + i].dice[0]) << i;
    }
}

}  // namespace
