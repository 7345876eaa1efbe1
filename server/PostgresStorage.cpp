#include "server/PostgresStorage.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Crypto.h"
#include "server/PlayerRecord.h"
#include "server/ReconnectBackoff.h"

namespace server {

namespace {

struct ConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

// libpq's messages run over several lines; ours are one.
std::string OneLine(const char* text) {
    std::string line;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        if (*c == '\n' || *c == '\r' || *c == '\t') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += *c;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line.empty() ? "unknown error" : line;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsUrl(const std::string& db) { return StartsWith(db, "postgresql://") || StartsWith(db, "postgres://"); }

constexpr schema::Dialect kDialect{
    .key = "bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY",
    .integer = "bigint",
    .smallInteger = "smallint",
    .text = "text",
    .bytes = "bytea",
    .emptyBytes = "''",
    .integerParameter = "bigint",
    .ifNotExists = false,
    .numberedParameters = true,
    .shared = true,
};

// Held while the schema is looked at and changed: servers starting together migrate once.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7170201001)";

enum Statement {
    kFindPlayer, kRounds, kInsertPlayer, kRenamePlayer, kRecordRound, kRecordAnsweredRound, kFindAnswer, kForgetAnswers,
    kSetCounters,
    kSetSeeds, kSetCredential, kCheck, kCommitSetting,
    kFindLiveTable, kInsertLiveTable, kMoveLiveTable, kPlayerLiveStakes, kRoundLiveStakes, kLiveTotals,
    kRoundLiveResults, kStakeLive, kClearLive, kSettleLive, kStatements
};

struct Prepared {
    const char* name;
    std::string sql;  // PREPARE name (types) AS ...
    bool changes;
};

Prepared Named(const char* name, const schema::Sql& sql, bool changes) {
    const std::string types = sql.parameters.empty() ? "" : " (" + schema::ParameterTypes(sql, kDialect) + ")";
    return {name, "PREPARE " + std::string(name) + types + " AS " + sql.text, changes};
}

// The balance, record and nonce move and the round is inserted in one statement, so in one
// transaction and one round trip, and with `answered` its answer is kept in it too; with a
// stale balance, nonce or seed it changes nothing.
schema::Sql RecordRoundSql(bool answered) {
    schema::Sql sql = schema::Update(schema::kSetRound, kDialect);
    const auto next = [&sql] {
        sql.parameters.push_back(schema::Type::Integer);
        return "$" + std::to_string(sql.parameters.size());
    };
    std::string insert = "INSERT INTO rounds (player, die1, die2, die3, total_bet, total_winnings, money_after, "
                         "played_at) SELECT key";
    for (int value = 0; value < 5; ++value) insert += ", " + next();
    insert += ", $1, " + next() + " FROM moved";  // money_after is the money set
    const std::string moved = "WITH moved AS (" + sql.text + " RETURNING key)";
    if (!answered) {
        sql.text = moved + " " + insert;
        return sql;
    }
    const std::string text = moved + ", booked AS (" + insert + " RETURNING player) ";
    const schema::Sql keep = schema::KeepAnswer(kDialect);
    const std::size_t first = sql.parameters.size();
    std::string values = "SELECT player";
    for (std::size_t i = 1; i < keep.parameters.size(); ++i) {
        sql.parameters.push_back(keep.parameters[i]);
        values += ", $" + std::to_string(first + i);
    }
    // KeepAnswer's "VALUES (...)" taken from the booked round instead.
    const std::size_t from = keep.text.find("VALUES ("), to = keep.text.find(')', from);
    sql.text = text + keep.text.substr(0, from) + values + " FROM booked" + keep.text.substr(to + 1);
    return sql;
}

// A stake: taken only while the table's round is open, whose row it holds shared until it
// commits, so the close of the window (which updates that row) comes wholly before or after it;
// and only while the balance covers it. One row of what happened (0: rounds open, the balance
// after or -1, the balance before), then the player's stakes of the round (1: type, amount).
constexpr const char* kStakeLiveSql =
    "PREPARE stake_live (bigint, bigint, bigint, bigint, bigint[], bigint[]) AS "
    "WITH open AS (SELECT key FROM shared_tables WHERE key = $1 AND round = $2 AND phase = 0 FOR SHARE), "
    "debit AS (UPDATE players SET money = players.money - $4 FROM open WHERE players.key = $3 AND players.money >= $4 "
    "RETURNING players.money), "
    "staked AS (INSERT INTO shared_stakes (shared_table, round, player, bet_type, amount) SELECT $1, $2, $3, s.t, s.a "
    "FROM unnest($5, $6) AS s(t, a) CROSS JOIN debit ON CONFLICT (shared_table, round, player, bet_type) DO UPDATE "
    "SET amount = shared_stakes.amount + excluded.amount RETURNING bet_type, amount) "
    "SELECT 0, (SELECT count(*) FROM open), coalesce((SELECT money FROM debit), -1), "
    "(SELECT money FROM players WHERE key = $3) "
    "UNION ALL SELECT 1, bet_type, amount, 0 FROM staked "
    "UNION ALL SELECT 1, bet_type, amount, 0 FROM shared_stakes WHERE shared_table = $1 AND round = $2 AND player = $3 "
    "AND bet_type NOT IN (SELECT bet_type FROM staked)";

// Every stake of the player back, while the round is open: rounds open, the balance after or
// -1, the balance before.
constexpr const char* kClearLiveSql =
    "PREPARE clear_live (bigint, bigint, bigint) AS "
    "WITH open AS (SELECT key FROM shared_tables WHERE key = $1 AND round = $2 AND phase = 0 FOR SHARE), "
    "gone AS (DELETE FROM shared_stakes s USING open WHERE s.shared_table = $1 AND s.round = $2 AND s.player = $3 "
    "RETURNING s.amount), "
    "credit AS (UPDATE players SET money = players.money + (SELECT coalesce(sum(amount), 0) FROM gone) FROM open "
    "WHERE players.key = $3 RETURNING players.money) "
    "SELECT (SELECT count(*) FROM open), coalesce((SELECT money FROM credit), -1), "
    "(SELECT money FROM players WHERE key = $3)";

// A round settled or called off: the table moved on while still at the round and phase the
// payouts were worked out in, every payout paid and booked, the round's stakes taken away, all
// in one statement. Rows: whether the table moved, then each player paid and its balance.
constexpr const char* kSettleLiveSql =
    "PREPARE settle_live (bigint, bigint, bigint, bigint, bigint, bigint, bytea, bytea, bigint[], bigint[], bigint[], "
    "text[]) AS "
    "WITH done AS (UPDATE shared_tables SET round = $4, phase = $5, phase_ends = $6, chain_tail = $7, record = $8 "
    "WHERE key = $1 AND round = $2 AND phase = $3 RETURNING key), "
    "w AS (SELECT * FROM unnest($9, $10, $11, $12) AS w(player, paid, bet, stakes)), "
    "paid AS (UPDATE players SET money = players.money + w.paid FROM w, done WHERE players.key = w.player "
    "RETURNING players.key, players.user_id, players.money), "
    "booked AS (INSERT INTO shared_payouts (shared_table, round, player, stakes, total_bet, total_winnings, money_after) "
    "SELECT $1, $2, paid.key, decode(w.stakes, 'hex'), w.bet, w.paid, paid.money FROM paid JOIN w ON w.player = "
    "paid.key), "
    "gone AS (DELETE FROM shared_stakes s USING done WHERE s.shared_table = $1 AND s.round = $2) "
    "SELECT d.n, p.user_id, p.money FROM (SELECT count(*) AS n FROM done) d LEFT JOIN paid p ON true";

// Every statement is prepared once a connection, in one round trip.
const std::array<Prepared, kStatements>& PreparedStatements() {
    static const std::array<Prepared, kStatements> prepared = [] {
        schema::Sql insertPlayer = schema::InsertPlayer(kDialect);
        insertPlayer.text += " ON CONFLICT (user_id) DO NOTHING RETURNING key";
        return std::array<Prepared, kStatements>{{
            Named("find_player", schema::FindPlayer(kDialect), false),
            Named("player_rounds", schema::PlayerRounds(kDialect), false),
            Named("insert_player", insertPlayer, true),
            Named("rename_player", schema::RenamePlayer(kDialect), true),
            Named("record_round", RecordRoundSql(false), true),
            Named("record_answered_round", RecordRoundSql(true), true),
            Named("find_answer", schema::FindAnswer(kDialect), false),
            Named("forget_answers", schema::ForgetAnswers(kDialect), true),
            Named("set_counters", schema::Update(schema::kSetCounters, kDialect), true),
            Named("set_seeds", schema::Update(schema::kSetSeeds, kDialect), true),
            Named("set_credential", schema::Update(schema::kSetCredential, kDialect), true),
            // Written, not read: a database that cannot book rounds (a full disk, read-only)
            // fails the check as a round would. The row keeps its value.
            Named("check_schema", {"UPDATE schema_version SET version = version", {}}, true),
            Named("commit_setting", {"SELECT current_setting('synchronous_commit')", {}}, false),
            Named("find_shared_table", schema::FindLiveTable(kDialect), false),
            Named("insert_shared_table",
                  {schema::InsertLiveTable(kDialect).text + " ON CONFLICT (name) DO NOTHING",
                   schema::InsertLiveTable(kDialect).parameters},
                  true),
            Named("move_shared_table", schema::MoveLiveTable(kDialect), true),
            Named("player_shared_stakes", schema::PlayerLiveStakes(kDialect), false),
            Named("round_shared_stakes", schema::RoundLiveStakes(kDialect), false),
            Named("shared_totals", schema::LiveTotals(kDialect), false),
            Named("round_shared_payouts", schema::RoundLiveResults(kDialect), false),
            Prepared{"stake_live", kStakeLiveSql, true},
            Prepared{"clear_live", kClearLiveSql, true},
            Prepared{"settle_live", kSettleLiveSql, true},
        }};
    }();
    return prepared;
}

// Parameters sent in binary: integers as 8 bytes, most significant first; text and bytea as
// they are.
class Params {
public:
    Params& Int(std::int64_t value) {
        auto& bytes = ints_[static_cast<std::size_t>(count_)];
        for (int i = 7; i >= 0; --i) {
            bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
            value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) >> 8);
        }
        return Add(bytes.data(), 8);
    }
    Params& Bytes(const std::string& bytes) { return Add(bytes.data(), static_cast<int>(bytes.size())); }
    // In PostgreSQL's text form, as arrays are sent.
    Params& Text(const std::string& text) {
        Add(text.data(), static_cast<int>(text.size()));
        formats_[static_cast<std::size_t>(count_ - 1)] = 0;
        return *this;
    }
    // The values must outlive the statement's run.
    explicit Params(const std::vector<schema::Value>& values = {}) {
        for (const schema::Value& value : values) {
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                Int(*number);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                Bytes(*text);
            } else {
                Bytes(std::get<schema::Bytes>(value).bytes);
            }
        }
    }

    [[nodiscard]] int count() const { return count_; }
    [[nodiscard]] const char* const* values() const { return values_.data(); }
    [[nodiscard]] const int* lengths() const { return lengths_.data(); }
    [[nodiscard]] const int* formats() const { return formats_.data(); }

private:
    Params& Add(const char* value, int length) {
        const auto at = static_cast<std::size_t>(count_++);
        values_[at] = value;
        lengths_[at] = length;
        formats_[at] = 1;
        return *this;
    }

    static constexpr std::size_t kMax = 20;
    std::array<std::array<char, 8>, kMax> ints_{};
    std::array<const char*, kMax> values_{};
    std::array<int, kMax> lengths_{};
    std::array<int, kMax> formats_{};
    int count_ = 0;
};

// Results come in binary too.
std::int64_t Int(const PGresult* result, int row, int column) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(PQgetvalue(result, row, column));
    const int length = PQgetlength(result, row, column);
    std::uint64_t value = length > 0 && (bytes[0] & 0x80) != 0 ? ~std::uint64_t{0} : 0;
    for (int i = 0; i < length; ++i) value = (value << 8) | bytes[i];
    return static_cast<std::int64_t>(value);
}

std::string Bytes(const PGresult* result, int row, int column) {
    return {PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column))};
}

// One row of a result, as schema::ReadPlayer and schema::ReadRound read it.
struct Row {
    const PGresult* result;
    int row;

    [[nodiscard]] std::int64_t Int(int column) const { return server::Int(result, row, column); }
    [[nodiscard]] std::string Text(int column) const { return Bytes(column); }
    [[nodiscard]] std::string Bytes(int column) const { return server::Bytes(result, row, column); }
};

// The connection itself failed, or the server is going away: another connection may work.
bool IsLost(PGconn* connection, const PGresult* result) {
    if (PQstatus(connection) != CONNECTION_OK) return true;
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state == nullptr) return true;  // no answer at all
    // 08: connection exceptions; 57P: the server shutting down or the session terminated.
    return std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57P", 3) == 0;
}

std::string ErrorOf(PGconn* connection, const PGresult* result) {
    const char* message = result != nullptr ? PQresultErrorMessage(result) : nullptr;
    return OneLine(message != nullptr && *message != '\0' ? message : PQerrorMessage(connection));
}

void IgnoreNotice(void*, const char*) {}

// Simple statements of the start, in text; throws StorageError.
Result Exec(PGconn* connection, const char* sql) {
    Result result(PQexec(connection, sql));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw StorageError(ErrorOf(connection, result.get()));
    }
    return result;
}

// Settings a connection gets unless the connection string says otherwise: a start-up that
// cannot reach the database ends, and a database gone quiet is noticed.
constexpr std::array<std::pair<const char*, const char*>, 6> kConnectionDefaults = {{
    {"connect_timeout", "5"},
    {"keepalives_idle", "10"},
    {"keepalives_interval", "5"},
    {"keepalives_count", "3"},
    {"tcp_user_timeout", "15000"},
    {"application_name", "sicbo-server"},
}};

// Throws DatabaseUnavailableError.
Connection Connect(const std::string& db, const std::string& shown) {
    std::vector<const char*> keywords, values;
    for (const auto& [keyword, value] : kConnectionDefaults) {
        keywords.push_back(keyword);
        values.push_back(value);
    }
    // Its settings override those before it.
    keywords.push_back("dbname");
    values.push_back(db.c_str());
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    Connection connection(PQconnectdbParams(keywords.data(), values.data(), 1));
    if (connection == nullptr) throw DatabaseUnavailableError("cannot connect to " + shown + ": out of memory");
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw DatabaseUnavailableError("cannot connect to " + shown + ": " + OneLine(PQerrorMessage(connection.get())));
    }
    // CREATE ... IF NOT EXISTS and the like would print notices on stderr.
    PQsetNoticeProcessor(connection.get(), IgnoreNotice, nullptr);
    return connection;
}

void Prepare(PGconn* connection) {
    std::string all;
    for (const Prepared& statement : PreparedStatements()) all += statement.sql + ";\n";
    try {
        Exec(connection, all.c_str());
    } catch (const StorageError& error) {
        throw StorageError(std::string("cannot prepare the statements: ") + error.what());
    }
}

}  // namespace

pg_conn* OpenPostgresConnection(const std::string& db) { return Connect(db, MaskPassword(db)).release(); }

bool IsPostgresConnection(const std::string& db) {
    if (IsUrl(db)) return true;
    if (db.find('=') == std::string::npos) return false;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(db.c_str(), &error);
    PQfreemem(error);
    if (options == nullptr) return false;
    PQconninfoFree(options);
    return true;
}

namespace {

// The keywords whose values libpq itself hides ("*" among its display flags): password,
// sslpassword, and whatever secret a later libpq takes.
bool IsSecretKeyword(std::string_view keyword) {
    static const std::vector<std::string> secrets = [] {
        std::vector<std::string> found{"password", "sslpassword"};
        PQconninfoOption* options = PQconndefaults();
        for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
            if (option->dispchar != nullptr && std::strchr(option->dispchar, '*') != nullptr) found.emplace_back(option->keyword);
        }
        PQconninfoFree(options);
        return found;
    }();
    return std::find(secrets.begin(), secrets.end(), keyword) != secrets.end();
}

// libpq reads %XX in a URL's parameter names too: "%70assword" is the password.
std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

}  // namespace

std::string MaskPassword(const std::string& db) {
    std::string text = db;
    constexpr const char* kMask = "***";
    if (IsUrl(text)) {
        // postgresql://user:password@host/db?password=...&sslpassword=...
        const std::size_t start = text.find("://") + 3;
        const std::size_t end = std::min(text.find_first_of("/?", start), text.size());
        const std::size_t at = text.rfind('@', end);
        const std::size_t colon = text.find(':', start);
        if (at != std::string::npos && at >= start && colon < at) text.replace(colon + 1, at - colon - 1, kMask);
        for (std::size_t q = text.find('?'); q != std::string::npos; q = text.find('&', q + 1)) {
            const std::size_t equals = text.find('=', q + 1);
            const std::size_t next = std::min(text.find('&', q + 1), text.size());
            if (equals == std::string::npos || equals > next) continue;
            if (!IsSecretKeyword(PercentDecoded(std::string_view(text).substr(q + 1, equals - q - 1)))) continue;
            text.replace(equals + 1, next - equals - 1, kMask);
        }
        return text;
    }
    // key=value pairs: password = 'quoted \' value' or a bare word.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t key = text.find_first_not_of(" \t\n", i);
        if (key == std::string::npos) break;
        const std::size_t equals = text.find('=', key);
        if (equals == std::string::npos) break;
        std::size_t nameEnd = equals;
        while (nameEnd > key && (text[nameEnd - 1] == ' ' || text[nameEnd - 1] == '\t')) --nameEnd;
        std::size_t value = text.find_first_not_of(" \t\n", equals + 1);
        if (value == std::string::npos) value = text.size();
        std::size_t end = value;
        if (end < text.size() && text[end] == '\'') {
            for (++end; end < text.size() && text[end] != '\''; ++end) {
                if (text[end] == '\\') ++end;
            }
            end = std::min(end + 1, text.size());
        } else {
            while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n') ++end;
        }
        if (IsSecretKeyword(std::string_view(text).substr(key, nameEnd - key))) {
            text.replace(value, end - value, kMask);
            end = value + std::strlen(kMask);
        }
        i = end;
    }
    return text;
}

// The connections, each serving one statement at a time. A connection found lost is opened
// again on its next use, as ReconnectBackoff allows.
class PostgresStorage::Pool {
public:
    Pool(std::string db, PostgresOptions options)
        : db_(std::move(db)), shown_(MaskPassword(db_)), backoff_(options.firstRetry, options.lastRetry) {
        Connection first = Connect(db_, shown_);
        try {
            Migrate(first.get());
            Prepare(first.get());
        } catch (const DatabaseUnavailableError&) {
            throw;
        } catch (const StorageError& error) {
            throw StorageError("cannot use " + shown_ + ": " + error.what());
        }
        idle_.push_back(std::move(first));
        for (std::size_t n = 1; n < std::max<std::size_t>(options.connections, 1); ++n) {
            Connection connection = Connect(db_, shown_);
            Prepare(connection.get());
            idle_.push_back(std::move(connection));
        }
    }

    // Runs one prepared statement; gives the result of one that succeeded. Throws
    // DatabaseUnavailableError when there is no connection or it was lost before the answer
    // came, and StorageError for any other failure.
    Result Run(Statement statement, const Params& params) {
        Lease lease(*this);
        PGconn* connection = lease.Ready();
        Result result(PQexecPrepared(connection, PreparedStatements()[statement].name, params.count(), params.values(),
                                     params.lengths(), params.formats(), 1));
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
        const std::string error = ErrorOf(connection, result.get());
        if (!IsLost(connection, result.get())) throw StorageError(error);
        lease.Lost(error);
        // A statement sent, then no answer: it may have been committed all the same.
        throw DatabaseUnavailableError(PreparedStatements()[statement].changes
                                           ? "the connection to the database was lost before it answered, so "
                                             "whether the change was made is not known"
                                           : "the connection to the database was lost");
    }

    // Runs `statement` with `values`; throws StaleBalanceError for `userId` unless it changed one row.
    void ChangeOne(Statement statement, const std::vector<schema::Value>& values, const std::string& userId) {
        const Result changed = Run(statement, Params(values));
        if (std::strcmp(PQcmdTuples(changed.get()), "1") != 0) throw StaleBalanceError(schema::StaleMessage(userId));
    }

    // Why the last connection failed, empty once one succeeded.
    std::string LastFailure() {
        std::lock_guard lock(mutex_);
        return backoff_.failing() ? lastFailure_ : std::string();
    }

private:
    // A connection taken from the pool for one statement, and given back after.
    class Lease {
    public:
        explicit Lease(Pool& pool) : pool_(pool), connection_(pool.Take()) {}
        ~Lease() { pool_.Give(std::move(connection_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        // The connection, opened again first if it was lost.
        PGconn* Ready() {
            // Reading what waits on an idle connection tells whether the server closed it.
            if (connection_ && (PQconsumeInput(connection_.get()) == 0 || PQstatus(connection_.get()) != CONNECTION_OK)) {
                connection_.reset();
            }
            if (!connection_) connection_ = pool_.Reopen();
            return connection_.get();
        }
        void Lost(const std::string& error) {
            connection_.reset();
            std::lock_guard lock(pool_.mutex_);
            pool_.lastFailure_ = error;
        }

    private:
        Pool& pool_;
        Connection connection_;
    };

    Connection Take() {
        std::unique_lock lock(mutex_);
        given_.wait(lock, [this] { return !idle_.empty(); });
        Connection connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }
    // `connection` may be empty: its place in the pool waits to be opened again.
    void Give(Connection connection) {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(connection));
        }
        given_.notify_one();
    }

    Connection Reopen() {
        {
            std::lock_guard lock(mutex_);
            if (!backoff_.TryStart(ReconnectBackoff::Clock::now())) {
                throw DatabaseUnavailableError("the database cannot be reached");
            }
        }
        try {
            Connection connection = Connect(db_, shown_);
            Prepare(connection.get());
            std::lock_guard lock(mutex_);
            backoff_.Succeeded();
            return connection;
        } catch (const StorageError& error) {
            std::lock_guard lock(mutex_);
            backoff_.Failed(ReconnectBackoff::Clock::now());
            lastFailure_ = error.what();
            throw DatabaseUnavailableError("the database cannot be reached");
        }
    }

    void Migrate(PGconn* connection) {
        Exec(connection, "BEGIN");
        Exec(connection, kMigrationLock);
        Exec(connection, "CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
        const Result stored = Exec(connection, "SELECT coalesce(max(version), 0) FROM schema_version");
        const int version = std::atoi(PQgetvalue(stored.get(), 0, 0));
        try {
            schema::Migrate(version, [&](int next) {
                for (const std::string& sql : schema::StepTo(next, kDialect)) Exec(connection, sql.c_str());
            });
        } catch (const schema::NewerSchemaError&) {
            Exec(connection, "ROLLBACK");
            throw;
        }
        if (version < kSchemaVersion) {
            const std::string record = "DELETE FROM schema_version; INSERT INTO schema_version VALUES (" +
                                       std::to_string(kSchemaVersion) + ")";
            Exec(connection, record.c_str());
        }
        Exec(connection, "COMMIT");
    }

    const std::string db_;
    const std::string shown_;  // db_ with the password masked
    std::mutex mutex_;
    std::condition_variable given_;
    std::vector<Connection> idle_;  // the latest given back last, so the busiest stay warm
    ReconnectBackoff backoff_;
    std::string lastFailure_;
};

PostgresStorage::PostgresStorage(const std::string& db, PostgresOptions options)
    : pool_(std::make_unique<Pool>(db, options)) {}

PostgresStorage::~PostgresStorage() = default;

std::optional<PlayerRow> PostgresStorage::FindPlayer(const std::string& userId) {
    const Result found = pool_->Run(kFindPlayer, Params().Bytes(userId));
    if (PQntuples(found.get()) == 0) return std::nullopt;
    return schema::ReadPlayer(Row{found.get(), 0});
}

std::vector<RoundRow> PostgresStorage::Rounds(const PlayerRow& player) {
    const Result all = pool_->Run(kRounds, Params().Int(player.key));
    std::vector<RoundRow> rounds;
    rounds.reserve(static_cast<std::size_t>(PQntuples(all.get())));
    for (int row = 0; row < PQntuples(all.get()); ++row) rounds.push_back(schema::ReadRound(Row{all.get(), row}));
    return rounds;
}

void PostgresStorage::InsertPlayer(PlayerRow& player) {
    const std::vector<schema::Value> values = schema::InsertPlayerValues(player);
    const Result inserted = pool_->Run(kInsertPlayer, Params(values));
    if (PQntuples(inserted.get()) != 1) {
        throw StaleBalanceError(player.userId + " was made by another server meanwhile; nothing was booked");
    }
    player.key = Int(inserted.get(), 0, 0);
}

void PostgresStorage::RenamePlayer(const PlayerRow& player) {
    (void)pool_->Run(kRenamePlayer, Params(schema::RenamePlayerValues(player)));
}

void PostgresStorage::RecordRound(PlayerRow& player, const RoundRow& round, const RoundAnswer* answer) {
    PlayerRow after = AfterRound(player, round, answer != nullptr ? answer->requestKey : std::string_view{});
    std::vector<schema::Value> values = schema::UpdateValues(schema::kSetRound, player, after);
    for (const std::int64_t value : {std::int64_t{round.dice[0]}, std::int64_t{round.dice[1]},
                                     std::int64_t{round.dice[2]}, round.totalBet, round.totalWinnings, round.playedAt}) {
        values.emplace_back(value);
    }
    if (answer != nullptr) {
        const std::vector<schema::Value> kept = schema::KeepAnswerValues(player, *answer);
        values.insert(values.end(), kept.begin() + 1, kept.end());  // the player comes from the booked round
    }
    pool_->ChangeOne(answer != nullptr ? kRecordAnsweredRound : kRecordRound, values, player.userId);
    player = std::move(after);
}

void PostgresStorage::ForgetAnswers(const PlayerRow& player, std::int64_t before) {
    (void)pool_->Run(kForgetAnswers, Params(schema::ForgetAnswersValues(player, before)));
}

std::optional<RoundAnswer> PostgresStorage::FindAnswer(const PlayerRow& player, const std::string& requestKey) {
    const Result found = pool_->Run(kFindAnswer, Params(schema::FindAnswerValues(player, requestKey)));
    if (PQntuples(found.get()) == 0) return std::nullopt;
    return RoundAnswer{.requestKey = requestKey, .requestDigest = Bytes(found.get(), 0, 0), .text = Bytes(found.get(), 0, 1)};
}

void PostgresStorage::UpdateCounters(const PlayerRow& before, const PlayerRow& after) {
    pool_->ChangeOne(kSetCounters, schema::UpdateValues(schema::kSetCounters, before, after), after.userId);
}

void PostgresStorage::ReplaceSeeds(const PlayerRow& before, const PlayerRow& after) {
    pool_->ChangeOne(kSetSeeds, schema::UpdateValues(schema::kSetSeeds, before, after), after.userId);
}

void PostgresStorage::BindCredential(const PlayerRow& before, const PlayerRow& after) {
    pool_->ChangeOne(kSetCredential, schema::UpdateValues(schema::kSetCredential, before, after), after.userId);
}

void PostgresStorage::Check() {
    try {
        (void)pool_->Run(kCheck, Params());
    } catch (const DatabaseUnavailableError& error) {
        const std::string why = pool_->LastFailure();
        throw DatabaseUnavailableError(why.empty() ? error.what() : std::string(error.what()) + ": " + why);
    }
}

// Every connection is opened from the same string, so one speaks for the pool.
std::vector<std::string> PostgresStorage::CommitSettings() {
    const Result setting = pool_->Run(kCommitSetting, Params());
    return {"synchronous_commit=" + Bytes(setting.get(), 0, 0)};
}

namespace {

// "{1,2,3}"
std::string ArrayText(const std::vector<std::int64_t>& values) {
    std::string text = "{";
    for (const std::int64_t value : values) {
        if (text.size() > 1) text += ',';
        text += std::to_string(value);
    }
    return text + "}";
}

std::optional<LiveTableRow> FoundTable(const PGresult* found) {
    if (PQntuples(found) == 0) return std::nullopt;
    return schema::ReadLiveTable(Row{found, 0});
}

BetList StakeRows(const PGresult* rows, int first, int typeColumn) {
    BetList stakes{};
    for (int row = first; row < PQntuples(rows); ++row) {
        const std::int64_t type = Int(rows, row, typeColumn);
        if (type >= 0 && type < static_cast<std::int64_t>(kBetTypeCount)) {
            stakes[static_cast<std::size_t>(type)] = Int(rows, row, typeColumn + 1);
        }
    }
    return stakes;
}

}  // namespace

LiveTableRow PostgresStorage::OpenLiveTable(const LiveTableRow& fresh) {
    const std::vector<schema::Value> values = schema::LiveTableValues(fresh);
    (void)pool_->Run(kInsertLiveTable, Params(values));
    const Result found = pool_->Run(kFindLiveTable, Params().Bytes(fresh.name));
    std::optional<LiveTableRow> table = FoundTable(found.get());
    if (!table) throw StorageError("the live table " + fresh.name + " was neither made nor found");
    return *table;
}

LiveTableRow PostgresStorage::ReadLiveTable(const LiveTableRow& table) {
    const Result found = pool_->Run(kFindLiveTable, Params().Bytes(table.name));
    std::optional<LiveTableRow> stored = FoundTable(found.get());
    if (!stored) throw StorageError("no live table " + table.name);
    return *stored;
}

LiveStakeAnswer PostgresStorage::Stake(const LiveTableRow& table, const PlayerRow& player, const BetList& add) {
    std::vector<std::int64_t> types, amounts;
    std::int64_t sum = 0;
    for (std::size_t type = 0; type < kBetTypeCount; ++type) {
        if (add[type] <= 0) continue;
        types.push_back(static_cast<std::int64_t>(type));
        amounts.push_back(add[type]);
        sum += add[type];
    }
    const std::string typeText = ArrayText(types), amountText = ArrayText(amounts);
    const Result rows = pool_->Run(
        kStakeLive, Params().Int(table.key).Int(table.round).Int(player.key).Int(sum).Text(typeText).Text(amountText));
    // The summary row comes first: it is the only row of kind 0.
    int summary = 0;
    while (summary < PQntuples(rows.get()) && Int(rows.get(), summary, 0) != 0) ++summary;
    if (summary == PQntuples(rows.get())) throw StorageError("a stake was answered without its summary");
    const bool open = Int(rows.get(), summary, 1) > 0;
    const std::int64_t after = Int(rows.get(), summary, 2), before = Int(rows.get(), summary, 3);
    LiveStakeAnswer answer;
    BetList stakes{};
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        if (row == summary) continue;
        const std::int64_t type = Int(rows.get(), row, 1);
        if (type >= 0 && type < static_cast<std::int64_t>(kBetTypeCount)) {
            stakes[static_cast<std::size_t>(type)] = Int(rows.get(), row, 2);
        }
    }
    answer.now = {stakes, after >= 0 ? after : before};
    if (!open) answer.refusal = LiveRefusal::Closed;
    else if (after < 0) answer.refusal = LiveRefusal::Uncovered;
    return answer;
}

LiveStakeAnswer PostgresStorage::ClearStakes(const LiveTableRow& table, const PlayerRow& player) {
    const Result row = pool_->Run(kClearLive, Params().Int(table.key).Int(table.round).Int(player.key));
    const bool open = Int(row.get(), 0, 0) > 0;
    if (!open) return {LiveRefusal::Closed, StakesOf(table, player)};
    return {LiveRefusal::None, {BetList{}, Int(row.get(), 0, 1)}};
}

LiveStakes PostgresStorage::StakesOf(const LiveTableRow& table, const PlayerRow& player) {
    const Result rows = pool_->Run(kPlayerLiveStakes, Params(schema::LivePlayerValues(table, player.key)));
    const Result found = pool_->Run(kFindPlayer, Params().Bytes(player.userId));
    return {StakeRows(rows.get(), 0, 0), PQntuples(found.get()) > 0 ? schema::ReadPlayer(Row{found.get(), 0}).money
                                                                    : player.money};
}

BetList PostgresStorage::Totals(const LiveTableRow& table) {
    const Result rows = pool_->Run(kLiveTotals, Params(schema::LiveRoundValues(table)));
    return StakeRows(rows.get(), 0, 0);
}

std::vector<PlayerStakes> PostgresStorage::RoundStakes(const LiveTableRow& table) {
    const Result rows = pool_->Run(kRoundLiveStakes, Params(schema::LiveRoundValues(table)));
    std::vector<PlayerStakes> all;
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        const std::int64_t player = Int(rows.get(), row, 0), type = Int(rows.get(), row, 2);
        if (all.empty() || all.back().player != player) all.push_back({player, Bytes(rows.get(), row, 1), {}});
        if (type >= 0 && type < static_cast<std::int64_t>(kBetTypeCount)) {
            all.back().stakes[static_cast<std::size_t>(type)] = Int(rows.get(), row, 3);
        }
    }
    return all;
}

bool PostgresStorage::MoveLiveTable(const LiveTableRow& before, const LiveTableRow& after) {
    const Result moved = pool_->Run(kMoveLiveTable, Params(schema::MoveLiveTableValues(before, after)));
    return std::strcmp(PQcmdTuples(moved.get()), "1") == 0;
}

std::optional<std::vector<LivePaid>> PostgresStorage::SettleRound(const LiveTableRow& before, const LiveTableRow& after,
                                                                  const std::vector<LivePayout>& payouts) {
    std::vector<std::int64_t> players, paid, bets;
    std::string stakes = "{";
    for (const LivePayout& payout : payouts) {
        players.push_back(payout.player);
        paid.push_back(payout.paid);
        bets.push_back(payout.totalBet);
        if (stakes.size() > 1) stakes += ',';
        stakes += '"' + platform::HexText(platform::AsBytes(EncodeStakes(payout.stakes))) + '"';
    }
    stakes += '}';
    const std::string playerText = ArrayText(players), paidText = ArrayText(paid), betText = ArrayText(bets);
    const std::string tail = after.chainTail, record = EncodeRecord(after.record);
    const Result rows = pool_->Run(kSettleLive, Params()
                                                    .Int(before.key)
                                                    .Int(before.round)
                                                    .Int(static_cast<std::int64_t>(before.phase))
                                                    .Int(after.round)
                                                    .Int(static_cast<std::int64_t>(after.phase))
                                                    .Int(after.phaseEnds)
                                                    .Bytes(tail)
                                                    .Bytes(record)
                                                    .Text(playerText)
                                                    .Text(paidText)
                                                    .Text(betText)
                                                    .Text(stakes));
    if (PQntuples(rows.get()) == 0 || Int(rows.get(), 0, 0) == 0) return std::nullopt;
    std::unordered_map<std::string, std::int64_t> balances;
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        if (PQgetisnull(rows.get(), row, 1) == 0) balances[Bytes(rows.get(), row, 1)] = Int(rows.get(), row, 2);
    }
    std::vector<LivePaid> done;
    done.reserve(payouts.size());
    for (const LivePayout& payout : payouts) {
        const auto balance = balances.find(payout.userId);
        if (balance == balances.end()) throw StorageError("a settlement did not pay " + payout.userId);
        done.push_back({payout.userId, payout.stakes, payout.paid, balance->second});
    }
    return done;
}

std::vector<LivePaid> PostgresStorage::RoundResults(const LiveTableRow& table) {
    const Result rows = pool_->Run(kRoundLiveResults, Params(schema::LiveRoundValues(table)));
    std::vector<LivePaid> all;
    all.reserve(static_cast<std::size_t>(PQntuples(rows.get())));
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        all.push_back({Bytes(rows.get(), row, 0), DecodeStakes(Bytes(rows.get(), row, 1)), Int(rows.get(), row, 2),
                       Int(rows.get(), row, 3)});
    }
    return all;
}

}  // namespace server
