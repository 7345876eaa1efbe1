#include "server/PostgresStorage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "AnswerDroppingRelay.h"
#include "ServerTestSupport.h"

namespace {

using namespace server_test;

server::PostgresOptions Connections(std::size_t count) {
    server::PostgresOptions options;
    options.connections = count;
    return options;
}

server::PlayerRow NewPlayer(const std::string& id) {
    return {.userId = id,
            .userName = "Player",
            .money = 1'000'000,
            .recordViewCount = 10,
            .adViewCount = 5,
            .adViewRenewalTime = kStart,
            .serverSeed = std::string(32, 's'),
            .clientSeed = "c"};
}

std::string StorageFailure(const std::string& db) {
    try {
        server::PostgresStorage storage(db, Connections(1));
    } catch (const server::StorageError& error) {
        return error.what();
    }
    return {};
}

TEST(PostgresStorage, TellsPostgresConnectionsFromSqlitePaths) {
    struct Case {
        const char* db;
        bool postgres;
    } cases[] = {
        {"postgresql://ann@db.example/sicbo", true},
        {"postgres://db.example:5433/sicbo?sslmode=require", true},
        {"host=db.example dbname=sicbo", true},
        {"dbname = sicbo", true},
        {"/var/lib/sicbo/server.db", false},
        {"server.db", false},
        {"/tmp/a=b.db", false},
        {"colour=red.db", false},
        {"postgresql.db", false},
    };
    for (const Case& c : cases) EXPECT_EQ(server::IsPostgresConnection(c.db), c.postgres) << c.db;
}

TEST(PostgresStorage, MasksThePasswordOfAConnectionString) {
    struct Case {
        const char* db;
        const char* shown;
    } cases[] = {
        {"postgresql://ann:s3cret@db.example:5432/sicbo", "postgresql://ann:***@db.example:5432/sicbo"},
        {"postgres://ann:s3cret@db.example", "postgres://ann:***@db.example"},
        {"postgresql://ann@db.example/sicbo", "postgresql://ann@db.example/sicbo"},
        {"postgresql://db.example/sicbo?user=ann&password=s3cret&sslmode=require",
         "postgresql://db.example/sicbo?user=ann&password=***&sslmode=require"},
        {"postgresql://ann:s3cret@db.example/sicbo?password=other", "postgresql://ann:***@db.example/sicbo?password=***"},
        {"host=db.example password=s3cret dbname=sicbo", "host=db.example password=*** dbname=sicbo"},
        {"password = 's3 cr\\'et' dbname=sicbo", "password = *** dbname=sicbo"},
        {"host=db.example dbname=sicbo", "host=db.example dbname=sicbo"},
        {"host=db.example sslpassword=k3y sslkey=/etc/k.pem", "host=db.example sslpassword=*** sslkey=/etc/k.pem"},
        {"sslpassword='k 3y' password=s3cret", "sslpassword=*** password=***"},
        {"postgresql://db.example/sicbo?sslpassword=k3y&sslmode=require",
         "postgresql://db.example/sicbo?sslpassword=***&sslmode=require"},
        {"postgresql://db.example/sicbo?%70assword=s3cret&ssl%70assword=k3y",
         "postgresql://db.example/sicbo?%70assword=***&ssl%70assword=***"},
        {"postgresql://db.example/sicbo?passwords=fine", "postgresql://db.example/sicbo?passwords=fine"},
    };
    for (const Case& c : cases) EXPECT_EQ(server::MaskPassword(c.db), c.shown) << c.db;
}

// Nothing listens on port 1: refused at once, so no server is needed.
TEST(PostgresStorage, RefusesAnUnreachableDatabaseAtOnceInOneLineWithoutThePassword) {
    const auto start = std::chrono::steady_clock::now();
    const std::string message = StorageFailure("postgresql://ann:s3cret@127.0.0.1:1/sicbo");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(message.find("cannot connect to postgresql://ann:***@127.0.0.1:1/sicbo: "), std::string::npos) << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

TEST(PostgresStorage, MakesTheSchemaOnceWhenServersStartTogetherAndRecordsItsVersion) {
    SKIP_WITHOUT_POSTGRES();
    constexpr int kServers = 6;
    TestDatabase db;
    std::latch start(kServers);
    std::vector<std::string> failures(kServers);
    std::vector<std::thread> servers;
    for (int s = 0; s < kServers; ++s) {
        servers.emplace_back([&, s] {
            start.arrive_and_wait();
            try {
                server::PostgresStorage storage(db.connection(), Connections(1));
                server::PlayerRow player = NewPlayer("p" + std::to_string(s));
                storage.InsertPlayer(player);
            } catch (const std::exception& error) {
                failures[static_cast<std::size_t>(s)] = error.what();
            }
        });
    }
    for (auto& thread : servers) thread.join();
    for (int s = 0; s < kServers; ++s) EXPECT_EQ(failures[static_cast<std::size_t>(s)], "") << s;
    EXPECT_EQ(db.Query("SELECT count(*) || ' ' || max(version) FROM schema_version"),
              "1 " + std::to_string(server::PostgresStorage::kSchemaVersion));
    server::PostgresStorage again(db.connection(), Connections(1));
    for (int s = 0; s < kServers; ++s) EXPECT_TRUE(again.FindPlayer("p" + std::to_string(s))) << s;
}

TEST(PostgresStorage, RefusesASchemaNewerThanItsOwn) {
    SKIP_WITHOUT_POSTGRES();
    TestDatabase db;
    { server::PostgresStorage made(db.connection(), Connections(1)); }
    db.Query("UPDATE schema_version SET version = 99");
    const std::string message = StorageFailure(db.connection());
    EXPECT_NE(message.find("schema is version 99, made by a newer server"), std::string::npos) << message;
    EXPECT_EQ(db.Query("SELECT version FROM schema_version"), "99");
}

// Another server may change any player at any time, so nothing is answered from memory.
TEST(PostgresStorage, ReadsWhatAnotherServerWroteAtOnce) {
    SKIP_WITHOUT_POSTGRES();
    TestDatabase db;
    server::PostgresStorage one(db.connection(), Connections(1));
    server::PostgresStorage other(db.connection(), Connections(1));
    server::PlayerRow player = NewPlayer("p1");
    one.InsertPlayer(player);
    ASSERT_TRUE(other.FindPlayer("p1"));
    ASSERT_TRUE(one.FindPlayer("p1"));
    one.RecordRound(player, {{2, 2, 5}, 1'000, 0, player.money - 1'000, kStart});
    const auto seen = other.FindPlayer("p1");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->money, player.money);
    EXPECT_EQ(seen->nonce, 1);
    EXPECT_EQ(seen->record, (std::vector<server::Roll>{{2, 2, 5}}));
    EXPECT_EQ(other.Rounds(*seen).size(), 1u);
}

// Two servers' storages reading one balance and then spending it at the same moment.
TEST(PostgresStorage, BooksOnlyOneOfTwoRoundsWorkedOutFromTheSameBalanceBySeparateServers) {
    SKIP_WITHOUT_POSTGRES();
    constexpr int kServers = 4;
    TestDatabase db;
    std::vector<std::unique_ptr<server::PostgresStorage>> servers;
    for (int s = 0; s < kServers; ++s) {
        servers.push_back(std::make_unique<server::PostgresStorage>(db.connection(), Connections(1)));
    }
    server::PlayerRow made = NewPlayer("p1");
    servers[0]->InsertPlayer(made);
    std::latch read(kServers);
    std::atomic<int> booked{0}, stale{0};
    std::vector<std::thread> threads;
    for (auto& storage : servers) {
        threads.emplace_back([&] {
            std::optional<server::PlayerRow> player = storage->FindPlayer("p1");
            read.arrive_and_wait();
            try {
                storage->RecordRound(*player, {{1, 2, 3}, player->money, 0, 0, kStart});
                ++booked;
            } catch (const server::StaleBalanceError&) {
                ++stale;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(booked.load(), 1);
    EXPECT_EQ(stale.load(), kServers - 1);
    const auto stored = servers[1]->FindPlayer("p1");
    EXPECT_EQ(stored->money, 0);
    EXPECT_EQ(stored->nonce, 1);
    EXPECT_EQ(servers[2]->Rounds(*stored).size(), 1u);
}

// Each server keeps a player's requests in turn by itself; across servers only the database
// does. Every connection plays a player's balance away with losing rounds, on either server.
TEST(PostgresStorage, TwoServersOnOneDatabaseAcceptOnlyTheRoundsTheBalanceCovers) {
    SKIP_WITHOUT_POSTGRES();
    constexpr int kPlayers = 4, kConnectionsEach = 4, kMaxTries = 200;
    constexpr std::int64_t kStake = 1'000, kCovered = 10;
    TestDatabase db;
    server::GameRules rules;
    rules.startBalance = kStake * kCovered;
    LiveServer first(db.connection(), {{1, 2, 3}}, rules, kConnectionsEach);  // small: big loses
    LiveServer second(db.connection(), {{1, 2, 3}}, rules, kConnectionsEach);
    for (int p = 0; p < kPlayers; ++p) ASSERT_EQ(first.Send(LoginBody("p" + std::to_string(p))).status, 200);

    std::latch start(kPlayers * kConnectionsEach * 2);
    std::atomic<int> wrongAnswers{0};
    std::vector<std::atomic<int>> accepted(kPlayers);
    std::vector<std::thread> connections;
    for (int p = 0; p < kPlayers; ++p) {
        for (LiveServer* live : {&first, &second}) {
            for (int c = 0; c < kConnectionsEach; ++c) {
                connections.emplace_back([&, p, live] {
                    auto client = MakeClient(live->game->port());
                    const std::string id = "p" + std::to_string(p);
                    std::optional<std::int64_t> known = rules.startBalance;
                    start.arrive_and_wait();
                    for (int i = 0; i < kMaxTries; ++i) {
                        if (!known) {
                            known = Post(client, LoginBody(id)).Int("user_money");
                            continue;
                        }
                        if (*known < kStake) return;
                        const Answer answer = Post(client, RoundBody(id, *known, {{rules::big, kStake}}));
                        known.reset();
                        if (answer.status == 200) {
                            ++accepted[static_cast<std::size_t>(p)];
                            known = answer.Int("user_money");
                            continue;
                        }
                        // 102: the balance changed under it; 202: it was spent already; 203: the
                        // balance sent is no longer the player's.
                        const int code = answer.json.IsObject() && answer.json.HasMember("errCode")
                                             ? answer.json["errCode"].GetInt()
                                             : 0;
                        if (!(answer.status == 409 && (code == 102 || code == 202 || code == 203))) {
                            ++wrongAnswers;
                        }
                    }
                });
            }
        }
    }
    for (auto& thread : connections) thread.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
    for (int p = 0; p < kPlayers; ++p) {
        EXPECT_EQ(accepted[static_cast<std::size_t>(p)].load(), kCovered) << "p" << p;
        const auto [player, rounds] = first.Stored("p" + std::to_string(p));
        EXPECT_EQ(player.money, 0) << "p" << p;
        EXPECT_EQ(rounds, static_cast<std::size_t>(kCovered)) << "p" << p;
    }
}

struct Played {
    server::Roll dice;
    std::int64_t money;
};

// Every answered round of `id` is on file in order; besides them only rounds whose answer was
// a 503 may be, and the stored balance follows from them all.
void ExpectEveryAnsweredRoundStored(server::PlayerStore& storage, const std::string& id,
                                    const std::vector<Played>& answered, int unanswered) {
    const auto player = storage.FindPlayer(id);
    ASSERT_TRUE(player) << id;
    const auto stored = storage.Rounds(*player);
    ASSERT_GE(stored.size(), answered.size()) << id;
    EXPECT_LE(stored.size(), answered.size() + static_cast<std::size_t>(unanswered)) << id;
    std::size_t next = 0;
    std::int64_t balance = server::GameRules{}.startBalance;
    for (const server::RoundRow& round : stored) {
        EXPECT_EQ(round.moneyAfter, balance - round.totalBet + round.totalWinnings) << id;
        balance = round.moneyAfter;
        if (next < answered.size() && round.dice == answered[next].dice && round.moneyAfter == answered[next].money) ++next;
    }
    EXPECT_EQ(next, answered.size()) << id << ": an answered round is missing";
    EXPECT_EQ(player->money, balance) << id;
}

bool IsUnavailableDocument(const Answer& answer, const char* cmd) {
    return answer.status == 503 && answer.json.IsObject() && answer.json.HasMember("errCode") &&
           answer.json["errCode"].GetInt() == 101 && answer.json["message"].IsString() &&
           std::string(answer.json["cmd"].GetString()) == cmd;
}

const char* const kTerminate =
    "SELECT count(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity WHERE datname = '";

TEST(PostgresStorage, PlaysOnWithoutARestartAfterItsConnectionsAreKilledAndLosesNoAnsweredRound) {
    SKIP_WITHOUT_POSTGRES();
    constexpr int kPlayers = 4, kRoundsAfter = 20, kMaxRequests = 5'000;
    TestDatabase db;
    LiveServer live(db.connection(), {{1, 2, 3}, {4, 4, 6}, {5, 5, 5}, {2, 3, 6}}, {}, kPlayers);
    std::mutex mutex;
    std::condition_variable progress;
    int answeredInAll = 0;
    std::atomic<bool> killed{false};
    std::vector<std::vector<Played>> answered(kPlayers);
    std::vector<int> unanswered(kPlayers, 0);
    std::atomic<int> wrongAnswers{0};  // anything but 200 or the 503 document
    std::vector<std::thread> players;
    for (int p = 0; p < kPlayers; ++p) {
        players.emplace_back([&, p] {
            auto client = MakeClient(live.game->port());
            const std::string id = "p" + std::to_string(p);
            std::optional<std::int64_t> balance;
            int after = 0;
            for (int request = 0; request < kMaxRequests && after < kRoundsAfter; ++request) {
                const bool wasKilled = killed;
                if (!balance) {
                    const Answer login = Post(client, LoginBody(id));
                    if (login.status == 200) {
                        balance = login.Int("user_money");
                    } else if (!IsUnavailableDocument(login, "login")) {
                        ++wrongAnswers;
                    }
                    continue;
                }
                const Answer round = Post(client, RoundBody(id, *balance, {{rules::big, 1'000}}));
                if (round.status != 200) {
                    // Whether a round whose answer was lost was booked, only a login tells.
                    balance.reset();
                    ++unanswered[static_cast<std::size_t>(p)];
                    if (!IsUnavailableDocument(round, "game")) ++wrongAnswers;
                    continue;
                }
                balance = round.Int("user_money");
                const auto& dice = round.Data()["dice"];
                std::lock_guard lock(mutex);
                answered[static_cast<std::size_t>(p)].push_back(
                    {{static_cast<int>(dice[0].GetInt64()), static_cast<int>(dice[1].GetInt64()),
                      static_cast<int>(dice[2].GetInt64())},
                     *balance});
                ++answeredInAll;
                if (wasKilled) ++after;
                progress.notify_all();
            }
            EXPECT_EQ(after, kRoundsAfter) << id << " did not play on";
        });
    }
    {
        std::unique_lock lock(mutex);
        progress.wait(lock, [&] { return answeredInAll >= 40; });
    }
    EXPECT_EQ(TestDatabase::Admin(kTerminate + db.name() + "'"), std::to_string(kTestDatabaseConnections));
    killed = true;
    for (auto& thread : players) thread.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
    for (int p = 0; p < kPlayers; ++p) {
        ExpectEveryAnsweredRoundStored(live.game->storage(), "p" + std::to_string(p),
                                       answered[static_cast<std::size_t>(p)], unanswered[static_cast<std::size_t>(p)]);
    }
}

TEST(PostgresStorage, AnswersWith503WhileTheDatabaseRefusesConnectionsAndPlaysOnOnceItIsBack) {
    SKIP_WITHOUT_POSTGRES();
    TestDatabase db;
    LiveServer live(db.connection(), {{1, 2, 3}});
    std::int64_t balance = live.Send(LoginBody("p1")).Int("user_money");
    const Answer before = live.Send(RoundBody("p1", balance, {{rules::small, 1'000}}));
    ASSERT_EQ(before.status, 200) << before.body;
    balance = before.Int("user_money");

    TestDatabase::Admin("ALTER DATABASE " + db.name() + " ALLOW_CONNECTIONS false");
    TestDatabase::Admin(kTerminate + db.name() + "'");
    for (int i = 0; i < 3; ++i) {
        const Answer round = live.Send(RoundBody("p1", balance, {{rules::small, 1'000}}));
        EXPECT_TRUE(IsUnavailableDocument(round, "game")) << round.status << " " << round.body;
        const Answer login = live.Send(LoginBody("p1"));
        EXPECT_TRUE(IsUnavailableDocument(login, "login")) << login.status << " " << login.body;
    }
    const auto health = live.client->Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    // The reason is the operator's, in the server's log: the answer names no host or port.
    EXPECT_EQ(health->body, "the database cannot be reached\n");
    EXPECT_NE(live.client->Get("/metrics")->body.find("sicbo_refusals_total{err_code=\"101\"} 6\n"), std::string::npos);

    TestDatabase::Admin("ALTER DATABASE " + db.name() + " ALLOW_CONNECTIONS true");
    // Connections open again within the longest wait between tries, 2 s.
    Answer login;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        login = live.Send(LoginBody("p1"));
    } while (login.status == 503 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(login.status, 200) << login.body;
    EXPECT_EQ(login.Int("user_money"), balance);
    const Answer after = live.Send(RoundBody("p1", balance, {{rules::small, 1'000}}));
    EXPECT_EQ(after.status, 200) << after.body;
    live.clock->Advance(1);  // past the second the last check's answer is kept for
    EXPECT_EQ(live.client->Get("/healthz")->status, 200);
    EXPECT_EQ(live.Stored("p1").second, 2u);
}

// As on a full disk or a standby, the database answers but takes no write: /healthz says so
// until it does again.
TEST(PostgresStorage, HealthCheckFailsWhileTheDatabaseTakesNoWritesAndRecoversWithIt) {
    SKIP_WITHOUT_POSTGRES();
    TestDatabase db;
    LiveServer live(db.connection(), {{1, 2, 3}});
    ASSERT_EQ(live.Send(LoginBody("p1")).status, 200);
    ASSERT_EQ(live.client->Get("/healthz")->status, 200);
    // New connections take no writes; the server's own are ended, so it makes new ones.
    const auto setReadOnly = [&](bool on) {
        TestDatabase::Admin("ALTER DATABASE " + db.name() + (on ? " SET default_transaction_read_only = on"
                                                                : " RESET default_transaction_read_only"));
        TestDatabase::Admin(kTerminate + db.name() + "'");
    };
    const auto healthWithin = [&](int status) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto health = live.client->Get("/healthz");
        while ((!health || health->status != status) && std::chrono::steady_clock::now() < deadline) {
            live.clock->Advance(1);  // past the second the last check's answer is kept for
            health = live.client->Get("/healthz");
        }
        return health ? health->status : 0;
    };
    setReadOnly(true);
    EXPECT_EQ(healthWithin(503), 503);
    EXPECT_NE(live.Send(LoginBody("p2")).status, 200);
    setReadOnly(false);
    EXPECT_EQ(healthWithin(200), 200);
    EXPECT_EQ(live.Send(LoginBody("p2")).status, 200);
}

// Between a storage and the PostgreSQL server the PG* variables name: passes bytes both ways,
// and when told, drops a connection once the server answers the next statement sent on it,
// before the answer gets through, as a connection broken during COMMIT would.
class PostgresRelay {
public:
    [[nodiscard]] std::string Through(const TestDatabase& db) const {
        return "host=127.0.0.1 port=" + std::to_string(relay_.port()) + " sslmode=disable dbname=" + db.name();
    }
    void DropNextAnswer() { armed_ = true; }

private:
    static int ConnectToServer() {
        const char* host = std::getenv("PGHOST");
        const std::string port = std::getenv("PGPORT") != nullptr ? std::getenv("PGPORT") : "5432";
        if (host == nullptr || host[0] == '/' || host[0] == '\0') {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path =
                std::string(host != nullptr && host[0] != '\0' ? host : "/var/run/postgresql") + "/.s.PGSQL." + port;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
            ::close(fd);
            return -1;
        }
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host, port.c_str(), &hints, &found) != 0) return -1;
        int fd = -1;
        for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        return fd;
    }

    std::atomic<bool> armed_{false};
    AnswerDroppingRelay relay_{ConnectToServer, [this] { return armed_.exchange(false); }};
};

TEST(PostgresStorage, ReportsAChangeWhoseAnswerWasLostAsNotKnownNeverAsDone) {
    SKIP_WITHOUT_POSTGRES();
    TestDatabase db;
    PostgresRelay relay;
    server::PostgresStorage storage(relay.Through(db), Connections(1));
    server::PlayerRow player = NewPlayer("p1");
    storage.InsertPlayer(player);
    const server::PlayerRow before = player;

    relay.DropNextAnswer();
    try {
        storage.RecordRound(player, {{3, 4, 5}, 1'000, 0, player.money - 1'000, kStart});
        ADD_FAILURE() << "a round whose answer never came was reported booked";
    } catch (const server::DatabaseUnavailableError& error) {
        EXPECT_NE(std::string(error.what()).find("not known"), std::string::npos) << error.what();
    }
    EXPECT_EQ(player.money, before.money);
    EXPECT_EQ(player.nonce, before.nonce);
    // It was committed all the same: only reading again tells, here on a new connection.
    EXPECT_EQ(db.Query("SELECT count(*) FROM rounds"), "1");
    const auto stored = storage.FindPlayer("p1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->money, before.money - 1'000);
    EXPECT_EQ(stored->nonce, 1);
}

}  // namespace
