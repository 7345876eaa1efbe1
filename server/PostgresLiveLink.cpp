/*
 * Lets servers that share a database settle which of them leads each live table, and tell one
 * another of table changes and player counts. Each pass of Loop hands the queued announcements to
 * Serve, which connects if needed, tries for the tables' advisory locks and sends the notices;
 * Loop then waits on the wake descriptor and the socket and takes in what other servers sent.
 * While the thread runs, it alone uses the connection; other callers go through the mutex or the
 * tables' atomic fields. Losing the connection ends every leadership until the locks are taken
 * again.
 */
#include "server/PostgresLiveLink.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <sstream>
#include <utility>

#include "platform/Crypto.h"
#include "server/PostgresStorage.h"

namespace server {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kLockEvery = 500ms;
constexpr auto kPresenceEvery = 1s;
// A server not heard of this long has gone, and its players with it.
constexpr auto kPresenceLasts = 3s;

// The table's lock, apart from every other lock of the database: FNV-1a of its name.
std::int64_t LockKey(const std::string& table) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : "sicbo live table " + table) hash = (hash ^ c) * 1099511628211ull;
    // PostgreSQL's advisory locks take a signed 64-bit key, so the upper half of the hashes turns
    // negative. Every server must work out the same key from a name, or two could lead one table.
    return static_cast<std::int64_t>(hash);
}

// One statement with text parameters; false when it failed.
bool Run(PGconn* connection, const char* sql, std::vector<std::string> values, std::string* first = nullptr) {
    std::vector<const char*> pointers;
    for (const std::string& value : values) pointers.push_back(value.c_str());
    PGresult* result = PQexecParams(connection, sql, static_cast<int>(pointers.size()), nullptr, pointers.data(), nullptr,
                                    nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    // The value belongs to the result, so it is copied before PQclear. Without a row, `first`
    // keeps what it had.
    if (ok && first != nullptr && PQntuples(result) > 0) *first = PQgetvalue(result, 0, 0);
    PQclear(result);
    return ok;
}

}  // namespace

PostgresLiveLink::PostgresLiveLink(std::string db, std::vector<std::string> tables,
                                   std::function<void(const std::string&)> heard)
    : db_(std::move(db)),
      instance_(platform::HexText(platform::SecureRandomBytes(8))),
      heard_(std::move(heard)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    for (std::string& name : tables) {
        auto table = std::make_unique<Table>();
        // Worked out before the name is moved away on the next line.
        table->lockKey = LockKey(name);
        table->name = std::move(name);
        tables_.push_back(std::move(table));
    }
}

// The first pass runs on the caller's thread, before the loop exists, so tables may already be
// led, and `heard` called, by the time this returns. A second call does nothing while the thread
// is there.
void PostgresLiveLink::Start() {
    if (thread_.joinable()) return;
    (void)Serve({});
    thread_ = std::thread([this] { Loop(); });
}

PostgresLiveLink::~PostgresLiveLink() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
    // The thread uses the connection until it ends, so it is joined before the connection is
    // touched here.
    if (thread_.joinable()) thread_.join();
    // Given back now rather than when the database notices the session has gone, so that
    // another server takes the tables at once.
    if (connection_ != nullptr) (void)Run(connection_, "SELECT pg_advisory_unlock_all()", {});
    PQfinish(connection_);
    if (wake_ >= 0) ::close(wake_);
}

void PostgresLiveLink::Wake() {
    // An eventfd takes exactly eight bytes and adds them to its counter, so several wakes before
    // the loop looks become one.
    const std::uint64_t one = 1;
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
}

PostgresLiveLink::Table* PostgresLiveLink::Find(const std::string& name) {
    for (const auto& table : tables_) {
        if (table->name == name) return table.get();
    }
    return nullptr;
}

bool PostgresLiveLink::Leads(const std::string& table) {
    const Table* found = Find(table);
    return found != nullptr && found->leads.load();
}

void PostgresLiveLink::Announce(const std::string& table) {
    {
        std::lock_guard lock(mutex_);
        announce_.push_back(table);
    }
    Wake();
}

// Keeps `here` for the next presence notice and adds what other servers last reported. With 5
// here, 3 heard of a second ago and 4 heard of four seconds ago, the answer is 8.
std::int64_t PostgresLiveLink::Players(const std::string& table, std::int64_t here) {
    if (Table* found = Find(table)) found->here = here;
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    std::int64_t players = here;
    for (const auto& [server, heard] : players_[table]) {
        if (now - heard.at <= kPresenceLasts) players += heard.players;
    }
    return players;
}

void PostgresLiveLink::Lose() {
    PQfinish(connection_);
    connection_ = nullptr;
    // The locks went with the connection's session.
    for (const auto& table : tables_) table->leads = false;
}

bool PostgresLiveLink::Serve(std::vector<std::string> announce) {
    if (connection_ == nullptr) {
        try {
            connection_ = OpenPostgresConnection(db_);
        } catch (const std::exception&) {
            return false;
        }
        if (!Run(connection_, (std::string("LISTEN ") + kChannel).c_str(), {})) {
            Lose();
            return false;
        }
        // Clearing both times makes the locks and the presence notice due in this very pass.
        lastLock_ = lastPresence_ = {};
    }
    bool ok = true;
    const Clock::time_point now = Clock::now();
    if (now - lastLock_ >= kLockEvery) {
        lastLock_ = now;
        for (const auto& table : tables_) {
            // A session's advisory locks nest, so a table already led is not asked for again.
            if (table->leads) continue;
            std::string taken;
            ok = ok && Run(connection_, "SELECT pg_try_advisory_lock($1::bigint)", {std::to_string(table->lockKey)}, &taken);
            if (ok && taken == "t") {
                table->leads = true;
                // Called without the mutex held, so the callback can call Announce or Players
                // without a deadlock.
                heard_(table->name);  // the table's steps start at once
            }
        }
    }
    if (ok && now - lastPresence_ >= kPresenceEvery) {
        lastPresence_ = now;
        // Sent for every table, led or not, as the kind, this server, the table and its count.
        // Loop splits the text at white space, so a table's name has to be a single word.
        for (const auto& table : tables_) {
            ok = ok && Run(connection_, "SELECT pg_notify($1, $2)",
                           {kChannel, "p " + instance_ + " " + table->name + " " + std::to_string(table->here.load())});
        }
    }
    for (const std::string& table : announce) {
        ok = ok && Run(connection_, "SELECT pg_notify($1, $2)", {kChannel, "t " + instance_ + " " + table});
    }
    // One failed statement gives up the whole connection and with it the leads; the next pass
    // connects anew.
    if (!ok) Lose();
    return ok;
}

void PostgresLiveLink::Loop() {
    for (;;) {
        std::vector<std::string> announce;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            // Swapped out so that the mutex is free during the database calls, and Announce never
            // waits on them.
            announce.swap(announce_);
        }
        const bool connected = Serve(std::move(announce));
        // poll passes over a descriptor of -1. The 100 ms limit keeps the lock and presence
        // intervals served when nothing arrives; without a connection, the next try comes after a
        // second or at a wake.
        pollfd waits[2] = {{wake_, POLLIN, 0}, {connected ? PQsocket(connection_) : -1, POLLIN, 0}};
        (void)::poll(waits, 2, connected ? 100 : 1000);
        // Reading sets the counter back to zero; left standing, it would make every later poll
        // return at once.
        if ((waits[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            (void)!::read(wake_, &count, sizeof count);
        }
        if (!connected) continue;
        // PQnotifies does not read the socket itself, so input is taken in first, whatever poll
        // reported.
        if (PQconsumeInput(connection_) == 0 || PQstatus(connection_) != CONNECTION_OK) {
            Lose();
            continue;
        }
        while (PGnotify* notice = PQnotifies(connection_)) {
            std::istringstream words(notice->extra != nullptr ? notice->extra : "");
            PQfreemem(notice);
            std::string kind, server, table;
            words >> kind >> server >> table;
            // PostgreSQL delivers a notice to its sender too when that listens; passing over our
            // own keeps Players from counting this server twice.
            if (server == instance_ || Find(table) == nullptr) continue;
            if (kind == "t") {
                heard_(table);
            } else if (kind == "p") {
                std::int64_t players = 0;
                words >> players;
                std::lock_guard lock(mutex_);
                players_[table][server] = {players, Clock::now()};
            }
        }
    }
}

}  // namespace server
