// The servers of one PostgreSQL database running the same live tables: each table is led by
// whichever server holds its advisory lock, taken on a connection of this link's own and held
// as long as that connection lives, so a server that dies frees its tables at once and another
// takes them at its next try (every half second). On the same connection every server LISTENs:
// a leader that moved a table on says so (NOTIFY), and every server says each second how many
// players sit at each table there. All of it runs on a thread of the link's own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/LiveLink.h"

struct pg_conn;

namespace server {

class PostgresLiveLink final : public LiveLink {
public:
    // `heard` is told, on the link's thread, of every table another server moved on.
    PostgresLiveLink(std::string db, std::vector<std::string> tables, std::function<void(const std::string&)> heard);
    ~PostgresLiveLink() override;
    // Tries for the tables once, then goes on on the link's thread; until then it leads nothing.
    void Start();
    PostgresLiveLink(const PostgresLiveLink&) = delete;
    PostgresLiveLink& operator=(const PostgresLiveLink&) = delete;

    [[nodiscard]] bool Leads(const std::string& table) override;
    void Announce(const std::string& table) override;
    [[nodiscard]] std::int64_t Players(const std::string& table, std::int64_t here) override;

    static constexpr const char* kChannel = "sicbo_live";

private:
    struct Table {
        std::string name;
        std::int64_t lockKey;
        std::atomic<bool> leads{false};
        std::atomic<std::int64_t> here{0};
    };
    struct Heard {
        std::int64_t players = 0;
        std::chrono::steady_clock::time_point at;
    };

    void Loop();
    // Opens the connection if it has none, tries for the tables it does not lead and says what
    // is due; false without a connection.
    bool Serve(std::vector<std::string> announce);
    void Lose();
    void Wake();
    [[nodiscard]] Table* Find(const std::string& name);

    const std::string db_;
    const std::string instance_;  // this server, among those of the tables
    std::function<void(const std::string&)> heard_;
    std::vector<std::unique_ptr<Table>> tables_;
    int wake_ = -1;  // an eventfd that cuts the link's wait short
    // The link's thread's own, once started.
    pg_conn* connection_ = nullptr;
    std::chrono::steady_clock::time_point lastLock_{}, lastPresence_{};

    std::mutex mutex_;
    std::vector<std::string> announce_;  // tables to NOTIFY of
    std::map<std::string, std::map<std::string, Heard>> players_;  // by table, then by server
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace server
