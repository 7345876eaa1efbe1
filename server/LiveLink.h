// How the servers that run one live table hear of each other: which of them leads it, what
// the leader did, and how many players sit at it on every server. On SQLite the one server is
// all of them (SoloLiveLink); on PostgreSQL an advisory lock and LISTEN/NOTIFY
// (server/PostgresLiveLink.h).
#pragma once

#include <cstdint>
#include <string>

namespace server {

class LiveLink {
public:
    virtual ~LiveLink() = default;
    // Whether this server leads `table` now; asked at every step of the table.
    [[nodiscard]] virtual bool Leads(const std::string& table) = 0;
    // Tells the other servers that the leader moved `table` on.
    virtual void Announce(const std::string& table) = 0;
    // The players at `table` on every server, given this server's.
    [[nodiscard]] virtual std::int64_t Players(const std::string& table, std::int64_t here) = 0;
};

class SoloLiveLink final : public LiveLink {
public:
    [[nodiscard]] bool Leads(const std::string&) override { return true; }
    void Announce(const std::string&) override {}
    [[nodiscard]] std::int64_t Players(const std::string&, std::int64_t here) override { return here; }
};

}  // namespace server
